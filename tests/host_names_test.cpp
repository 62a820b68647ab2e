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

} // namespace
