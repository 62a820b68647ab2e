// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "tests/support/run_program.h"

namespace {

// Hyphens in a man page are written \- so that they render as hyphens.
std::string roff_form(const std::string& option) {
    std::string out;
    for (const char c : option) out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
}

TEST(ManPage, EveryOptionTheHelpListsIsDocumented) {
    scratch_dir s;
    const program_run help = run_program("unchunk-pack", {"--help"}, s.root);
    ASSERT_EQ(help.status, 0);
    // Every word of the help that starts with two dashes and a letter names
    // an option.
    std::set<std::string> options;
    for (size_t at = help.out.find("--"); at != std::string::npos;
         at = help.out.find("--", at + 2)) {
        if (at > 0 && help.out[at - 1] != ' ' && help.out[at - 1] != '[') continue;
        size_t end = at + 2;
        while (end < help.out.size() &&
               (std::islower(uint8_t(help.out[end])) || (help.out[end] == '-' && end > at + 2)))
            ++end;
        if (end > at + 2) options.insert(help.out.substr(at, end - at));
    }
    // The help names at least the options every version has had.
    for (const char* known : {"--store", "--level", "--block-size", "--seed", "--help"})
        EXPECT_TRUE(options.count(known)) << known << " missing from --help";

    const std::string page = read_file(std::string(UNCHUNK_SOURCE_DIR) + "/doc/man/unchunk-pack.1");
    ASSERT_FALSE(page.empty());
    for (const std::string& option : options)
        EXPECT_NE(page.find(roff_form(option)), std::string::npos)
            << option << " is in --help but not in doc/man/unchunk-pack.1";
}

} // namespace
