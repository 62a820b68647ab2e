// SPDX-License-Identifier: MIT
// The packer against a tree that changes while it is packed: each change is
// made at a fixed point through the packer's hook before each file is
// opened, on one thread, so that every run meets it at the same moment.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pack/dedupe.h"
#include "pack/pack_archive.h"
#include "pack/repack_archive.h"
#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

// One worker, and the listing ended before the first file is read, as it
// is when progress is shown: each change below is met at one point only.
pack_options one_thread() {
    pack_options options;
    options.threads = 1;
    options.on_progress = [](const pack_progress&) {};
    return options;
}

// Calls `change` once the file named `after` is open, before it is read.
void on_opening(pack_options* options, const std::string& after, std::function<void()> change) {
    options->on_opened = [after, change](const std::string& path) {
        if (fs::path(path).filename() == after) change();
    };
}

// What is left in `dir` besides the tree: the archive, or a temporary file.
std::vector<std::string> left_beside(const fs::path& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        if (e.path().filename() != "tree") names.push_back(e.path().filename().string());
    return names;
}

// The files the Linux unchunk extracts from `archive`.
std::map<std::string, std::string> extracted(const fs::path& archive, const fs::path& into) {
    fs::create_directories(into);
    const program_run r = run_linux_program("unchunk", {archive.string()}, into);
    EXPECT_EQ(r.status, 0) << r.err;
    return tree_of(into);
}

std::span<const uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

} // namespace

// Only the SHA-256 decides: contents whose cheap hash and size agree, as an
// attacker can arrange, are no copies unless their digests agree too.
TEST(PackDedupe, OnlyTheDigestMakesACopy) {
    const content_key first = key_of(bytes_of("the victim's content"));
    dedupe_index index;
    add_to_index(&index, first, 7);
    content_key forged = key_of(bytes_of("the attacker's bytes"));
    ASSERT_EQ(forged.size, first.size);
    forged.hash = first.hash;
    EXPECT_EQ(find_copy(index, forged), -1);
    EXPECT_EQ(find_copy(index, key_of(bytes_of("the victim's content"))), 7);
    content_key shorter = first;
    shorter.size -= 1;
    EXPECT_EQ(find_copy(index, shorter), -1);
}

// Equal files are stored once; a file changed on the disk after it was read
// is no copy of a later file that holds its new content: the archive holds
// what was read, and the later file gets data of its own.
TEST(PackDedupe, ComparesWhatWasReadNeverTheDiskAgain) {
    scratch_dir s;
    const fs::path tree = s.root / "tree";
    fs::create_directories(tree);
    write_file(tree / "a", "read first");
    write_file(tree / "b", "later bytes");
    write_file(tree / "c", "read first");
    pack_options options = one_thread();
    on_opening(&options, "b", [&] { write_file(tree / "a", "later bytes"); });
    const pack_report report =
        pack_archive((s.root / "t.unchunk").string(), tree.string(), options);
    ASSERT_EQ(report.error.code, pack_error_code::none) << pack_error_message(report.error);
    EXPECT_EQ(report.files, 3u);
    EXPECT_EQ(report.shared_files, 1u); // c, as a
    const std::map<std::string, std::string> expected = {
        {"a", "read first"}, {"b", "later bytes"}, {"c", "read first"}};
    EXPECT_EQ(extracted(s.root / "t.unchunk", s.root / "out"), expected);
}

// A file replaced after the listing looked at it, by a link to a private
// file, by a FIFO, by another file, or moved with its directory replaced, is
// skipped with a warning naming it: never followed, never blocked on, never
// read in the listed file's place. The other files pack as ever.
TEST(PackUnderfoot, AFileReplacedAfterTheListingIsSkipped) {
    struct case_ {
        const char* what;
        std::string skipped; // relative to the tree
        std::function<void(const fs::path& tree, const fs::path& outside)> replace;
    };
    const case_ cases[] = {
        {"link to a private file", "b",
         [](const fs::path& tree, const fs::path& outside) {
             fs::remove(tree / "b");
             fs::create_symlink(outside / "secret", tree / "b");
         }},
        {"FIFO", "b",
         [](const fs::path& tree, const fs::path&) {
             fs::remove(tree / "b");
             ASSERT_EQ(mkfifo((tree / "b").c_str(), 0600), 0);
         }},
        {"another file", "b",
         [](const fs::path& tree, const fs::path& outside) {
             fs::rename(outside / "secret", tree / "b");
         }},
        {"directory replaced by a link", "d/f",
         [](const fs::path& tree, const fs::path& outside) {
             fs::rename(tree / "d", outside / "moved");
             fs::create_directories(outside / "d");
             fs::copy_file(outside / "secret", outside / "d" / "f");
             fs::create_directory_symlink(outside / "d", tree / "d");
         }},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir s;
        const fs::path tree = s.root / "tree";
        const fs::path outside = s.root / "outside";
        fs::create_directories(tree / "d");
        fs::create_directories(outside);
        write_file(tree / "a", "first");
        write_file(tree / "b", "listed");
        write_file(tree / "d" / "f", "listed in d");
        write_file(outside / "secret", "private");
        ASSERT_EQ(chmod((outside / "secret").c_str(), 0600), 0);
        pack_options options = one_thread();
        on_opening(&options, "a", [&] { c.replace(tree, outside); });
        const pack_report report =
            pack_archive((s.root / "t.unchunk").string(), tree.string(), options);
        ASSERT_EQ(report.error.code, pack_error_code::none) << pack_error_message(report.error);
        EXPECT_EQ(report.warnings, std::vector<std::string>{(tree / c.skipped).string() +
                                                            ": replaced while being packed; "
                                                            "skipped"});
        std::map<std::string, std::string> expected = {
            {"a", "first"}, {"b", "listed"}, {"d", "<dir>"}, {"d/f", "listed in d"}};
        expected.erase(c.skipped);
        if (c.skipped == "d/f") expected.erase("d"); // it held nothing else
        EXPECT_EQ(extracted(s.root / "t.unchunk", s.root / "out"), expected);
    }
}

