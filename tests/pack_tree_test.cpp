// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/archive_format.h"
#include "pack/pack_error.h"
#include "tests/support/archive_check.h"
#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

// Standard error as the Linux program writes it: the Windows one's is a text
// stream, which ends each line in "\r\n".
std::string error_lines(const program_run& run) {
    std::string err = run.err;
    std::erase(err, '\r');
    return err;
}

// The archive has no directory entries: each directory that would vanish is
// named in a warning, and the files pack as ever. A directory that holds only
// directories is not empty; its empty ones are.
TEST(PackTree, WarnsOfEachEmptyDirectoryAndPacksTheFiles) {
    scratch_dir s;
    const fs::path tree = s.root / "tree";
    fs::create_directories(tree / "a" / "empty");
    fs::create_directories(tree / "only" / "dirs");
    fs::create_directories(tree / "z");
    write_file(tree / "a" / "file", "content");
    const program_run r = run_program("unchunk-pack", {"t.unchunk", "tree"}, s.root);
    EXPECT_EQ(r.status, 0);
    const std::string why = ": empty directory not stored (the archive holds files only)\n";
    EXPECT_EQ(error_lines(r), "unchunk-pack: warning: tree/a/empty" + why +
                                  "unchunk-pack: warning: tree/only/dirs" + why +
                                  "unchunk-pack: warning: tree/z" + why);
    const std::string image = read_file(s.root / "t.unchunk");
    const checked_archive listing =
        check_archive({reinterpret_cast<const uint8_t*>(image.data()), image.size()});
    EXPECT_EQ(listing.breaches, std::vector<std::string>{});
    ASSERT_EQ(listing.entries.size(), 1u);
    EXPECT_EQ(listing.entries[0].name, "a\\file");

    const program_run quiet = run_program("unchunk-pack", {"--quiet", "q.unchunk", "tree"}, s.root);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_TRUE(read_file(s.root / "q.unchunk") == image);
}

// The words users and scripts have seen since the first release: each code
// must still read exactly so.
TEST(PackErrors, EachCodeReadsAsItAlwaysHas) {
    const std::string longest = std::to_string(NAME_CHARS_MAX);
    const std::vector<std::pair<pack_error, std::string>> cases = {
        {{pack_error_code::cannot_query, "t/x", "Permission denied"}, "t/x: Permission denied"},
        {{pack_error_code::not_a_directory, "t", ""}, "t: not a directory"},
        {{pack_error_code::cannot_read_directory, "t/d", "Permission denied"},
         "t/d: cannot read directory: Permission denied"},
        {{pack_error_code::backslash_in_name, "t/a\\b", ""},
         "t/a\\b: name holds a backslash, which the archive reads as a directory separator"},
        {{pack_error_code::cannot_read, "t/f", "Input/output error"},
         "t/f: cannot read: Input/output error"},
        {{pack_error_code::file_too_large, "t/big", ""},
         "t/big: file of 4 GiB or more; the archive holds no such entry"},
        {{pack_error_code::name_too_long, "t/n", "", 200},
         "t/n: name of 200 bytes; the archive holds at most " + longest},
        {{pack_error_code::archive_too_large, "t/last", ""},
         "t/last: the archive would reach 4 GiB"},
        {{pack_error_code::cannot_create, "a.unchunk", "No such file or directory"},
         "a.unchunk: cannot create: No such file or directory"},
        {{pack_error_code::cannot_write, "a.unchunk", "No space left on device"},
         "a.unchunk: cannot write archive: No space left on device"},
        {{pack_error_code::cannot_rename, "a.unchunk", "Is a directory"},
         "a.unchunk: cannot rename into place: Is a directory"},
    };
    for (const auto& [error, message] : cases) EXPECT_EQ(pack_error_message(error), message);
}

struct refusal {
    std::vector<std::string> args;
    std::string line_start; // of the one line on standard error
};

