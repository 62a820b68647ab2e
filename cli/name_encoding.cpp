// SPDX-License-Identifier: MIT
#include "cli/name_encoding.h"

#include <cstdio>

// glibc's CP932, CP936, CP949 and CP950 are its renderings of Windows' code
// pages; where they still differ from Windows, the POSIX host corrects them.
const name_encoding NAME_ENCODINGS[] = {
    {"utf-8", {"utf8", nullptr}, 65001, "UTF-8", false, "Unicode"},
    {"cp932", {"shift_jis", "sjis"}, 932, "CP932", true, "Japanese (Shift-JIS)"},
    {"cp936", {"gbk", nullptr}, 936, "CP936", true, "Simplified Chinese (GBK)"},
    {"cp949", {nullptr, nullptr}, 949, "CP949", true, "Korean (Unified Hangul Code)"},
    {"cp950", {"big5", nullptr}, 950, "CP950", true, "Traditional Chinese (Big5)"},
    {"cp1250", {nullptr, nullptr}, 1250, "CP1250", false, "Central European"},
    {"cp1251", {nullptr, nullptr}, 1251, "CP1251", false, "Cyrillic"},
    {"cp1252", {nullptr, nullptr}, 1252, "CP1252", false, "Western European"},
    {"cp437", {nullptr, nullptr}, 437, "CP437", false, "DOS, United States"},
    {"cp866", {nullptr, nullptr}, 866, "CP866", false, "DOS, Cyrillic"},
    {"iso-8859-1", {nullptr, nullptr}, 28591, "ISO-8859-1", false, "Latin-1"},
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
        append("%-11s", encoding.name);
        char aliases[32] = "";
        size_t aliases_length = 0;
        for (const char* alias : encoding.aliases)
            if (alias != nullptr)
                aliases_length += static_cast<size_t>(
                    std::snprintf(aliases + aliases_length, sizeof aliases - aliases_length, "%s%s",
                                  aliases_length != 0 ? ", " : "", alias));
        append(" %-16s", aliases);
        append(" %s\n", encoding.description);
    }
    if (capacity != 0 && length >= capacity) text[capacity - 1] = '\0';
    return length;
}
