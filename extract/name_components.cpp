// SPDX-License-Identifier: MIT
#include "extract/name_components.h"

#include <cassert>

namespace {

// The Windows device names that take no digit.
constexpr const char* DEVICE_NAMES[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};

// The text's characters, each with the offset of its first unit.
struct characters {
    size_t count;
    uint32_t code_points[NAME_CHARS_MAX];
    size_t offsets[NAME_CHARS_MAX + 1];
};

// The units of one character at the start of `text`, its code point in
// `code_point`; 0 for text that is not well-formed there.
size_t read_character(const char* text, size_t length, uint32_t* code_point) {
    const uint32_t lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) {
        *code_point = lead;
        return 1;
    }
    const size_t count = lead >= 0xC2 && lead <= 0xDF   ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
    if (count == 0 || count > length) return 0;
    uint32_t value = lead & (0x7Fu >> count);
    for (size_t i = 1; i < count; ++i) {
        const uint32_t next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) return 0;
        value = (value << 6) | (next & 0x3F);
    }
    constexpr uint32_t SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < SMALLEST[count] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *code_point = value;
    return count;
}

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

bool is_separator(uint32_t c) {
    return c == '/' || c == '\\';
}

bool is_ascii_letter(uint32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

uint32_t to_upper(uint32_t c) {
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

bool equals_ignoring_case(const uint32_t* text, size_t length, const char* upper) {
    size_t i = 0;
    for (; i < length && upper[i] != '\0'; ++i)
        if (to_upper(text[i]) != static_cast<unsigned char>(upper[i])) return false;
    return i == length && upper[i] == '\0';
}

bool is_reserved_character(uint32_t c) {
    if (c <= 31) return true;
    for (const char* r = ":<>\"|?*"; *r != '\0'; ++r)
        if (c == static_cast<unsigned char>(*r)) return true;
    return false;
}

// Whether the component [begin, end) names a device on Windows, whatever its
// extension, as "nul.txt" and "Con .tar.gz" do.
bool is_device_name(const uint32_t* begin, const uint32_t* end) {
    const uint32_t* stem_end = begin;
    while (stem_end != end && *stem_end != '.') ++stem_end;
    while (stem_end != begin && stem_end[-1] == ' ') --stem_end;
    const size_t length = static_cast<size_t>(stem_end - begin);
    for (const char* device : DEVICE_NAMES)
        if (equals_ignoring_case(begin, length, device)) return true;
    if (length != 4) return false;
    if (!equals_ignoring_case(begin, 3, "COM") && !equals_ignoring_case(begin, 3, "LPT"))
        return false;
    const uint32_t digit = begin[3];
    return (digit >= '0' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
}

bool is_windows_hazard(const uint32_t* begin, const uint32_t* end) {
    for (const uint32_t* c = begin; c != end; ++c)
        if (is_reserved_character(*c)) return true;
    const bool dot = end - begin == 1 && *begin == '.';
    if (end != begin && !dot && (end[-1] == '.' || end[-1] == ' ')) return true;
    return is_device_name(begin, end);
}

// The rules on the characters split at both separators, as is_safe_name
// judges bytes.
bool is_safe_text(const characters& text, name_rules rules) {
    const uint32_t* c = text.code_points;
    const uint32_t* const end = c + text.count;
    if (c != end && is_separator(c[0])) return false;
    if (end - c >= 2 && is_ascii_letter(c[0]) && c[1] == ':') return false;
    for (const uint32_t* component = c;;) {
        const uint32_t* component_end = component;
        while (component_end != end && !is_separator(*component_end)) ++component_end;
        if (component_end - component == 2 && component[0] == '.' && component[1] == '.')
            return false;
        if (rules == name_rules::windows && is_windows_hazard(component, component_end))
            return false;
        if (component_end == end) return true;
        component = component_end + 1;
    }
}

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
        assert(components->count < NAME_COMPONENTS_MAX);
        const size_t offset = read.offsets[start];
        components->parts[components->count++] = {offset, read.offsets[i] - offset};
        start = i + 1;
    }
    return true;
}

} // namespace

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
