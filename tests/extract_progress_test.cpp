// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "extract/progress.h"
#include "tests/support/run_program.h"
#include "tests/support/terminal_run.h"

// The progress line of a long extraction or test: when it is due and what it
// says, without a clock; and, with standard error on a pseudo-terminal, which
// runs show it, that it is cleared at the end and makes way for a message.

namespace fs = std::filesystem;

namespace {

TEST(ProgressLine, DueAfterTheFirstEntryThenEveryInterval) {
    struct due_case {
        const char* what;
        uint64_t entries_done;
        uint64_t start_ms;
        bool ever_drawn;
        uint64_t drawn_ms;
        uint64_t now_ms;
        bool due;
    };
    const uint64_t T = 10'000;
    const due_case cases[] = {
        {"nothing done yet", 0, T, false, 0, T, false},
        {"the first entry done", 1, T, false, 0, T, true},
        // A first entry that takes long is not waited for.
        {"inside the first entry, an instant short of the interval", 0, T, false, 0,
         T + PROGRESS_INTERVAL_MS - 1, false},
        {"inside the first entry, the interval since the start", 0, T, false, 0,
         T + PROGRESS_INTERVAL_MS, true},
        {"just drawn", 5, 0, true, T, T, false},
        {"drawn an instant short of the interval", 5, 0, true, T, T + PROGRESS_INTERVAL_MS - 1,
         false},
        {"drawn the interval ago", 5, 0, true, T, T + PROGRESS_INTERVAL_MS, true},
    };
    for (const due_case& c : cases) {
        progress_line p;
        p.shown = true;
        p.entries_total = 10;
        p.entries_done = c.entries_done;
        p.start_ms = c.start_ms;
        p.ever_drawn = c.ever_drawn;
        p.drawn_ms = c.drawn_ms;
        EXPECT_EQ(progress_due(p, c.now_ms), c.due) << c.what;
    }
}

TEST(ProgressLine, SaysEntriesBytesRateAndTimeLeft) {
    progress_line p;
    p.entries_total = 40;
    p.entries_done = 10;
    p.bytes_total = 8'000'000;
    p.bytes_done = 2'000'000;
    p.start_ms = 5'000;
    struct format_case {
        uint64_t now_ms;
        uint32_t columns;
        std::string text;
    };
    const format_case cases[] = {
        // Too soon for a rate to mean anything.
        {5'100, 80, "10/40 entries, 2.0 of 8.0 MB"},
        {7'000, 80, "10/40 entries, 2.0 of 8.0 MB, 1.0 MB/s, 6 s left"},
        // Cut short of the last column, where a terminal would wrap.
        {7'000, 20, "10/40 entries, 2.0 "},
    };
    for (const format_case& c : cases) {
        char text[256];
        const size_t length = format_progress(p, c.now_ms, c.columns, text, sizeof text);
        EXPECT_EQ(std::string(text, length), c.text);
        EXPECT_EQ(std::string(text), c.text);
    }
}

// What a terminal was sent, read apart: the progress lines drawn in place
// ("\r", the text, an erase to the line's end), the clears ("\r", the
// erase) and the text that stays.
struct terminal_reading {
    std::vector<std::string> drawn;
    std::string text;
    // Nothing written while a line was up: every message came after a
    // clear, and the run left the line cleared.
    bool tidy = true;
};

terminal_reading read_terminal(const std::string& sent) {
    const std::string ERASE = "\x1b[K";
    const std::string CLEAR = "\r" + ERASE;
    terminal_reading r;
    bool line_up = false;
    for (size_t i = 0; i < sent.size();) {
        if (sent.compare(i, CLEAR.size(), CLEAR) == 0) {
            line_up = false;
            i += CLEAR.size();
            continue;
        }
        if (sent[i] == '\r') {
            const size_t end = sent.find(ERASE, i);
            if (end != std::string::npos && sent.find('\n', i) > end) {
                r.drawn.push_back(sent.substr(i + 1, end - i - 1));
                line_up = true;
                i = end + ERASE.size();
                continue;
            }
        }
        if (line_up) r.tidy = false;
        r.text += sent[i++];
    }
    if (line_up) r.tidy = false;
    return r;
}

constexpr size_t FILE_SIZE = 300'000;

// Three entries of FILE_SIZE bytes, a.txt, b.txt and c.txt, packed into
// a.unchunk in `dir`.
void pack_three_files(const fs::path& dir) {
    fs::create_directories(dir / "tree");
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        std::string content;
        while (content.size() < FILE_SIZE) content += std::string(name) + " line\n";
        content.resize(FILE_SIZE);
        write_file(dir / "tree" / name, content);
    }
    ASSERT_EQ(run_program("unchunk-pack", {"-q", "a.unchunk", "tree"}, dir).status, 0);
}

struct progress_case {
    const char* what;
    std::vector<std::string> args;
    output_to output;
    // How the first line drawn begins; null where no line is to be drawn.
    const char* first_drawn;
};

TEST(ProgressLine, ShownOnlyWhereNothingElseScrollsOnTheTerminal) {
    if (programs_are_for_windows()) GTEST_SKIP() << "a POSIX pseudo-terminal";
    const progress_case cases[] = {
        {"-q extraction",
         {"-q", "-d", "out", "a.unchunk"},
         output_to::terminal,
         "1/3 entries, 0.3 of 0.9 MB"},
        {"extraction, its listing to a file",
         {"-d", "out", "a.unchunk"},
         output_to::file,
         "1/3 entries, 0.3 of 0.9 MB"},
        {"-t, its listing to a pipe",
         {"-t", "a.unchunk"},
         output_to::pipe,
         "1/3 entries, 0.3 of 0.9 MB"},
        // The totals count only what the patterns select.
        {"-q -t of a pattern's entries",
         {"-q", "-t", "a.unchunk", "b*"},
         output_to::terminal,
         "1/1 entries, 0.3 of 0.3 MB"},
        {"--json, its records to a file",
         {"--json", "-t", "a.unchunk"},
         output_to::file,
         "1/3 entries, 0.3 of 0.9 MB"},
        {"-p, the content to a file",
         {"-p", "a.unchunk"},
         output_to::file,
         "1/3 entries, 0.3 of 0.9 MB"},
        {"extraction, its listing on the terminal",
         {"-d", "out", "a.unchunk"},
         output_to::terminal,
         nullptr},
        {"-t, its listing on the terminal", {"-t", "a.unchunk"}, output_to::terminal, nullptr},
        {"--json, its records on the terminal",
         {"--json", "-t", "a.unchunk"},
         output_to::terminal,
         nullptr},
        {"-p, the content on the terminal", {"-p", "a.unchunk"}, output_to::terminal, nullptr},
        {"-p --json, its records on standard error",
         {"-p", "--json", "a.unchunk"},
         output_to::file,
         nullptr},
        {"-l, which decodes nothing", {"-l", "a.unchunk"}, output_to::file, nullptr},
        {"the one-argument form", {"a.unchunk"}, output_to::file, nullptr},
    };
    for (const progress_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir s;
        pack_three_files(s.root);
        const terminal_run run = run_on_terminal("unchunk", c.args, s.root, c.output);
        EXPECT_EQ(run.status, 0);
        const terminal_reading reading = read_terminal(run.terminal);
        if (c.first_drawn == nullptr) {
            EXPECT_EQ(run.terminal.find('\x1b'), std::string::npos)
                << testing::PrintToString(run.terminal);
            continue;
        }
        if (reading.drawn.empty()) {
            ADD_FAILURE() << "no line drawn: " << testing::PrintToString(run.terminal);
            continue;
        }
        EXPECT_EQ(reading.drawn.front().rfind(c.first_drawn, 0), 0u)
            << testing::PrintToString(reading.drawn.front());
        EXPECT_TRUE(reading.tidy) << testing::PrintToString(run.terminal);
        // What stays on the terminal is what the same run says with no
        // terminal, and its output is the same too.
        fs::remove_all(s.root / "out");
        const program_run plain = run_program("unchunk", c.args, s.root);
        EXPECT_EQ(reading.text, plain.err);
        if (c.output != output_to::terminal) {
            EXPECT_EQ(run.out, plain.out);
        }
    }
}

// The one-argument form says nothing on standard error, terminal or not: its
// listing and its files are all there is of it.
TEST(ProgressLine, NeverInTheOneArgumentForm) {
    if (programs_are_for_windows()) GTEST_SKIP() << "a POSIX pseudo-terminal";
    scratch_dir s;
    pack_three_files(s.root);
    const std::string listing = run_program("unchunk", {"-l", "a.unchunk"}, s.root).out;
    const terminal_run run = run_on_terminal("unchunk", {"a.unchunk"}, s.root, output_to::file);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.terminal, "");
    EXPECT_EQ(run.out, listing);
    EXPECT_EQ(read_file(s.root / "c.txt").size(), FILE_SIZE);
}

// Standard error that is a file or a pipe gets the messages and nothing of
// the line.
TEST(ProgressLine, NeverIntoAPipe) {
    scratch_dir s;
    pack_three_files(s.root);
    const std::vector<std::vector<std::string>> runs = {
        {"-q", "-d", "out", "a.unchunk"}, {"-q", "-t", "a.unchunk"}, {"-p", "a.unchunk"}};
    const std::vector<std::string> said = {"", "unchunk: tested 3 entries: 3 ok, 0 bad\n", ""};
    for (size_t i = 0; i < runs.size(); ++i) {
        const program_run run = run_program("unchunk", runs[i], s.root);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, said[i]);
    }
}

// A message in the middle of the run goes on a line of its own: the progress
// line is cleared before it and drawn again after it.
TEST(ProgressLine, MakesWayForAMessage) {
    if (programs_are_for_windows()) GTEST_SKIP() << "a POSIX pseudo-terminal";
    scratch_dir s;
    pack_three_files(s.root);
    fs::create_directories(s.root / "out");
    write_file(s.root / "out" / "b.txt", "kept");
    const terminal_run run =
        run_on_terminal("unchunk", {"-k", "-d", "out", "a.unchunk"}, s.root, output_to::file);
    EXPECT_EQ(run.status, 0);
    const std::string message = "unchunk: b.txt: exists, kept\n";
    const size_t at = run.terminal.find(message);
    ASSERT_NE(at, std::string::npos) << testing::PrintToString(run.terminal);
    EXPECT_EQ(run.terminal.compare(0, 1, "\r"), 0) << "the line drawn before the message";
    EXPECT_EQ(run.terminal.substr(at < 4 ? 0 : at - 4, 4), "\r\x1b[K")
        << testing::PrintToString(run.terminal);
    EXPECT_NE(run.terminal.find(" entries, ", at), std::string::npos) << "drawn again after it";
    const terminal_reading reading = read_terminal(run.terminal);
    EXPECT_TRUE(reading.tidy) << testing::PrintToString(run.terminal);
    EXPECT_EQ(reading.text, message);
    EXPECT_EQ(read_file(s.root / "out" / "b.txt"), "kept");
}

} // namespace
