// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "common/archive_format.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/run_program.h"

// What already stands at an entry's name is replaced, never written through:
// a link that leads elsewhere, a hard link's other name, a FIFO, and the
// archive being read.

namespace fs = std::filesystem;

namespace {

constexpr uint32_t DATA = CHUNK_HEADER_SIZE; // the first chunk's payload

// One stored entry named `name` holding "new!".
std::string one_entry(const std::string& name) {
    const bytes archive =
        cat({chunk(CHUNK_TYPE_DATA, text("new!")), file_table({{1, DATA, 4, 4, name}})});
    return std::string(archive.begin(), archive.end());
}

struct fixture {
    scratch_dir s;
    fs::path out = s.root / "out";
    fixture() { fs::create_directory(out); }
    program_run extract(const std::string& archive) {
        write_file(s.root / "a.unchunk", archive);
        return run_program("unchunk", {"../a.unchunk"}, out);
    }
};

// Unix links and FIFOs made here are plain files to the Windows programs
// under Wine, so these cases are the Linux programs' alone.
#define SKIP_UNDER_WINE()                                                                          \
    if (programs_are_for_windows()) GTEST_SKIP() << "links and FIFOs are Unix objects here"

TEST(ExtractReplace, ALinkAtTheNameIsReplacedNotFollowed) {
    SKIP_UNDER_WINE();
    fixture f;
    write_file(f.s.root / "elsewhere", "keep");
    fs::create_symlink(f.s.root / "elsewhere", f.out / "f");
    const program_run r = f.extract(one_entry("f"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(f.s.root / "elsewhere"), "keep");
    EXPECT_FALSE(fs::is_symlink(f.out / "f"));
    EXPECT_EQ(read_file(f.out / "f"), "new!");
}

TEST(ExtractReplace, AHardLinksOtherNameKeepsItsContent) {
    SKIP_UNDER_WINE();
    fixture f;
    write_file(f.s.root / "snapshot", "old content");
    fs::create_hard_link(f.s.root / "snapshot", f.out / "f");
    const program_run r = f.extract(one_entry("f"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(f.s.root / "snapshot"), "old content");
    EXPECT_EQ(read_file(f.out / "f"), "new!");
}

TEST(ExtractReplace, AFifoAtTheNameIsReplacedNotOpened) {
    SKIP_UNDER_WINE();
    fixture f;
    const fs::path fifo = f.out / "f";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A run that opened the FIFO would wait for a reader for good. Should it,
    // one comes after a few seconds, so that the test fails instead of hanging.
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread rescue([&] {
        std::unique_lock lock(mutex);
        if (ended.wait_for(lock, std::chrono::seconds(5), [&] { return done; })) return;
        const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
    });
    const program_run r = f.extract(one_entry("f"));
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    ended.notify_one();
    rescue.join();
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(fs::is_regular_file(f.out / "f"));
    EXPECT_EQ(read_file(f.out / "f"), "new!");
}

TEST(ExtractReplace, AnEntryNamedLikeTheArchiveLeavesTheArchiveAlone) {
    fixture f;
    // Run from the archive's own directory: the entry's name is the archive's.
    const bytes image = cat({chunk(CHUNK_TYPE_DATA, text("new!")),
                             file_table({{1, DATA, 4, 4, "a.unchunk"}, {2, DATA, 4, 4, "after"}})});
    const std::string archive(image.begin(), image.end());
    write_file(f.s.root / "a.unchunk", archive);
    const program_run r = run_program("unchunk", {"a.unchunk"}, f.s.root);
    EXPECT_EQ(r.status, 1); // passed over
    EXPECT_EQ(read_file(f.s.root / "a.unchunk"), archive);
    // The walk goes on past it.
    EXPECT_EQ(read_file(f.s.root / "after"), "new!");
}

TEST(ExtractReplace, ADirectoryAtTheNameStays) {
    fixture f;
    fs::create_directory(f.out / "f");
    write_file(f.out / "f" / "inside", "x");
    const program_run r = f.extract(one_entry("f"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(f.out / "f" / "inside"), "x");
}

} // namespace