// Each failure names the path at fault: the tree's, or the archive's for the
// archive's own, never its temporary file's.
TEST(PackErrors, TheMessageNamesThePathAtFault) {
    scratch_dir s;
    fs::create_directories(s.root / "tree");
    write_file(s.root / "tree" / "f", "content");
    write_file(s.root / "plain", "not a directory");
    fs::create_directories(s.root / "taken" / "t.unchunk");
    // Too long a name wins over what reading the file would find: it is
    // checked first, and this file of 4 GiB is refused when read.
    const std::string long_name(NAME_CHARS_MAX + 1, 'n');
    fs::create_directories(s.root / "long");
    write_file(s.root / "long" / long_name, "");
    fs::resize_file(s.root / "long" / long_name, uint64_t{1} << 32); // sparse

    const std::vector<refusal> cases = {
        {{"t.unchunk", "missing"}, "unchunk-pack: missing: "},
        {{"t.unchunk", "plain"}, "unchunk-pack: plain: not a directory\n"},
        {{"no/t.unchunk", "tree"}, "unchunk-pack: no/t.unchunk: cannot create: "},
        {{"taken/t.unchunk", "tree"}, "unchunk-pack: taken/t.unchunk: cannot rename into place: "},
        {{"t.unchunk", "long"},
         "unchunk-pack: long/" + long_name + ": name of " + std::to_string(long_name.size()) +
             " bytes; the archive holds at most " + std::to_string(NAME_CHARS_MAX) + "\n"},
    };
    for (const refusal& c : cases) {
        const program_run r = run_program("unchunk-pack", c.args, s.root);
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(error_lines(r).rfind(c.line_start, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(fs::exists(s.root / "t.unchunk"));
    }
    // Neither a temporary file nor an archive is left where one was asked for.
    EXPECT_TRUE(fs::is_directory(s.root / "taken" / "t.unchunk"));
    EXPECT_EQ(std::distance(fs::directory_iterator(s.root / "taken"), fs::directory_iterator{}), 1);
}

// A chain of `depth` directories named `component` below `root`, made each
// in the one before, as no single path could name the bottom of a deep one;
// `file`, unless empty, is made at the bottom.
void make_chain(const fs::path& root, const std::string& component, int depth,
                const std::string& file) {
    fs::create_directories(root);
    int dir = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0) << root;
    for (int level = 0; level < depth; ++level) {
        ASSERT_EQ(mkdirat(dir, component.c_str(), 0777), 0) << "level " << level;
        const int below = openat(dir, component.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(dir);
        ASSERT_GE(below, 0) << "level " << level;
        dir = below;
    }
    if (!file.empty()) {
        const int fd = openat(dir, file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        EXPECT_EQ(fd >= 0 && write(fd, "deep", 4) == 4, true) << file;
        if (fd >= 0) close(fd);
    }
    close(dir);
}

// The path of the chain's directory at `level` (from 1), as the packer names it.
std::string chain_path(const std::string& component, int level) {
    std::string path = "tree";
    for (int i = 0; i < level; ++i) path += "/" + component;
    return path;
}

// Each directory's name is held to the length a stored name may have, as a
// file's is, in the bytes it is stored as: one too long, or too long to hold
// whatever it may be encoded in, is refused before it is opened, however deep
// the tree goes on below it. So thousands of levels cost neither a descriptor
// nor memory per level, nor the stack, and leave no temporary file and the
// old archive as it was; a name exactly at the limit, or within it only once
// encoded, still packs and comes back.
TEST(PackTree, DirectoriesTooLongToStoreAreRefusedBeforeTheWalkDescends) {
    const bool on_windows = programs_are_for_windows();
    // 64 MiB is ample for one worker, and far short of what a walk to the
    // bottom of 3,000 levels takes. The sanitizer's shadow, and Wine, need
    // more address space than any cap would leave.
#if defined(__SANITIZE_ADDRESS__)
    const uint64_t modest_memory = 0;
#else
    const uint64_t modest_memory = on_windows ? 0 : uint64_t{64} << 20;
#endif
    const std::string too_long =
        ": name of 137 bytes; the archive holds at most " + std::to_string(NAME_CHARS_MAX) + "\n";
    struct deep_case {
        const char* what;
        std::string component; // UTF-8
        int depth;
        std::string file; // at the bottom; none if empty
        std::vector<std::string> options;
        std::string error; // the one line on standard error; empty: it packs
        program_limits limits;
        bool on_windows;
    };
    const std::vector<deep_case> cases = {
        // 69 one-letter levels make 137 bytes with their separators.
        {"3,000 levels",
         "a",
         3000,
         "f",
         {},
         chain_path("a", 69) + too_long,
         {.address_space = modest_memory},
         true},
        {"levels without a file", "a", 100, "", {}, chain_path("a", 69) + too_long, {}, true},
        {"a file's name at the limit", "a", 67, "f", {}, "", {}, true},
        // Each "д" is two bytes as listed and one in cp1251.
        {"bytes as listed",
         "\xd0\xb4",
         67,
         "f",
         {},
         chain_path("\xd0\xb4", 46) + too_long,
         {},
         false},
        {"at the limit once encoded", "\xd0\xb4", 67, "f", {"-e", "cp1251"}, "", {}, true},
        // "日" is three bytes as listed, and cp1251 has no such character.
        {"not in the encoding",
         "\xe6\x97\xa5",
         100,
         "f",
         {"-e", "cp1251"},
         chain_path("\xe6\x97\xa5", 35) + ": name cannot be written in cp1251\n",
         {},
         true},
    };
    for (const deep_case& c : cases) {
        if (on_windows && !c.on_windows) continue;
        SCOPED_TRACE(c.what);
        scratch_dir s;
        make_chain(s.root / "tree", c.component, c.depth, c.file);
        write_file(s.root / "t.unchunk", "an older archive");
        std::vector<std::string> args = {"-T", "1"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"t.unchunk", "tree"});
        const program_run r = run_program("unchunk-pack", args, s.root, c.limits);
        if (!c.error.empty()) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(error_lines(r), "unchunk-pack: " + c.error);
            EXPECT_EQ(read_file(s.root / "t.unchunk"), "an older archive");
            EXPECT_EQ(std::distance(fs::directory_iterator(s.root), fs::directory_iterator{}), 2);
            continue;
        }
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        if (r.status != 0) continue;
        std::vector<std::string> extract_args = c.options;
        extract_args.insert(extract_args.end(), {"-q", "-d", "out", "t.unchunk"});
        const program_run x = run_program("unchunk", extract_args, s.root);
        EXPECT_EQ(x.status, 0) << x.err;
        EXPECT_EQ(tree_of(s.root / "out"), tree_of(s.root / "tree"));
    }
}

// Too few descriptors for the tree's depth: the walk stops with the reason
// at the directory it could not open, removes its temporary file and leaves
// the old archive, at every limit from room for the temporary file alone up.
TEST(PackTree, TooFewDescriptorsStopTheWalkCleanly) {
    if (programs_are_for_windows()) GTEST_SKIP() << "Wine itself needs more descriptors";
#if defined(__SANITIZE_ADDRESS__)
    // Its check of a thread's type opens a pipe, and a descriptor short it
    // reports the type wrong and ends the run.
    GTEST_SKIP() << "the sanitizer's runtime needs descriptors of its own";
#endif
    scratch_dir s;
    make_chain(s.root / "tree", "a", 60, "f");
    write_file(s.root / "t.unchunk", "an older archive");
    for (const uint64_t open_files : {4, 6, 10, 40}) {
        SCOPED_TRACE(open_files);
        const program_run r = run_program("unchunk-pack", {"-T", "1", "t.unchunk", "tree"}, s.root,
                                          {.open_files = open_files});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find("Too many open files"), std::string::npos) << r.err;
        EXPECT_EQ(read_file(s.root / "t.unchunk"), "an older archive");
        EXPECT_EQ(std::distance(fs::directory_iterator(s.root), fs::directory_iterator{}), 2);
    }
}

} // namespace
