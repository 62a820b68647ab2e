// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "extract/glob_match.h"

namespace {

struct glob_case {
    const char* pattern;
    const char* name;
    bool matches;
};

TEST(GlobMatch, MatchesAsTheTableSays) {
    const glob_case cases[] = {
        {"", "", true},
        {"", "a", false},
        {"abc", "abc", true},
        {"abc", "abd", false},
        {"abc", "ab", false},
        {"ABC", "abc", false},
        // '*' takes any run, separators included, and may take nothing.
        {"*", "", true},
        {"*", "a\\b\\c", true},
        {"a*", "a", true},
        {"*.txt", "docs\\a.txt", true},
        {"*.txt", "a.txt.gz", false},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        {"**x", "yyx", true},
        // '?' is one byte, a separator too.
        {"?", "", false},
        {"a?c", "a\\c", true},
        {"??", "\xc3\xa9", true},
        // The two separators match each other, also in sets.
        {"docs/a", "docs\\a", true},
        {"docs\\a", "docs/a", true},
        {"d[/]a", "d\\a", true},
        {"d[\\]a", "d/a", true},
        // Sets: members, ranges, negation, ']' first, an unclosed '['.
        {"[abc]", "b", true},
        {"[abc]", "d", false},
        {"[a-c]x", "bx", true},
        {"[a-c]x", "dx", false},
        {"[!a-c]", "d", true},
        {"[^a-c]", "a", false},
        {"[]]", "]", true},
        {"[!]]", "]", false},
        {"[a-]", "-", true},
        {"[", "[", true},
        {"a[b", "a[b", true},
        {"a[b", "ab", false},
        {"*[0-9]", "file7", true},
        {"\xe9", "\xe9", true},
        {"[\x80-\xff]", "\xe9", true},
    };
    for (const glob_case& c : cases)
        EXPECT_EQ(glob_match(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

} // namespace