// A file that shrinks while it is read is an error naming it and the bytes
// it lost, as tar's "File shrank by N bytes": nothing is left behind, no
// archive and no temporary file.
TEST(PackUnderfoot, AFileThatShrinksWhileReadIsAnError) {
    scratch_dir s;
    const fs::path tree = s.root / "tree";
    fs::create_directories(tree);
    write_file(tree / "a", "small");
    // Past a mebibyte, where files were once mapped.
    write_file(tree / "big", std::string(3 << 20, 'x'));
    pack_options options = one_thread();
    on_opening(&options, "big", [&] { fs::resize_file(tree / "big", 1 << 20); });
    const pack_report report =
        pack_archive((s.root / "t.unchunk").string(), tree.string(), options);
    EXPECT_EQ(pack_error_message(report.error),
              (tree / "big").string() + ": file shrank by 2097152 bytes while being read");
    EXPECT_EQ(left_beside(s.root), std::vector<std::string>{});
}

// A signal that ends the packer removes the temporary file, whatever the
// signal: the packer runs in a child, which the signal ends midway. An abort
// (a thread or memory that could not be had, which the C++ library ends in
// std::terminate) removes it too, and stays an abort.
TEST(PackUnderfoot, AFatalSignalLeavesNoTemporaryFile) {
    for (const int signal_number : {SIGHUP, SIGINT, SIGTERM, SIGPIPE, SIGXFSZ, SIGABRT}) {
        SCOPED_TRACE(signal_number);
        scratch_dir s;
        const fs::path tree = s.root / "tree";
        fs::create_directories(tree);
        write_file(tree / "a", "first");
        write_file(tree / "b", "second");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            pack_options options = one_thread();
            on_opening(&options, "b", [&] {
                if (signal_number == SIGABRT) std::abort();
                raise(signal_number);
            });
            pack_archive((s.root / "t.unchunk").string(), tree.string(), options);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (signal_number == SIGABRT) {
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), SIGABRT);
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
            EXPECT_EQ(WEXITSTATUS(status), 128 + signal_number);
        }
        EXPECT_EQ(left_beside(s.root), std::vector<std::string>{});
    }
}

// The original of a repacking is mapped: should it shrink underfoot, the
// reading stops at the first byte it lost, with an error, and nothing is
// left, no archive and no temporary file.
TEST(PackUnderfoot, AnOriginalThatShrinksWhileRepackedIsAnError) {
    scratch_dir s;
    const fs::path tree = s.root / "tree";
    fs::create_directories(tree);
    write_file(tree / "a", "first");
    write_file(tree / "b", "second");
    std::string large;
    for (uint64_t i = 0; large.size() < (4 << 20); ++i) large += std::to_string(i * 7919) + ",";
    write_file(tree / "c", large);
    const fs::path original = s.root / "original";
    ASSERT_EQ(pack_archive(original.string(), tree.string(), one_thread()).error.code,
              pack_error_code::none);
    write_file(tree / "b", "sekond");
    // b is read once to compare it, and again to encode it; c's data is
    // copied from the original after that.
    int opened = 0;
    pack_options options = one_thread();
    on_opening(&options, "b", [&] {
        if (++opened == 2) fs::resize_file(original, 64);
    });
    const repack_report report =
        repack_archive(original.string(), (s.root / "new").string(), tree.string(), options, {});
    EXPECT_EQ(pack_error_message(report.pack.error),
              original.string() + ": the archive shrank while being read");
    EXPECT_EQ(left_beside(s.root), std::vector<std::string>{"original"});
}
