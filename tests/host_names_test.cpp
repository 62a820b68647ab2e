// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "common/archive_format.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/listing_line.h"
#include "tests/support/run_program.h"

// Where the hosts differ in what a name means: names that the Windows file
// system reads as a device, a stream or another name, and '/' between
// components. The suite runs against the Linux unchunk, and under Wine against
// unchunk.exe (scripts/windows.sh); each case states both hosts' results.

namespace fs = std::filesystem;

namespace {

using tree = std::map<std::string, std::string>;

constexpr int COMPLETE = 0, INCOMPLETE = 1;
// Entries of one stored byte each.
std::string listing(uint32_t crc, const std::string& name) {
    return listing_line(crc, 1, 1, name);
}

// Entries of one byte each, all of the same byte "x".
bytes archive_of(const std::vector<std::string>& names) {
    std::vector<entry_fields> entries;
    uint32_t crc = 0;
    for (const std::string& name : names) entries.push_back({++crc, CHUNK_HEADER_SIZE, 1, 1, name});
    return cat({chunk(CHUNK_TYPE_DATA, text("x")), file_table(entries)});
}

// The output directory `out` inside a fence: whatever a name makes, in `out`
// or above it, shows in the fence's tree.
struct fenced_run {
    scratch_dir s;
    fs::path fence = s.root / "fence";
    fs::path out = fence / "out";
    program_run run;

