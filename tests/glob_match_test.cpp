// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "extract/case_fold.h"
#include "extract/glob_match.h"
#include "host/host.h"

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

std::string folded(const std::string& text) {
    std::string out(text.size(), '\0');
    out.resize(fold_case(text.data(), text.size(), out.data()));
    return out;
}

// -C folds the pattern and the name alike, then matches them as always.
TEST(GlobMatch, FoldedMatchesEitherCaseOfALetter) {
    const glob_case cases[] = {
        {"readme*", "README.TXT", true},
        {"*.TXT", "a.txt", true},
        {"[A-C]x", "bX", true},
        {"[!a-c]", "B", false},
        {"abc", "abd", false},
        // Where the text is UTF-8, any letter: those of the encodings,
        // Cyrillic (cp1251), Latin-1 and Latin Extended-A (cp1252, cp1250),
        // Greek, fullwidth Latin, Roman numerals (cp932), and beyond them.
        {"*другой", "ДРУГОЙ", true},
        {"Ёж", "ёЖ", true},
        {"ґ", "Ґ", true},
        {"CAFÉ", "café", true},
        {"ŁÓDŹ", "łódź", true},
        {"ÿ", "Ÿ", true},
        {"ΣΟΦΙΑ", "σοφια", true},
        {"ｗｉｎ", "ＷＩＮ", true},
        {"ⅻ", "Ⅻ", true},
        // Any letter a UTF-8 name may hold: Armenian, Vietnamese, Georgian,
        // Cherokee, the capital sharp s.
        {"ուղի", "ՈՒՂԻ", true},
        {"ẢNH*", "ảnh.jpg", true},
        {"ა", "Ა", true},
        {"Ꭰ", "ꭰ", true},
        {"ß", "ẞ", true},
        // Whose folded form would take more bytes it keeps: U+023A, two bytes,
        // has its lower case in three.
        {"Ⱥ", "ⱥ", false},
        // The micro sign is the Greek mu's other form, the ohm sign omega's.
        {"µ", "Μ", true},
        {"ω", "Ω", true},
        // Letters with no case, and letters that are not each other's case.
        {"д", "б", false},
        {"日本", "日本", true},
        {"ß", "ss", false},
        // The Turkish dotless i is no case of I.
        {"ı", "I", false},
        // Bytes that are no UTF-8 text keep all but their ASCII letters:
        // 0xC9 and 0xE9 are É and é only in some code page.
        {"caf\xe9", "CAF\xe9", true},
        {"caf\xe9", "caf\xc9", false},
    };
    for (const glob_case& c : cases)
        EXPECT_EQ(glob_match(folded(c.pattern).c_str(), folded(c.name).c_str()), c.matches)
            << c.pattern << " " << c.name;
}

// The folded text fits where the text did, and folding it again changes
// nothing: every character of the BMP.
TEST(GlobMatch, AFoldedCharacterTakesNoMoreBytesAndFoldsToItself) {
    for (uint32_t c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const uint32_t once = fold_code_point(c);
        ASSERT_EQ(fold_code_point(once), once) << std::hex << c;
        const auto utf8_length = [](uint32_t v) { return v < 0x80 ? 1 : v < 0x800 ? 2 : 3; };
        ASSERT_LE(utf8_length(once), utf8_length(c)) << std::hex << c;
    }
}

} // namespace
