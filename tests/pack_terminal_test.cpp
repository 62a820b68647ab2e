// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "pack/terminal_message.h"
#include "tests/support/run_program.h"
#include "tests/support/terminal_run.h"

namespace fs = std::filesystem;

namespace {

// A name that would clear the screen (ESC [2J, then CSI 1m as one C1 byte
// and again in UTF-8) if a terminal were handed it, then show what follows
// right to left (U+202E) and break its line (U+2028).
const std::string HOSTILE_NAME = "a\x1B[2Jb\x9B"
                                 "1m\xC2\x9B"
                                 "1m\xE2\x80\xAE"
                                 "cd\xE2\x80\xA8"
                                 "e";
const std::string HOSTILE_SHOWN = "a?[2Jb?1m?1m?cd?e";

TEST(PackTerminal, MessagesLoseTheirControlsAtAnyLength) {
    EXPECT_EQ(terminal_safe_message("tree/" + HOSTILE_NAME + ": symbolic link skipped"),
              "tree/" + HOSTILE_SHOWN + ": symbolic link skipped");
    // Far past the longest name an archive holds: a path in a warning has no
    // such bound.
    std::string text, shown;
    for (int i = 0; i < 2000; ++i) {
        text += "d\xC3\xA9/" + HOSTILE_NAME;
        shown += "d\xC3\xA9/" + HOSTILE_SHOWN;
    }
    EXPECT_EQ(terminal_safe_message(text), shown);
}

// A pipe is not a terminal: a script reading the warnings gets the name's
// every byte.
TEST(PackTerminal, APipeGetsTheNameAsItIs) {
    if (programs_are_for_windows()) GTEST_SKIP() << "Unix symbolic links";
    scratch_dir s;
    fs::create_directories(s.root / "tree");
    write_file(s.root / "tree" / "file", "content");
    fs::create_symlink("file", s.root / "tree" / HOSTILE_NAME);
    const program_run r = run_program("unchunk-pack", {"t.unchunk", "tree"}, s.root);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "unchunk-pack: warning: tree/" + HOSTILE_NAME + ": symbolic link skipped\n");
}

// Runs unchunk-pack in `cwd` with standard error on a pseudo-terminal and
// returns what the terminal was sent, without the carriage returns of the
// progress line.
std::string run_with_error_on_terminal(const std::vector<std::string>& args, const fs::path& cwd) {
    std::string sent = run_on_terminal("unchunk-pack", args, cwd, output_to::pipe).terminal;
    std::erase(sent, '\r');
    return sent;
}

// The program itself, its standard error on a terminal: the warning's name
// and the usage error's argument reach it made harmless.
TEST(PackTerminal, ATerminalGetsTheNameWithoutControls) {
    if (programs_are_for_windows()) GTEST_SKIP() << "a POSIX pseudo-terminal";
    scratch_dir s;
    fs::create_directories(s.root / "tree");
    write_file(s.root / "tree" / "file", "content");
    fs::create_symlink("file", s.root / "tree" / HOSTILE_NAME);
    const std::string warned = run_with_error_on_terminal({"t.unchunk", "tree"}, s.root);
    EXPECT_NE(
        warned.find("unchunk-pack: warning: tree/" + HOSTILE_SHOWN + ": symbolic link skipped\n"),
        std::string::npos)
        << testing::PrintToString(warned);
    EXPECT_EQ(warned.find("\x1B[2J"), std::string::npos) << testing::PrintToString(warned);

    const std::string usage = run_with_error_on_terminal({"--x" + HOSTILE_NAME}, s.root);
    EXPECT_EQ(usage.rfind("unchunk-pack: unknown option --x" + HOSTILE_SHOWN + "\n", 0), 0u)
        << testing::PrintToString(usage);
}

} // namespace
