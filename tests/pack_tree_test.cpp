// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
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

} // namespace
