// SPDX-License-Identifier: MIT
#include "extract/name_components.h"

#include <cassert>

#include "host/host.h"

namespace {

// The text's characters, each with the offset of its first unit.
struct characters {
    size_t count;
    uint32_t code_points[NAME_CHARS_MAX];
    // One slot more than the characters: offsets[count] holds the text's full length, so the last
    // character, like any other, has an end offset.
    size_t offsets[NAME_CHARS_MAX + 1];
};

// The units of one character at the start of `text`, its code point in
// `code_point`; 0 for text that is not well-formed there.
size_t read_character(const char* text, size_t length, uint32_t* code_point) {
    return read_utf8_char(reinterpret_cast<const uint8_t*>(text), length, code_point);
}

// Reads one character from its first two units (the second is 0 when only one is left). A lone low
// surrogate, or a high one with no low one after it, gives 0. For example, 0xD83D then 0xDE00
// gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, two units.
size_t read_utf16_character(uint32_t first, uint32_t second, size_t length, uint32_t* code_point) {
    if (first >= 0xDC00 && first <= 0xDFFF) return 0;
    if (first < 0xD800 || first > 0xDBFF) {
        *code_point = first;
        return 1;
    }
    if (length < 2 || second < 0xDC00 || second > 0xDFFF) return 0;
    *code_point = 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
    return 2;
}

size_t read_character(const char16_t* text, size_t length, uint32_t* code_point) {
    return read_utf16_character(text[0], length > 1 ? text[1] : 0, length, code_point);
}

// A 16-bit wchar_t is read as UTF-16. A wider one holds a whole code point per unit, refused above
// 0x10FFFF or in the surrogate range.
size_t read_character(const wchar_t* text, size_t length, uint32_t* code_point) {
    if constexpr (sizeof(wchar_t) == 2)
        return read_utf16_character(static_cast<uint16_t>(text[0]),
                                    length > 1 ? static_cast<uint16_t>(text[1]) : 0, length,
                                    code_point);
    const uint32_t value = static_cast<uint32_t>(text[0]);
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *code_point = value;
    return 1;
}

// Fills `read` with each character's code point and first offset, in units. The limit is checked
// before each read, so exactly NAME_CHARS_MAX characters pass, and empty text gives count 0 with
// offsets[0] = 0.
template <typename unit>
bool read_characters(const unit* text, size_t length, characters* read) {
    read->count = 0;
    size_t at = 0;
    while (at < length) {
        if (read->count == NAME_CHARS_MAX) return false;
        uint32_t code_point = 0;
        const size_t count = read_character(text + at, length - at, &code_point);
        if (count == 0) return false;
        read->offsets[read->count] = at;
        read->code_points[read->count++] = code_point;
        at += count;
    }
    read->offsets[read->count] = at;
    return true;
}

// The rules on the characters split at both separators, as is_safe_name
// judges bytes.
bool is_safe_text(const characters& text, name_rules rules) {
    return is_safe_characters(text.code_points, text.count, rules);
}

// The whole name is judged before anything is split, so `components` is only touched for a safe
// name. Offsets and lengths are in units, taken from the character offsets. Each separator closes
// a component and the end closes the last: "a\b\" gives "a", "b" and an empty one, and empty text
// gives one empty component.
template <typename unit>
bool split_text(const unit* text, size_t length, name_rules rules, name_components* components) {
    characters read;
    if (!read_characters(text, length, &read) || !is_safe_text(read, rules)) return false;
    components->count = 0;
    size_t start = 0;
    for (size_t i = 0; i <= read.count; ++i) {
        const bool ends = i == read.count || read.code_points[i] == '\\' ||
                          (rules == name_rules::windows && read.code_points[i] == '/');
        if (!ends) continue;
        // Holds because there are at most count + 1 components, and count is at most
        // NAME_CHARS_MAX.
        assert(components->count < NAME_COMPONENTS_MAX);
        const size_t offset = read.offsets[start];
        components->parts[components->count++] = {offset, read.offsets[i] - offset};
        start = i + 1;
    }
    return true;
}

} // namespace

// Each overload instantiates split_text for its unit type, so all three share one reading, safety
// check and split.
bool split_name_text(const char* text, size_t length, name_rules rules,
                     name_components* components) {
    return split_text(text, length, rules, components);
}

bool split_name_text(const char16_t* text, size_t length, name_rules rules,
                     name_components* components) {
    return split_text(text, length, rules, components);
}

bool split_name_text(const wchar_t* text, size_t length, name_rules rules,
                     name_components* components) {
    return split_text(text, length, rules, components);
}