    explicit fenced_run(const std::vector<std::string>& names) {
        fs::create_directories(out);
        const bytes archive = archive_of(names);
        write_file(s.root / "archive.bin", std::string(archive.begin(), archive.end()));
        run = run_program("unchunk", {(s.root / "archive.bin").string()}, out);
    }
    // The fence's tree, with "out/" taken off what lies in the output directory.
    tree made() const {
        tree made;
        for (const auto& [path, content] : tree_of(fence))
            if (path != "out")
                made[path.rfind("out/", 0) == 0 ? path.substr(4) : "../" + path] = content;
        return made;
    }
};

// A name that only the Windows file system misreads, and what Linux makes of
// it: an ordinary name, or one it cannot write either (status 1).
struct hazard {
    std::string name;
    tree on_linux; // empty when Linux writes nothing
};

std::vector<hazard> windows_hazards() {
    std::vector<hazard> hazards;
    // Each below a directory of its own: Windows fails to open many of these
    // names anyway, but only a refusal comes before the directory is made.
    for (const char* name :
         {"ab:c", "x.",       "x ",   "...",      "CON",    "prn",     "Aux",      "nul.txt",
          "COM1", "com0.log", "LPT9", "lpt1.x.y", "CONIN$", "conout$", "Nul .txt", "COM\xB9",
          "a<b",  "a>b",      "a\"b", "a|b",      "a?b",    "a*b",     "one\x01",  "x\x1F"})
        hazards.push_back(
            {std::string("d\\") + name, {{"d", "<dir>"}, {std::string("d/") + name, "x"}}});
    // Windows strips the space and climbs.
    hazards.push_back({"d\\.. \\up", {{"d", "<dir>"}, {"d/.. ", "<dir>"}, {"d/.. /up", "x"}}});
    // '/' splits the name on Windows; Linux makes no directory s for it.
    hazards.push_back({"s/.../t", {}});
    return hazards;
}

TEST(HostNames, WindowsHazardsAreRefusedThereAndOrdinaryNamesOnLinux) {
    for (const hazard& h : windows_hazards()) {
        SCOPED_TRACE(testing::PrintToString(h.name));
        const fenced_run r({h.name, "after"});
        EXPECT_EQ(r.run.out, listing(1, h.name) + listing(2, "after"));
        EXPECT_EQ(r.run.err, "");
        tree expected = {{"after", "x"}};
        if (programs_are_for_windows()) {
            EXPECT_EQ(r.run.status, INCOMPLETE);
        } else {
            EXPECT_EQ(r.run.status, h.on_linux.empty() ? INCOMPLETE : COMPLETE);
            expected.insert(h.on_linux.begin(), h.on_linux.end());
        }
        EXPECT_EQ(r.made(), expected);
    }
}

// Both hosts drop a "." component, so the Windows rules let it through.
TEST(HostNames, DotComponentsNameTheDirectoryTheyStandIn) {
    const fenced_run r({".\\x", "a\\.\\b", "c\\."});
    EXPECT_EQ(r.run.out, listing(1, ".\\x") + listing(2, "a\\.\\b") + listing(3, "c\\."));
    // "c\." names the directory c, made on the way, which takes no file.
    EXPECT_EQ(r.run.status, INCOMPLETE);
    EXPECT_EQ(r.made(), (tree{{"x", "x"}, {"a", "<dir>"}, {"a/b", "x"}, {"c", "<dir>"}}));
}

TEST(HostNames, OnWindowsASlashBetweenComponentsLandsWhereABackslashDoes) {
    const fenced_run r({"a/b/c.txt", "a\\b\\d.txt", "a/b\\e.txt", "f\\g/h.txt"});
    tree expected = {{"a", "<dir>"}, {"a/b", "<dir>"}, {"a/b/d.txt", "x"}, {"a/b/e.txt", "x"}};
    if (programs_are_for_windows()) {
        EXPECT_EQ(r.run.status, COMPLETE);
        expected.insert({{"a/b/c.txt", "x"}, {"f", "<dir>"}, {"f/g", "<dir>"}, {"f/g/h.txt", "x"}});
    } else {
        // Only backslashes make directories on Linux: "a/b/c.txt" comes before
        // a\b is made, and f\g/h.txt finds no f\g; "a/b\e.txt" finds a/b made.
        EXPECT_EQ(r.run.status, INCOMPLETE);
        expected["f"] = "<dir>";
    }
    EXPECT_EQ(r.made(), expected);
}

// Runs `command` in `cwd` under a pseudo-terminal; `printed` gets what it
// printed there.
int run_on_terminal(const std::string& command, const fs::path& cwd, std::string& printed) {
    const fs::path output = cwd / ".." / "terminal.out";
    const std::string line = "cd '" + cwd.string() + "' && script -qec \"" + command +
                             "\" /dev/null </dev/null >'" + output.string() + "'";
    const int w = std::system(line.c_str());
    printed = read_file(output);
    fs::remove(output);
    // Wine's console adds its own control sequences (cursor moves, line
    // clears); ESC '[', parameters, then one final byte.
    std::string plain;
    for (size_t i = 0; i < printed.size(); ++i) {
        if (printed[i] != '\x1B' || i + 1 == printed.size() || printed[i + 1] != '[') {
            plain += printed[i];
            continue;
        }
        i += 2;
        while (i < printed.size() && (printed[i] < 0x40 || printed[i] > 0x7E)) ++i;
    }
    printed = plain;
    return WIFEXITED(w) ? WEXITSTATUS(w) : -1;
}

TEST(HostNames, ATerminalGetsNoControlBytesFromAName) {
    const std::string name = "a\x1B[31mred\x07\x7F.txt";
    scratch_dir s;
    fs::create_directory(s.root / "out");
    const bytes archive = archive_of({name});
    write_file(s.root / "archive.bin", std::string(archive.begin(), archive.end()));
    std::string command;
    for (const std::string& part : program_command("unchunk")) command += "'" + part + "' ";
    command += "'" + (s.root / "archive.bin").string() + "'";

    std::string shown;
    const int status = run_on_terminal(command, s.root / "out", shown);
    EXPECT_EQ(status, programs_are_for_windows() ? INCOMPLETE : COMPLETE);
    EXPECT_NE(shown.find("name='a?[31mred??.txt'"), std::string::npos)
        << testing::PrintToString(shown);
    EXPECT_EQ(shown.find_first_of("\x07\x7F"), std::string::npos);

    // The same name to a file, byte for byte; and the file's name on disk is
    // the name itself (Windows takes no control bytes in a name).
    fs::remove_all(s.root / "out");
    fs::create_directory(s.root / "out");
    const program_run r =
        run_program("unchunk", {(s.root / "archive.bin").string()}, s.root / "out");
    EXPECT_EQ(r.out, listing(1, name));
    if (programs_are_for_windows())
        EXPECT_EQ(tree_of(s.root / "out"), tree{});
    else
        EXPECT_EQ(tree_of(s.root / "out"), (tree{{name, "x"}}));
}

// Nor a character that reorders what follows it or splits its line: not in
// the listing of either form, nor in a message, whose reason may quote the
// name too, nor in a name that could not be decoded, which shows U+FFFD for
// each byte past ASCII rather than a character read into its bytes. On
// Windows the one-argument form hands the console bytes, -e characters.
TEST(HostNames, ATerminalGetsNoCharacterThatReordersOrSplitsALine) {
    const std::string RLO = "\xE2\x80\xAE", FFFD = "\xEF\xBF\xBD";
    // The right-to-left override shows this one as "invoiceexe.pdf".
    const std::string invoice = "invoice" + RLO + "fdp.exe";
    // A line separator, a paragraph separator, the Arabic letter mark, a
    // right-to-left mark and an isolate.
    const std::string lines = "one\xE2\x80\xA8two\xE2\x80\xA9\xD8\x9C\xE2\x80\x8F\xE2\x81\xA6"
                              "end";
    // A file, then a name that needs it as a directory.
    const std::string file = "d" + RLO, below = "d" + RLO + "\\f";
    // As UTF-8 a right-to-left mark; in cp932 no name, a lead byte ending it.
    const std::string undecodable = "\xE2\x80\x8F"
                                    "a\x81";
    struct terminal_case {
        std::vector<std::string> names;
        std::vector<std::string> args; // before the archive
        std::vector<std::string> shown;
    };
    const terminal_case cases[] = {
        {{invoice, lines, file, below},
         {},
         {"name='invoice?fdp.exe'", "name='one?two????end'", "name='d?'", "name='d?\\f'"}},
        {{invoice, lines, file, below},
         {"-e", "utf-8", "-d", "x"},
         {"name='invoice?fdp.exe'", "name='one?two????end'", "name='d?\\f'",
          "unchunk: d?\\f: not a directory: d?"}},
        {{undecodable},
         {"-l", "-e", "cp932"},
         {"name='" + FFFD + FFFD + FFFD + "a" + FFFD + "'",
          "unchunk: " + FFFD + FFFD + FFFD + "a" + FFFD + ": not valid cp932"}},
    };
    for (const terminal_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        scratch_dir s;
        fs::create_directory(s.root / "out");
        const bytes archive = archive_of(c.names);
        write_file(s.root / "archive.bin", std::string(archive.begin(), archive.end()));
        std::string command;
        for (const std::string& part : program_command("unchunk")) command += "'" + part + "' ";
        for (const std::string& arg : c.args) command += "'" + arg + "' ";
        command += "'" + (s.root / "archive.bin").string() + "'";
        std::string shown;
        run_on_terminal(command, s.root / "out", shown);
        for (const std::string& part : c.shown)
            EXPECT_NE(shown.find(part), std::string::npos)
                << part << " in " << testing::PrintToString(shown);
        for (const std::string& control :
             {RLO, std::string("\xE2\x80\xA8"), std::string("\xE2\x80\x8F")})
            EXPECT_EQ(shown.find(control), std::string::npos) << testing::PrintToString(shown);
    }

    // A pipe gets the one-argument form's listing byte for byte.
    scratch_dir s;
    const bytes archive = archive_of({invoice, lines});
    write_file(s.root / "archive.bin", std::string(archive.begin(), archive.end()));
    const program_run r = run_program("unchunk", {"archive.bin"}, s.root);
    EXPECT_EQ(r.out, listing(1, invoice) + listing(2, lines));
}

// The messages that echo an argument (a path from a glob, a mistyped
// option) follow the names' rule: a terminal gets no control in them.
TEST(HostNames, ArgumentsEchoedToATerminalCannotDriveIt) {
    const std::string RLO = "\xE2\x80\xAE", CLEAR = "\x1B[2J";
    scratch_dir s;
    const fs::path w = s.root / "w";
    fs::create_directory(w);
    write_file(w / ("file" + CLEAR), "not a directory");
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        // Windows' code page holds no U+202E: the path is refused before it
        // is opened, by a message that echoes it all the same.
        {{"-l", "no" + CLEAR + "such" + RLO + ".arc"},
         programs_are_for_windows() ? "no?[2Jsuch?.arc: not in the system's code page"
                                    : "no?[2Jsuch?.arc: cannot open as an archive: "},
        {{"--x" + CLEAR, "a.arc"}, "unchunk: unknown option --x?[2J"},
        {{"-d", "file" + CLEAR + "/x", "a.arc"}, "file?[2J/x: cannot make the directory file?[2J"},
    };
    const bytes archive = archive_of({"a"});
    write_file(w / "a.arc", std::string(archive.begin(), archive.end()));
    // The escape sequence itself would not be seen: run_on_terminal takes
    // such sequences out, as a terminal consumes them. Its '?' is seen.
    for (const auto& [args, message] : cases) {
        std::string command;
        for (const std::string& part : program_command("unchunk")) command += "'" + part + "' ";
        for (const std::string& arg : args) command += "'" + arg + "' ";
        std::string shown;
        run_on_terminal(command, w, shown);
        // Whole lines, each ended as a terminal ends it; Wine's console moves
        // the cursor for a space, so spaces are not compared.
        const auto spaceless = [](std::string text) {
            std::erase(text, ' ');
            std::erase(text, '\r');
            return text;
        };
        EXPECT_NE(spaceless(shown).find(spaceless(message)), std::string::npos)
            << testing::PrintToString(shown);
        // The line's own end is no control to be made harmless.
        EXPECT_EQ(spaceless(shown).find("?\n"), std::string::npos) << testing::PrintToString(shown);
        EXPECT_TRUE(shown.ends_with("\n")) << testing::PrintToString(shown);
        EXPECT_EQ(shown.find(RLO), std::string::npos) << testing::PrintToString(shown);
    }
}

} // namespace
