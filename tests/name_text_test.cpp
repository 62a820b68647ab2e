// SPDX-License-Identifier: MIT
// The encoding set and the POSIX host's conversion of names: Windows' mapping
// at the places where glibc's own differs, and nothing lossy. That the two
// hosts agree on every character is checked by the windows stage, which
// compares both hosts' tests/tools/name_encoding_dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "cli/name_encoding.h"
#include "host/host.h"

namespace {

static_assert(sizeof(host_char) == 1, "these tests read the POSIX host's UTF-8");

host_code_page code_page_of(const char* spelling) {
    const name_encoding* encoding = find_name_encoding(spelling);
    EXPECT_NE(encoding, nullptr) << spelling;
    return {encoding->code_page, encoding->iconv_name};
}

// The name decoded, or a word for why not.
std::string decoded(const char* encoding, const std::string& name, size_t capacity = 512) {
    std::string text(capacity, '\0');
    size_t length = 0;
    const convert_result result =
        decode_name_text(reinterpret_cast<const uint8_t*>(name.data()), name.size(),
                         code_page_of(encoding), text.data(), capacity, &length);
    if (result == convert_result::invalid) return "<invalid>";
    if (result == convert_result::too_long) return "<too long>";
    if (result == convert_result::unavailable) return "<unavailable>";
    return text.substr(0, length);
}

std::string encoded(const char* encoding, const std::string& text) {
    std::string bytes(512, '\0');
    size_t length = 0;
    const convert_result result =
        encode_name_text(text.data(), text.size(), code_page_of(encoding),
                         reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), &length);
    if (result != convert_result::converted) return "<invalid>";
    return bytes.substr(0, length);
}

TEST(NameEncoding, EverySpellingInAnyCaseFindsItsCodePage) {
    // The names, Windows' numbers and IANA's names people type, and the older
    // encodings a code page extends, each read as that code page.
    const std::pair<const char*, uint32_t> found[] = {
        {"utf-8", 65001},
        {"UTF8", 65001},
        {"65001", 65001},
        {"cp932", 932},
        {"CP932", 932},
        {"932", 932},
        {"Windows-31J", 932},
        {"MS932", 932},
        {"Shift_JIS", 932},
        {"sjis", 932},
        {"cp936", 936},
        {"936", 936},
        {"GBK", 936},
        {"gb2312", 936},
        {"GB2312", 936},
        {"cp949", 949},
        {"949", 949},
        {"uhc", 949},
        {"KS_C_5601-1987", 949},
        {"euc-kr", 949},
        {"cp950", 950},
        {"950", 950},
        {"Big5", 950},
        {"cp1250", 1250},
        {"1250", 1250},
        {"windows-1250", 1250},
        {"cp1251", 1251},
        {"1251", 1251},
        {"Windows-1251", 1251},
        {"Cp1252", 1252},
        {"1252", 1252},
        {"WINDOWS-1252", 1252},
        {"latin1", 1252},
        {"Latin1", 1252},
        {"iso-8859-1", 1252},
        {"ISO8859-1", 1252},
        {"cp437", 437},
        {"437", 437},
        {"IBM437", 437},
        {"CP866", 866},
        {"866", 866},
        {"ibm866", 866},
    };
    for (const auto& [spelling, code_page] : found) {
        const name_encoding* encoding = find_name_encoding(spelling);
        ASSERT_NE(encoding, nullptr) << spelling;
        EXPECT_EQ(encoding->code_page, code_page) << spelling;
    }
    for (const char* unknown : {"", "cp93", "cp9320", "cp932 ", "shift-jis", "utf", "latin-1",
                                "windows-1253", "1253", "9320", "ibm", "iso-8859-2", "gb"})
        EXPECT_EQ(find_name_encoding(unknown), nullptr) << '"' << unknown << '"';
}

