// SPDX-License-Identifier: MIT
// The library's writer refusing: each refusal with its code, an entry
// refused leaving the writer as it was, and a writer that fails, is freed
// unfinished or is interrupted leaving nothing beside its path.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "tests/support/archive_check.h"
#include "tests/support/run_program.h"
#include "unchunk.h"

namespace fs = std::filesystem;

namespace {

int collect(void* context, uint64_t offset, const void* bytes, size_t count) {
    auto& image = *static_cast<std::string*>(context);
    if (image.size() < offset + count) image.resize(offset + count);
    std::memcpy(image.data() + offset, bytes, count);
    return 0;
}

int refuse(void*, uint64_t, const void*, size_t) {
    return 1;
}

int64_t stop_reading(void*, void*, size_t) {
    return -1;
}

int64_t read_too_much(void*, void*, size_t capacity) {
    return int64_t(capacity) + 1;
}

std::vector<std::string> names_in(const std::string& image) {
    std::vector<std::string> names;
    const checked_archive checked =
        check_archive({reinterpret_cast<const uint8_t*>(image.data()), image.size()});
    EXPECT_TRUE(checked.breaches.empty());
    for (const listed_entry& e : checked.entries) names.push_back(e.name);
    return names;
}

std::vector<std::string> files_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string repeated(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

struct refusal_case {
    std::string name;
    const char* encoding;
    bool allow_5c_trail;
    std::string entry;
    int expected;
};

// Each entry refused is left out and the next one goes in: the archive holds
// the entries around it and no trace of it.
TEST(LibWriteErrors, RefusedEntryLeavesTheWriterAsItWas) {
    const std::vector<refusal_case> cases = {
        {"name_of_136_bytes", nullptr, false, std::string(136, 'n'),
         UNCHUNK_E_NAME_TOO_LONG_TO_STORE},
        {"name_of_135_bytes", nullptr, false, std::string(135, 'n'), UNCHUNK_OK},
        {"fits_once_encoded", "cp932", false, repeated("\xE3\x81\x82", 46), UNCHUNK_OK},
        {"not_in_cp932", "cp932", false, "smile \xF0\x9F\x98\x80", UNCHUNK_E_NAME_NOT_IN_ENCODING},
        {"not_utf8", "cp932", false, "bad \xFF", UNCHUNK_E_NAME_NOT_IN_ENCODING},
        {"backslash_trail", "cp932", false, "dir/\xE8\xA1\xA8", UNCHUNK_E_BACKSLASH_TRAIL},
        {"backslash_trail_allowed", "cp932", true, "dir/\xE8\xA1\xA8", UNCHUNK_OK},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string image;
        unchunk_writer* w = nullptr;
        ASSERT_EQ(unchunk_writer_open_callback(collect, &image, &w), UNCHUNK_OK);
        ASSERT_EQ(unchunk_writer_set_name_encoding(w, c.encoding), UNCHUNK_OK);
        ASSERT_EQ(unchunk_writer_set(w, UNCHUNK_OPTION_ALLOW_5C_TRAIL, c.allow_5c_trail),
                  UNCHUNK_OK);
        ASSERT_EQ(unchunk_writer_add(w, "before", "same", 4), UNCHUNK_OK);
        EXPECT_EQ(unchunk_writer_add(w, c.entry.c_str(), "same", 4), c.expected);
        ASSERT_EQ(unchunk_writer_add(w, "after", "same", 4), UNCHUNK_OK);
        ASSERT_EQ(unchunk_writer_finish(w), UNCHUNK_OK);
        unchunk_writer_free(w);
        EXPECT_EQ(names_in(image).size(), c.expected == UNCHUNK_OK ? 3u : 2u);
    }
}

// Content the caller stops, or that claims more than its room, or that is
// 4 GiB long, is no entry; nor is its name, though the content was fine,
// when the name is refused first.
TEST(LibWriteErrors, RefusedContent) {
    std::string image;
    unchunk_writer* w = nullptr;
    ASSERT_EQ(unchunk_writer_open_callback(collect, &image, &w), UNCHUNK_OK);
    EXPECT_EQ(unchunk_writer_add_from(w, "stopped", stop_reading, nullptr), UNCHUNK_E_STOPPED);
    EXPECT_EQ(unchunk_writer_add_from(w, "overran", read_too_much, nullptr), UNCHUNK_E_ARGUMENT);
    // Never read: its size alone refuses it.
    const char* const nowhere = "x";
    if (sizeof(size_t) > 4) {
        EXPECT_EQ(unchunk_writer_add(w, "huge", nowhere, size_t(uint64_t{1} << 32)),
                  UNCHUNK_E_ENTRY_TOO_LARGE);
        EXPECT_EQ(unchunk_writer_add(w, std::string(200, 'n').c_str(), nowhere,
                                     size_t(uint64_t{1} << 32)),
                  UNCHUNK_E_NAME_TOO_LONG_TO_STORE);
    }
    EXPECT_EQ(unchunk_writer_add(w, "kept", "content", 7), UNCHUNK_OK);
    EXPECT_EQ(unchunk_writer_add(w, nullptr, "content", 7), UNCHUNK_E_ARGUMENT);
    EXPECT_EQ(unchunk_writer_add(w, "null", nullptr, 1), UNCHUNK_E_ARGUMENT);
    EXPECT_EQ(unchunk_writer_add_from(w, "null", nullptr, nullptr), UNCHUNK_E_ARGUMENT);
    ASSERT_EQ(unchunk_writer_finish(w), UNCHUNK_OK);
    EXPECT_EQ(unchunk_writer_add(w, "late", "x", 1), UNCHUNK_E_ARGUMENT);
    unchunk_writer_free(w);
    EXPECT_EQ(names_in(image), std::vector<std::string>{"kept"});
}

#ifdef __linux__
// Nearly 4 GiB of zeros in 2 MiB of memory: one small file mapped again and
// again, side by side, its page table filled at once rather than by a fault
// per page.
struct zeros_view {
    static constexpr size_t PIECE = size_t{2} << 20;
    uint8_t* bytes = nullptr;
    size_t size = 0;

    explicit zeros_view(size_t wanted) {
        const size_t pieces = (wanted + PIECE - 1) / PIECE;
        const int fd = memfd_create("zeros", 0);
        if (fd < 0 || ftruncate(fd, off_t(PIECE)) != 0) return;
        void* const area = mmap(nullptr, pieces * PIECE, PROT_NONE,
                                MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (area != MAP_FAILED) {
            bytes = static_cast<uint8_t*>(area);
            size = wanted;
            for (size_t i = 0; i < pieces && bytes != nullptr; ++i)
                if (mmap(bytes + i * PIECE, PIECE, PROT_READ, MAP_SHARED | MAP_FIXED | MAP_POPULATE,
                         fd, 0) == MAP_FAILED)
                    bytes = nullptr;
        }
        close(fd);
    }
    ~zeros_view() {
        if (size != 0) munmap(bytes, (size + PIECE - 1) / PIECE * PIECE);
    }
};

// The entry that would take the archive to 4 GiB, stored, is refused; the
// writer goes on as it was.
TEST(LibWriteErrors, ArchiveReaching4GiB) {
    if (sizeof(size_t) == 4) GTEST_SKIP() << "no 4 GiB in this address space";
    const zeros_view zeros(size_t((uint64_t{1} << 32) - 1));
    ASSERT_NE(zeros.bytes, nullptr);
    unchunk_writer* w = nullptr;
    std::string image;
    ASSERT_EQ(unchunk_writer_open_callback(collect, &image, &w), UNCHUNK_OK);
    ASSERT_EQ(unchunk_writer_set(w, UNCHUNK_OPTION_STORE, 1), UNCHUNK_OK);
    ASSERT_EQ(unchunk_writer_set(w, UNCHUNK_OPTION_DEDUPE, 0), UNCHUNK_OK);
    EXPECT_EQ(unchunk_writer_add(w, "large", zeros.bytes, zeros.size), UNCHUNK_E_ARCHIVE_TOO_LARGE);
    EXPECT_EQ(unchunk_writer_add(w, "small", "x", 1), UNCHUNK_OK);
    ASSERT_EQ(unchunk_writer_finish(w), UNCHUNK_OK);
    unchunk_writer_free(w);
    EXPECT_EQ(names_in(image), std::vector<std::string>{"small"});
}
#endif

// The ranges unchunk-pack's options take, their ends included; nothing
// once an entry is in.
TEST(LibWriteErrors, OptionsInRangeAndBeforeTheFirstEntry) {
    const struct {
        int option;
        int64_t value;
        int expected;
    } cases[] = {
        {UNCHUNK_OPTION_LEVEL, 1, UNCHUNK_OK},
        {UNCHUNK_OPTION_LEVEL, 5, UNCHUNK_OK},
        {UNCHUNK_OPTION_LEVEL, 0, UNCHUNK_E_ARGUMENT},
        {UNCHUNK_OPTION_LEVEL, 6, UNCHUNK_E_ARGUMENT},
        {UNCHUNK_OPTION_MATCH_PRICE, -1, UNCHUNK_OK},
        {UNCHUNK_OPTION_MATCH_PRICE, 64, UNCHUNK_OK},
        {UNCHUNK_OPTION_MATCH_PRICE, -2, UNCHUNK_E_ARGUMENT},
        {UNCHUNK_OPTION_MATCH_PRICE, 65, UNCHUNK_E_ARGUMENT},
        {UNCHUNK_OPTION_BLOCK_SIZE, 1, UNCHUNK_OK},
        {UNCHUNK_OPTION_BLOCK_SIZE, UINT32_MAX, UNCHUNK_OK},
        {UNCHUNK_OPTION_BLOCK_SIZE, 0, UNCHUNK_E_ARGUMENT},
        {UNCHUNK_OPTION_BLOCK_SIZE, int64_t{UINT32_MAX} + 1, UNCHUNK_E_ARGUMENT},
        {0, 1, UNCHUNK_E_ARGUMENT},
        {UNCHUNK_OPTION_ALLOW_5C_TRAIL + 1, 1, UNCHUNK_E_ARGUMENT},
    };
    std::string image;
    unchunk_writer* w = nullptr;
    ASSERT_EQ(unchunk_writer_open_callback(collect, &image, &w), UNCHUNK_OK);
    for (const auto& c : cases)
        EXPECT_EQ(unchunk_writer_set(w, c.option, c.value), c.expected)
            << c.option << " " << c.value;
    EXPECT_EQ(unchunk_writer_set_name_encoding(w, "no-such-encoding"), UNCHUNK_E_ENCODING);
    EXPECT_EQ(unchunk_writer_set(nullptr, UNCHUNK_OPTION_LEVEL, 3), UNCHUNK_E_ARGUMENT);
    ASSERT_EQ(unchunk_writer_add(w, "first", "x", 1), UNCHUNK_OK);
    EXPECT_EQ(unchunk_writer_set(w, UNCHUNK_OPTION_LEVEL, 3), UNCHUNK_E_ARGUMENT);
    EXPECT_EQ(unchunk_writer_set_name_encoding(w, "cp932"), UNCHUNK_E_ARGUMENT);
    unchunk_writer_free(w);
}

// The caller's write refusing stops the writer for good.
TEST(LibWriteErrors, CallbackRefusingStops) {
    unchunk_writer* w = nullptr;
    ASSERT_EQ(unchunk_writer_open_callback(refuse, nullptr, &w), UNCHUNK_OK);
    ASSERT_EQ(unchunk_writer_add(w, "a", "x", 1), UNCHUNK_OK); // gathered, not yet written
    EXPECT_EQ(unchunk_writer_finish(w), UNCHUNK_E_STOPPED);
    EXPECT_EQ(unchunk_writer_add(w, "b", "x", 1), UNCHUNK_E_STOPPED);
    EXPECT_EQ(unchunk_writer_finish(w), UNCHUNK_E_STOPPED);
    unchunk_writer_free(w);
}

// Nothing beside the path but what stood there before, whether the writer is
// freed unfinished, refused an entry, or cannot put its archive in place.
TEST(LibWriteErrors, PathWriterLeavesNothingBehind) {
    scratch_dir s;
    const std::string path = (s.root / "a.arc").string();
    write_file(s.root / "a.arc", "the old archive");
    unchunk_writer* w = nullptr;
    ASSERT_EQ(unchunk_writer_open_path(path.c_str(), &w), UNCHUNK_OK);
    EXPECT_EQ(files_in(s.root).size(), 2u); // the temporary file, meanwhile
    ASSERT_EQ(unchunk_writer_add(w, "a", "x", 1), UNCHUNK_OK);
    EXPECT_EQ(unchunk_writer_add(w, std::string(200, 'n').c_str(), "x", 1),
              UNCHUNK_E_NAME_TOO_LONG_TO_STORE);
    unchunk_writer_free(w);
    EXPECT_EQ(files_in(s.root), std::vector<std::string>{"a.arc"});
    EXPECT_EQ(read_file(s.root / "a.arc"), "the old archive");

    // A directory at the path: the rename fails and says why.
    fs::create_directory(s.root / "d.arc");
    write_file(s.root / "d.arc" / "inside", "kept");
    const std::string dir_path = (s.root / "d.arc").string();
    ASSERT_EQ(unchunk_writer_open_path(dir_path.c_str(), &w), UNCHUNK_OK);
    ASSERT_EQ(unchunk_writer_add(w, "a", "x", 1), UNCHUNK_OK);
    EXPECT_EQ(unchunk_writer_finish(w), UNCHUNK_E_WRITE);
    EXPECT_STRNE(unchunk_writer_host_error(w), "");
    EXPECT_EQ(files_in(s.root), (std::vector<std::string>{"a.arc", "d.arc"}));
    unchunk_writer_free(w);
    EXPECT_EQ(files_in(s.root / "d.arc"), std::vector<std::string>{"inside"});

    // No directory to write in: nothing is made.
    const std::string nowhere = (s.root / "missing" / "a.arc").string();
    w = reinterpret_cast<unchunk_writer*>(&s);
    EXPECT_EQ(unchunk_writer_open_path(nowhere.c_str(), &w), UNCHUNK_E_WRITE);
    EXPECT_EQ(w, nullptr);
    EXPECT_EQ(unchunk_writer_open_path("", &w), UNCHUNK_E_ARGUMENT);
    EXPECT_EQ(unchunk_writer_open_path(path.c_str(), nullptr), UNCHUNK_E_ARGUMENT);
    EXPECT_EQ(files_in(s.root), (std::vector<std::string>{"a.arc", "d.arc"}));
}

// The program the library is part of keeps its own signals: a writer puts
// no handler of its own in place (one that ended the process on an
// interrupt would take Ctrl-C from Python, say). Its temporary file goes
// when the writer is let go of.
TEST(LibWriteErrors, AWriterLeavesTheProgramsSignalsAsTheyWere) {
    scratch_dir s;
    const std::string path = (s.root / "a.arc").string();
    EXPECT_EXIT(
        {
            unchunk_writer* w = nullptr;
            if (unchunk_writer_open_path(path.c_str(), &w) != UNCHUNK_OK) std::exit(1);
            unchunk_writer_add(w, "a", "x", 1);
            for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGABRT}) {
                struct sigaction now {};
                sigaction(signal_number, nullptr, &now);
                if (now.sa_handler != SIG_DFL) std::exit(2);
            }
            unchunk_writer_free(w);
            std::exit(files_in(s.root).empty() ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
