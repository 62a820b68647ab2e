// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "extract/unchunk_options.h"
#include "pack/pack_options.h"
#include "tests/support/run_program.h"

namespace {

using spelling_set = std::set<std::string>;

// The lines of section `name` ("OPTIONS") of the man page.
std::vector<std::string> section_lines(const std::string& page, const std::string& name) {
    std::vector<std::string> lines;
    bool inside = false;
    size_t start = 0;
    while (start < page.size()) {
        size_t end = page.find('\n', start);
        if (end == std::string::npos) end = page.size();
        const std::string line = page.substr(start, end - start);
        start = end + 1;
        if (line.rfind(".SH ", 0) == 0)
            inside = line == ".SH " + name;
        else if (inside)
            lines.push_back(line);
    }
    return lines;
}

// The words of a roff line that start with a dash, the roff taken out:
// ".BR \-q \", \" \-\-quiet" gives -q and --quiet.
spelling_set dashed_words(std::string line) {
    for (const std::string escape : {"\\fB", "\\fI", "\\fR", "\\fP"})
        for (size_t at = line.find(escape); at != std::string::npos; at = line.find(escape))
            line.erase(at, escape.size());
    for (size_t at = line.find("\\-"); at != std::string::npos; at = line.find("\\-", at))
        line.erase(at, 1);
    spelling_set words;
    std::string word;
    for (const char c : line + ' ') {
        if (c == ' ' || c == ',' || c == '"') {
            if (word.size() > 1 && word[0] == '-') words.insert(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

// Each program's man page beside the table its command line comes from.
struct documented_program {
    const char* page;
    const option_table& table;
};

std::vector<documented_program> programs() {
    return {{"unchunk.1", unchunk_option_table()}, {"unchunk-pack.1", pack_option_table()}};
}

std::string man_page(const documented_program& program) {
    return read_file(std::string(UNCHUNK_SOURCE_DIR) + "/doc/man/" + program.page);
}

// Each entry of OPTIONS, the line after .TP, names the spellings of one
// option of the table, all of them, and the entries cover the table.
TEST(ManPage, OptionsListEveryOptionOfTheTableWithAllItsSpellings) {
    for (const documented_program& program : programs()) {
        SCOPED_TRACE(program.page);
        const std::vector<std::string> lines = section_lines(man_page(program), "OPTIONS");
        ASSERT_FALSE(lines.empty());
        std::set<spelling_set> documented;
        for (size_t i = 0; i + 1 < lines.size(); ++i)
            if (lines[i] == ".TP") documented.insert(dashed_words(lines[i + 1]));

        std::set<spelling_set> expected;
        for (const option_record& r : program.table.options) {
            const std::vector<std::string> spellings = option_spellings(r);
            expected.insert(spelling_set(spellings.begin(), spellings.end()));
        }
        // The parser's own end of the options, in no table.
        expected.insert({"--"});
        EXPECT_EQ(documented, expected);
    }
}

TEST(ManPage, SynopsisNamesEveryLongOption) {
    for (const documented_program& program : programs()) {
        SCOPED_TRACE(program.page);
        spelling_set synopsis;
        for (const std::string& line : section_lines(man_page(program), "SYNOPSIS"))
            synopsis.merge(dashed_words(line));
        for (const option_record& r : program.table.options)
            EXPECT_TRUE(synopsis.count(option_spellings(r)[0])) << r.long_name;
    }
}

} // namespace
