// SPDX-License-Identifier: MIT
#include "cli/name_encoding.h"

#include <cstdio>

// glibc's CP932, CP936, CP949 and CP950 are its renderings of Windows' code
// pages; where they still differ from Windows, the POSIX host corrects them.
// No strict ISO-8859-1 stands beside cp1252: a name a Windows user calls
// Latin-1 was written in cp1252, whose 0x80 to 0x9F hold letters and signs
// where ISO-8859-1 has controls no name holds.
const name_encoding NAME_ENCODINGS[] = {
    {"utf-8", {"utf8", "65001"}, {}, 65001, "UTF-8", false, "Unicode"},
    {"cp932",
     {"932", "ms932", "windows-31j"},
     {"shift_jis", "sjis"},
     932,
     "CP932",
     true,
     "Japanese"},
    {"cp936", {"936", "gbk"}, {"gb2312"}, 936, "CP936", true, "Simplified Chinese"},
    {"cp949", {"949", "uhc", "ks_c_5601-1987"}, {"euc-kr"}, 949, "CP949", true, "Korean"},
    {"cp950", {"950"}, {"big5"}, 950, "CP950", true, "Traditional Chinese"},
    {"cp1250", {"1250", "windows-1250"}, {}, 1250, "CP1250", false, "Central European"},
    {"cp1251", {"1251", "windows-1251"}, {}, 1251, "CP1251", false, "Cyrillic"},
    {"cp1252",
     {"1252", "windows-1252"},
     {"latin1", "iso-8859-1", "iso8859-1"},
     1252,
     "CP1252",
     false,
     "Western European"},
    {"cp437", {"437", "ibm437"}, {}, 437, "CP437", false, "DOS, United States"},
    {"cp866", {"866", "ibm866"}, {}, 866, "CP866", false, "DOS, Cyrillic"},
};
const size_t NAME_ENCODING_COUNT = sizeof NAME_ENCODINGS / sizeof NAME_ENCODINGS[0];

namespace {

char to_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_ignoring_case(const char* spelling, const char* lower) {
    for (; *spelling != '\0' && *lower != '\0'; ++spelling, ++lower)
        if (to_lower(*spelling) != *lower) return false;
    return *spelling == *lower;
}

// The bytes that begin a double-byte character in Windows' tables.
bool is_lead_byte(uint32_t code_page, uint8_t b) {
    if (code_page == 932) return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    return b >= 0x81 && b <= 0xFE;
}

} // namespace

bool has_backslash_trail_byte(const uint8_t* bytes, size_t length, const name_encoding& encoding) {
    if (!encoding.double_byte) return false;
    for (size_t at = 0; at < length; ++at) {
        if (!is_lead_byte(encoding.code_page, bytes[at])) continue;
        // The next byte is the lead's trail, whatever its value: step over it.
        if (++at < length && bytes[at] == '\\') return true;
    }
    return false;
}

const name_encoding* find_name_encoding(const char* spelling) {
    for (const name_encoding& encoding : NAME_ENCODINGS) {
        if (equals_ignoring_case(spelling, encoding.name)) return &encoding;
        for (const char* alias : encoding.aliases)
            if (alias != nullptr && equals_ignoring_case(spelling, alias)) return &encoding;
        for (const char* subset : encoding.subsets)
            if (subset != nullptr && equals_ignoring_case(spelling, subset)) return &encoding;
    }
    return nullptr;
}

size_t format_name_encoding_list(char* text, size_t capacity) {
    size_t length = 0;
    // Past the end of `text`, only the length is counted.
    auto append = [&](const char* format, const char* value) {
        const size_t left = length < capacity ? capacity - length : 0;
        const int added = std::snprintf(left != 0 ? text + length : nullptr, left, format, value);
        length += static_cast<size_t>(added);
    };
    for (const name_encoding& encoding : NAME_ENCODINGS) {
        append("%-7s", encoding.name);
        append(" %-20s", encoding.description);
        const char* separator = " ";
        for (const char* alias : encoding.aliases)
            if (alias != nullptr) {
                append("%s", separator);
                append("%s", alias);
                separator = ", ";
            }
        separator = "; superset of ";
        for (const char* subset : encoding.subsets)
            if (subset != nullptr) {
                append("%s", separator);
                append("%s", subset);
                separator = ", ";
            }
        append("%s", "\n");
    }
    if (capacity != 0 && length >= capacity) text[capacity - 1] = '\0';
    return length;
}