TEST(NameEncoding, TheListNamesEachEncodingOnALineWithItsAliases) {
    const size_t length = format_name_encoding_list(nullptr, 0);
    std::string list(length + 1, '\0');
    ASSERT_EQ(format_name_encoding_list(list.data(), list.size()), length);
    list.resize(length);
    size_t lines = 0;
    for (size_t at = 0; at < list.size(); ++lines) {
        const size_t end = list.find('\n', at);
        ASSERT_NE(end, std::string::npos) << "the list ends with a line break";
        const std::string line = list.substr(at, end - at);
        const name_encoding* encoding = find_name_encoding(line.substr(0, line.find(' ')).c_str());
        ASSERT_NE(encoding, nullptr) << line;
        for (const char* alias : encoding->aliases)
            if (alias != nullptr) {
                EXPECT_NE(line.find(alias), std::string::npos) << line;
            }
        // What the page extends is named as such, and only where there is one.
        const size_t superset = line.find("; superset of ");
        EXPECT_EQ(superset != std::string::npos, encoding->subsets[0] != nullptr) << line;
        for (const char* subset : encoding->subsets)
            if (subset != nullptr) {
                EXPECT_NE(line.find(subset, superset), std::string::npos) << line;
            }
        at = end + 1;
    }
    EXPECT_EQ(lines, NAME_ENCODING_COUNT);
    // Cut short, it is cut like snprintf: terminated, and the whole length told.
    char small[8];
    EXPECT_EQ(format_name_encoding_list(small, sizeof small), length);
    EXPECT_EQ(std::string(small), list.substr(0, sizeof small - 1));
}

bool backslash_trail(const char* encoding, const std::string& name) {
    return has_backslash_trail_byte(reinterpret_cast<const uint8_t*>(name.data()), name.size(),
                                    *find_name_encoding(encoding));
}

TEST(NameEncoding, FindsA5CByteOnlyWhereItEndsADoubleByteCharacter) {
    const std::pair<const char*, std::string> cut[] = {
        {"cp932", "\x95\x5C"},                                    // 表
        {"cp932", "a\\\x83\x5C"},                                 // a\ソ
        {"cp932", "\x95\x5C\x8E\xA6"},                            // 表示
        {"cp936", "\xB1\x5C"},         {"cp950", "\xA5\x5C.txt"}, // 功.txt
    };
    for (const auto& [encoding, name] : cut)
        EXPECT_TRUE(backslash_trail(encoding, name)) << encoding << testing::PrintToString(name);
    const std::pair<const char*, std::string> whole[] = {
        {"cp932", "ab\\c"},        {"cp932", "\xB1\x5C"}, // half-width katakana, then a separator
        {"cp932", "\x95\x95\x5C"}, // a character with the trail 0x95, then one
        {"cp932", "\x95"},         {"cp1252", "\x95\x5C"}, {"utf-8", "\xE8\xA1\xA8\x5C"},
    };
    for (const auto& [encoding, name] : whole)
        EXPECT_FALSE(backslash_trail(encoding, name)) << encoding << testing::PrintToString(name);
    // Against the converter: a byte followed by 0x5C reads as one character
    // exactly where the byte is a lead, and as two where it stands alone.
    for (size_t e = 0; e < NAME_ENCODING_COUNT; ++e) {
        const name_encoding& encoding = NAME_ENCODINGS[e];
        if (!encoding.double_byte) continue;
        for (unsigned b = 0x80; b <= 0xFF; ++b) {
            const uint8_t pair[2] = {uint8_t(b), 0x5C};
            char text[8];
            size_t length = 0;
            if (decode_name_text(pair, 2, {encoding.code_page, encoding.iconv_name}, text,
                                 sizeof text, &length) != convert_result::converted)
                continue;
            const bool one_character = text[length - 1] != '\\';
            EXPECT_EQ(has_backslash_trail_byte(pair, 2, encoding), one_character)
                << encoding.name << " " << std::hex << b;
        }
    }
}

// Stored bytes, what Windows reads them as, and whether Windows writes the
// text back as the same bytes (a character held twice is written one way).
struct known_case {
    const char* encoding;
    std::string bytes;
    std::string text;
    bool written_back;
};

