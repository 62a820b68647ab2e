// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

// Without -e the Windows programs take arguments and names in the system's
// code page, which under Wine with the suite's locale is cp1252. A character
// it lacks has no bytes there; the system's own conversion would put a
// look-alike in its place ('ａ' U+FF41 an 'a'), which names another file. The
// programs refuse such a name instead, and name it. scripts/windows.sh runs
// this with the programs under test set to the Windows build.

namespace fs = std::filesystem;

namespace {

constexpr int CANNOT_START = 255;
constexpr int PACK_FAILED = 1;
constexpr int PACK_USAGE = 2;

const std::string NOT_HELD = "not in the system's code page (-e utf-8 takes it as text)\n";

std::string without_cr(std::string text) {
    std::erase(text, '\r');
    return text;
}

TEST(WindowsCodePage, WhatTheCodePageLacksIsRefusedNotReplacedByALookAlike) {
    if (!programs_are_for_windows())
        GTEST_SKIP() << "needs the Windows programs: scripts/windows.sh runs this with "
                        "UNCHUNK_HOST=windows";
    struct refusal_case {
        const char* what;
        std::map<std::string, std::string> tree; // files under tree/
        std::vector<std::string> archives;       // tree/ packed by the Linux packer
        std::string program;
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const refusal_case cases[] = {
        {"a pattern selects nothing by its look-alike",
         {{"a.txt", "a"}},
         {"a.unchunk"},
         "unchunk",
         {"-d", "out", "a.unchunk", "ａ.txt"},
         CANNOT_START,
         "unchunk: ａ.txt: " + NOT_HELD},
        {"a name beside its look-alike is not packed twice under one name",
         {{"a.txt", "one"}, {"ａ.txt", "two"}},
         {},
         "unchunk-pack",
         {"w.unchunk", "tree"},
         PACK_FAILED,
         "unchunk-pack: tree/ａ.txt: name " + NOT_HELD},
        {"a name alone is told by its own name",
         {{"ｂ.txt", "b"}},
         {},
         "unchunk-pack",
         {"w.unchunk", "tree"},
         PACK_FAILED,
         "unchunk-pack: tree/ｂ.txt: name " + NOT_HELD},
        {"the option forms do not open the archive's look-alike",
         {{"a.txt", "a"}},
         {"a.unchunk", "ａ.unchunk"},
         "unchunk",
         {"-d", "out", "ａ.unchunk"},
         CANNOT_START,
         "unchunk: ａ.unchunk: " + NOT_HELD},
        {"the one-argument form stays silent and opens nothing",
         {{"a.txt", "a"}},
         {"a.unchunk", "ａ.unchunk"},
         "unchunk",
         {"ａ.unchunk"},
         CANNOT_START,
         ""},
        {"the packer writes no archive under the look-alike",
         {{"a.txt", "a"}},
         {},
         "unchunk-pack",
         {"ａ.unchunk", "tree"},
         PACK_USAGE,
         "unchunk-pack: ａ.unchunk: " + NOT_HELD},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir s;
        fs::create_directory(s.root / "tree");
        for (const auto& [name, content] : c.tree) write_file(s.root / "tree" / name, content);
        for (const std::string& archive : c.archives)
            ASSERT_EQ(run_linux_program("unchunk-pack", {"-q", archive, "tree"}, s.root).status, 0);
        const auto before = tree_of(s.root);
        const program_run r = run_program(c.program, c.args, s.root);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(without_cr(r.err), c.err);
        EXPECT_EQ(r.out, "");
        // Nothing made: no archive, no temporary file, no file extracted.
        EXPECT_EQ(tree_of(s.root), before);
    }
}

// A name the code page holds keeps its bytes: packed, selected and opened as
// before, both as an argument and as a name in the tree.
TEST(WindowsCodePage, WhatTheCodePageHoldsKeepsItsBytes) {
    if (!programs_are_for_windows())
        GTEST_SKIP() << "needs the Windows programs: scripts/windows.sh runs this with "
                        "UNCHUNK_HOST=windows";
    scratch_dir s;
    fs::create_directory(s.root / "tree");
    write_file(s.root / "tree" / "é.txt", "e");
    write_file(s.root / "tree" / "plain.txt", "p");
    const program_run pack = run_program("unchunk-pack", {"-q", "é.unchunk", "tree"}, s.root);
    ASSERT_EQ(pack.status, 0) << pack.err;
    // Stored as the code page has it: é is 0xE9 in cp1252.
    const program_run listed = run_linux_program("unchunk", {"-l", "é.unchunk"}, s.root);
    EXPECT_NE(listed.out.find("name='\xe9.txt'"), std::string::npos) << listed.out;

    const program_run picked = run_program("unchunk", {"-d", "out", "é.unchunk", "é.txt"}, s.root);
    EXPECT_EQ(picked.status, 0) << picked.err;
    EXPECT_EQ(tree_of(s.root / "out"), (std::map<std::string, std::string>{{"é.txt", "e"}}));

    fs::create_directory(s.root / "one");
    fs::copy_file(s.root / "é.unchunk", s.root / "one" / "é.unchunk");
    const program_run whole = run_program("unchunk", {"é.unchunk"}, s.root / "one");
    EXPECT_EQ(whole.status, 0);
    EXPECT_EQ(whole.err, "");
    EXPECT_EQ(tree_of(s.root / "one"),
              (std::map<std::string, std::string>{{"é.unchunk", read_file(s.root / "é.unchunk")},
                                                  {"é.txt", "e"},
                                                  {"plain.txt", "p"}}));
}

} // namespace
