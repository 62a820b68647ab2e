// SPDX-License-Identifier: MIT
// A name split into its path's components, with and without decoding it
// first: split at backslash bytes, a double-byte character whose second byte
// is 0x5C is cut; decoded first, it stays whole and the name rules judge the
// characters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/name_encoding.h"
#include "extract/name_components.h"
#include "extract/safe_name.h"
#include "host/host.h"

namespace {

using components = std::vector<std::string>;
// What a name refused by the rules, or not valid in its encoding, gives.
const components REFUSED = {"<refused>"};

// The stored bytes as the extractor splits them without an encoding: at
// backslash bytes, after is_safe_name.
components split_stored(const std::string& name) {
    if (!is_safe_name(name.c_str(), name_rules::posix)) return REFUSED;
    components parts(1);
    for (char c : name)
        if (c == '\\')
            parts.emplace_back();
        else
            parts.back() += c;
    return parts;
}

template <typename unit>
components split(const std::basic_string<unit>& text, name_rules rules) {
    name_components found;
    if (!split_name_text(text.data(), text.size(), rules, &found)) return REFUSED;
    components parts;
    for (size_t i = 0; i < found.count; ++i)
        parts.emplace_back(text.begin() + found.parts[i].offset,
                           text.begin() + found.parts[i].offset + found.parts[i].length);
    return parts;
}

std::u16string utf16_of(const std::string& utf8) {
    std::u16string out;
    for (size_t at = 0; at < utf8.size();) {
        const unsigned char lead = utf8[at];
        const size_t count = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        uint32_t c = count == 1 ? lead : lead & (0x7F >> count);
        for (size_t i = 1; i < count; ++i) c = (c << 6) | (utf8[at + i] & 0x3F);
        if (c >= 0x10000) {
            out += char16_t(0xD800 + ((c - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += char16_t(c);
        }
        at += count;
    }
    return out;
}

// The components of the decoded name under each host's rules, as UTF-8.
// Under the Windows rules the name is split as UTF-16, which Windows has it
// in, and each component brought back to UTF-8 to compare.
components split_decoded(const char* encoding_name, const std::string& name, name_rules rules) {
    const name_encoding* encoding = find_name_encoding(encoding_name);
    char text[NAME_BUFFER_SIZE * 4];
    size_t length = 0;
    if (decode_name_text(reinterpret_cast<const uint8_t*>(name.data()), name.size(),
                         {encoding->code_page, encoding->iconv_name}, text, sizeof text,
                         &length) != convert_result::converted)
        return REFUSED;
    const std::string utf8(text, length);
    const components from_utf8 = split(utf8, rules);
    if (rules == name_rules::posix) return from_utf8;
    const std::u16string utf16 = utf16_of(utf8);
    name_components found;
    if (!split_name_text(utf16.data(), utf16.size(), rules, &found)) return REFUSED;
    components parts;
    for (size_t i = 0; i < found.count; ++i) {
        const std::u16string part = utf16.substr(found.parts[i].offset, found.parts[i].length);
        // Back to UTF-8 through the UTF-8 split of the same text, which the
        // components must match one for one.
        parts.push_back(i < from_utf8.size() ? from_utf8[i] : "<extra>");
        EXPECT_EQ(utf16_of(parts.back()), part) << "component " << i;
    }
    return parts;
}

struct trail_case {
    const char* encoding;
    std::string name;
    components stored;          // split at backslash bytes (Linux)
    components decoded_posix;   // decoded, then split by the Linux rules
    components decoded_windows; // decoded, then split by the Windows rules
};

const trail_case TRAIL_CASES[] = {
    // 表 is 95 5C: cut, it is a directory "\x95" and no file.
    {"cp932", "\x95\x5C", {"\x95", ""}, {"表"}, {"表"}},
    {"cp932", "\x83\x5C\\x", {"\x83", "", "x"}, {"ソ", "x"}, {"ソ", "x"}},
    {"cp932",
     "a\\\x95\x5C\x8E\xA6.txt",
     {"a", "\x95", "\x8E\xA6.txt"},
     {"a", "表示.txt"},
     {"a", "表示.txt"}},
    {"cp950", "\xA5\x5C\\b", {"\xA5", "", "b"}, {"功", "b"}, {"功", "b"}},
    {"cp936", "\x81\x5C", {"\x81", ""}, {"乗"}, {"乗"}},
    // Cut, 能.. (94 5C 2E 2E) climbs out; whole, it is a name, which Windows
    // refuses for its trailing dot.
    {"cp932", "\x94\x5C..", REFUSED, {"能.."}, REFUSED},
    {"cp932", "\x94\x5C. ", {"\x94", ". "}, {"能. "}, REFUSED},
    // A trail byte before a real separator and a '..' stays refused.
    {"cp932", "\x95\x5C\\..\\x", REFUSED, REFUSED, REFUSED},
    {"cp932", "\\\x95\x5C", REFUSED, REFUSED, REFUSED},
    {"cp932", "C:\x95\x5C", REFUSED, REFUSED, REFUSED},
    // '/' separates on Windows only, after decoding as before.
    {"cp932", "\x83\x5C/x", {"\x83", "/x"}, {"ソ/x"}, {"ソ", "x"}},
    // Windows' rules on the decoded characters: a device name before a
    // double-byte extension, a superscript digit, a reserved character.
    {"cp932", "con.\x95\x5C", {"con.\x95", ""}, {"con.表"}, REFUSED},
    {"cp1252", "LPT\xB9", {"LPT\xB9"}, {"LPT¹"}, REFUSED},
    {"cp932", "\x95\x5C?", {"\x95", "?"}, {"表?"}, REFUSED},
    // Not valid in the encoding: refused, never split some other way.
    {"cp949", "\xB0\x5C", {"\xB0", ""}, REFUSED, REFUSED},
    {"cp932", "x\\\x95", {"x", "\x95"}, REFUSED, REFUSED},
};

TEST(NameComponents, ADoubleByteCharacterEndingIn5CStaysWholeOnlyWhenDecoded) {
    for (const trail_case& c : TRAIL_CASES) {
        SCOPED_TRACE(std::string(c.encoding) + " " + testing::PrintToString(c.name));
        EXPECT_EQ(split_stored(c.name), c.stored);
        EXPECT_EQ(split_decoded(c.encoding, c.name, name_rules::posix), c.decoded_posix);
        EXPECT_EQ(split_decoded(c.encoding, c.name, name_rules::windows), c.decoded_windows);
    }
}

// On plain ASCII text the rules are is_safe_name's, under both hosts' rules.
TEST(NameComponents, JudgesAsciiTextAsIsSafeNameJudgesItsBytes) {
    const char* const names[] = {
        "a\\b\\c.txt", "a/b",     ".\\x",     "..",    "a\\..\\x", "a/../x", "\\x",
        "/x",          "C:x",     "ab:c",     "x.",    ".. \\x",   "a<b",    "a\x01",
        "CON",         "nul.txt", "Con .txt", "d/prn", "COM0",     "COM10",  "CONOUT$",
        "xcon",        ".",       "a\\",      "",      "a\\\\b",   "a\x1F",
    };
    for (const char* name : names)
        for (const name_rules rules : {name_rules::posix, name_rules::windows}) {
            const bool safe = is_safe_name(name, rules);
            EXPECT_EQ(split(std::string(name), rules) != REFUSED, safe)
                << testing::PrintToString(std::string(name))
                << (rules == name_rules::posix ? " posix" : " windows");
        }
}

TEST(NameComponents, ComponentsAreWhatStandsBetweenTheSeparators) {
    EXPECT_EQ(split(std::string("a\\\\b\\"), name_rules::posix), (components{"a", "", "b", ""}));
    EXPECT_EQ(split(std::string(""), name_rules::posix), (components{""}));
    EXPECT_EQ(split(std::string("a/b\\c"), name_rules::windows), (components{"a", "b", "c"}));
    // Offsets count units: a character beyond the BMP is two in UTF-16.
    name_components found;
    const std::u16string text = u"\U0001F600\\x";
    ASSERT_TRUE(split_name_text(text.data(), text.size(), name_rules::windows, &found));
    ASSERT_EQ(found.count, 2u);
    EXPECT_EQ(found.parts[0].length, 2u);
    EXPECT_EQ(found.parts[1].offset, 3u);
    // Text that is not well-formed is never split.
    EXPECT_EQ(split(std::string("a\xFF\\b"), name_rules::posix), REFUSED);
    EXPECT_EQ(split(std::u16string(1, char16_t(0xDC00)), name_rules::windows), REFUSED);
}

} // namespace