const known_case KNOWN_CASES[] = {
    // cp932: a 0x5C trail byte is part of its character; 0x5C and 0x7E alone
    // are the backslash and the tilde, not the yen sign and the overline.
    {"cp932", "\x95\x5C", "表", true},
    {"cp932", "\x83\x5C", "ソ", true},
    {"cp932", "\x94\x5C", "能", true},
    {"cp932", "\x5C\x7E", "\\~", true},
    {"cp932", "\xB1", "ｱ", true},
    // The NEC row 13, the IBM extensions, and the NEC-selected copy of an IBM
    // character, which Windows writes back in the IBM form.
    {"cp932", "\x87\x40", "①", true},
    {"cp932", "\xFA\x40", "ⅰ", true},
    {"cp932", "\xED\x40", "纊", false},
    {"cp932", "\xFA\x5C", "纊", true},
    // The user-defined area, and 0x80, which glibc does not read.
    {"cp932", "\xF0\x40", "\xEE\x80\x80", true},
    {"cp932", "\x80", "\xC2\x80", true},
    {"cp936", "\xD6\xD0\xCE\xC4\x80", "中文€", true},
    {"cp936", "\x81\x5C", "乗", true},
    {"cp936", "\xAA\xA1", "\xEE\x80\x80", true},
    {"cp936", "\xA2\xAB", "\xEE\x9D\xA6", true},
    {"cp949", "\xC7\xD1\xB1\xB9", "한국", true},
    {"cp949", "\xC9\xA1", "\xEE\x80\x80", true},
    {"cp950", "\xA4\xA4\xA4\xE5", "中文", true},
    {"cp950", "\xA5\x5C", "功", true},
    {"cp950", "\x81\x40", "\xEE\xBA\xB8", true},
    // Box drawing held twice; Windows writes the ETEN form.
    {"cp950", "\xF9\xF9", "═", true},
    {"cp950", "\xA2\xA4", "═", false},
    {"cp1250", "\x8A\x81", "Š\xC2\x81", true},
    {"cp1251", "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет", true},
    {"cp1252", "\x80\x9D\xE9",
     "€\xC2\x9D"
     "é",
     true},
    // The other bytes cp1252 leaves undefined, each passed through alike.
    {"cp1252", "\x81\x8D\x8F\x90", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90", true},
    {"cp437", "\x81\xE1", "üß", true},
    {"cp866", "\x8F\xE0\xA8", "При", true},
    // Latin-1 as Windows reads it: cp1252.
    {"iso-8859-1", "\x80\xE9", "€é", true},
    {"utf-8", "日本語", "日本語", true},
};

TEST(NameText, DecodesAsWindowsDoesAndWritesWindowsBytesBack) {
    for (const known_case& c : KNOWN_CASES) {
        SCOPED_TRACE(std::string(c.encoding) + " " + testing::PrintToString(c.bytes));
        EXPECT_EQ(decoded(c.encoding, c.bytes), c.text);
        EXPECT_EQ(encoded(c.encoding, c.text) == c.bytes, c.written_back)
            << "written as " << testing::PrintToString(encoded(c.encoding, c.text));
    }
}

TEST(NameText, AnUndefinedSequenceIsRefusedNeverReplaced) {
    const std::pair<const char*, std::string> invalid[] = {
        {"cp932", "ab\x95"},                              // a lead byte at the end
        {"cp932", "\x95 x"},                              // a trail byte a character cannot have
        {"cp932", "\x95\x7F"},     {"cp932", "\x85\x40"}, // unassigned codes
        {"cp932", "\xEB\x40"},     {"cp932", "\xA0"},
        {"cp936", "\xFF"},         {"cp949", "\xB0\x5C"}, // no cp949 character has a 0x5C trail
        {"cp949", "a\xC9"},        {"cp950", "\xA3\xC0"},
        {"utf-8", "\xC3"}, // cut short, a surrogate, overlong, a stray byte
        {"utf-8", "\xED\xA0\x80"}, {"utf-8", "\xC0\xAF"},
        {"utf-8", "a\xFF"},
    };
    for (const auto& [encoding, bytes] : invalid)
        EXPECT_EQ(decoded(encoding, bytes), "<invalid>")
            << encoding << " " << testing::PrintToString(bytes);
}

TEST(NameText, ACharacterTheCodePageLacksIsRefusedNotApproximated) {
    const std::pair<const char*, std::string> invalid[] = {
        // glibc writes these as the backslash, 0x7E and the JIS forms, which
        // read back as other characters; Windows refuses them.
        {"cp932", "¥"},    {"cp932", "‾"},
        {"cp932", "—"},    {"cp932", "〜"},
        {"cp932", "한"},   {"cp932", "\xEF\xA3\xB0"}, // U+F8F0, written as 0xA0, not read back
        {"cp1252", "日"},  {"cp1251", "é"},
        {"latin1", "Ā"},   {"cp936", "😀"},
        {"utf-8", "\xC3"},
    };
    for (const auto& [encoding, text] : invalid)
        EXPECT_EQ(encoded(encoding, text), "<invalid>")
            << encoding << " " << testing::PrintToString(text);
}

TEST(NameText, TextThatDoesNotFitIsTooLongAndAnUnknownCodePageUnavailable) {
    EXPECT_EQ(decoded("cp932", "\x95\x5C", 2), "<too long>");
    EXPECT_EQ(decoded("cp932", "\x95\x5C", 3), "表");
    char text[8];
    size_t length = 0;
    EXPECT_EQ(decode_name_text(reinterpret_cast<const uint8_t*>("a"), 1, {99999, "NO-SUCH-CODE"},
                               text, sizeof text, &length),
              convert_result::unavailable);
}

TEST(NameText, NoByteDecodesToMoreTextThanTheBufferAllowsForIt) {
    for (size_t e = 0; e < NAME_ENCODING_COUNT; ++e) {
        const name_encoding& encoding = NAME_ENCODINGS[e];
        size_t longest = 0;
        for (unsigned b = 1; b <= 0xFF; ++b) {
            const uint8_t byte = uint8_t(b);
            char text[8];
            size_t length = 0;
            if (decode_name_text(&byte, 1, {encoding.code_page, encoding.iconv_name}, text,
                                 sizeof text, &length) == convert_result::converted)
                longest = std::max(longest, length);
        }
        EXPECT_LE(longest, NAME_TEXT_UNITS_PER_BYTE) << encoding.name;
    }
}

// The extractor's note on names that are not UTF-8 says a single-byte page
// reads any name: every byte a name may hold is a character of each.
TEST(NameText, ASingleBytePageReadsEveryByte) {
    for (size_t e = 0; e < NAME_ENCODING_COUNT; ++e) {
        const name_encoding& encoding = NAME_ENCODINGS[e];
        if (encoding.double_byte || encoding.code_page == 65001) continue;
        for (unsigned b = 1; b <= 0xFF; ++b) {
            const uint8_t byte = uint8_t(b);
            char text[8];
            size_t length = 0;
            EXPECT_EQ(decode_name_text(&byte, 1, {encoding.code_page, encoding.iconv_name}, text,
                                       sizeof text, &length),
                      convert_result::converted)
                << encoding.name << " " << std::hex << b;
        }
    }
}

// Every double-byte code each page reads, written back and read again, gives
// its text: the corrections' two directions are each other's inverse.
TEST(NameText, EveryDoubleByteCharacterSurvivesTheRoundTrip) {
    for (size_t e = 0; e < NAME_ENCODING_COUNT; ++e) {
        const name_encoding& encoding = NAME_ENCODINGS[e];
        if (!encoding.double_byte) continue;
        const host_code_page code_page{encoding.code_page, encoding.iconv_name};
        size_t read = 0;
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                const uint8_t pair[2] = {uint8_t(lead), uint8_t(trail)};
                char text[8];
                size_t text_length = 0;
                if (decode_name_text(pair, 2, code_page, text, sizeof text, &text_length) !=
                    convert_result::converted)
                    continue;
                ++read;
                ASSERT_LE(text_length, 2 * NAME_TEXT_UNITS_PER_BYTE);
                uint8_t bytes[4];
                size_t length = 0;
                ASSERT_EQ(
                    encode_name_text(text, text_length, code_page, bytes, sizeof bytes, &length),
                    convert_result::converted)
                    << encoding.name << " " << std::hex << lead << " " << trail;
                char again[8];
                size_t again_length = 0;
                ASSERT_EQ(
                    decode_name_text(bytes, length, code_page, again, sizeof again, &again_length),
                    convert_result::converted);
                ASSERT_EQ(std::string(again, again_length), std::string(text, text_length))
                    << encoding.name << " " << std::hex << lead << " " << trail;
            }
        // Each of these pages defines thousands of pairs; none reading is a
        // converter that is missing.
        EXPECT_GT(read, 8000u) << encoding.name;
    }
}

} // namespace
