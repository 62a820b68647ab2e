// SPDX-License-Identifier: MIT
#include "extract/safe_name.h"

#include <cassert>
#include <cstring>

#include "cli/terminal_text.h"
#include "host/host.h"

namespace {

// The Windows device names that take no digit.
constexpr const char* DEVICE_NAMES[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};

// A character's value: a byte of a stored name as 0 to 255, a decoded
// character as its code point. The rules look only at ASCII and at the
// superscript digits, whose values are the same either way.
uint32_t value_of(char c) {
    return static_cast<unsigned char>(c);
}

uint32_t value_of(uint32_t c) {
    return c;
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

template <typename unit>
bool equals_ignoring_case(const unit* text, size_t length, const char* upper) {
    if (std::strlen(upper) != length) return false;
    for (size_t i = 0; i < length; ++i)
        if (to_upper(value_of(text[i])) != static_cast<unsigned char>(upper[i])) return false;
    return true;
}

bool is_reserved_character(uint32_t c) {
    // 0 is below 32, so strchr never meets the terminator.
    return c <= 31 || (c < 0x80 && std::strchr(":<>\"|?*", static_cast<int>(c)) != nullptr);
}

// Whether the component [begin, end) names a device on Windows. The device
// is what counts, not the extension: "nul.txt" and "Con .tar.gz" are devices
// too, Windows dropping the spaces before the dot.
template <typename unit>
bool is_device_name(const unit* begin, const unit* end) {
    const unit* stem_end = begin;
    while (stem_end != end && value_of(*stem_end) != '.') ++stem_end;
    while (stem_end != begin && value_of(stem_end[-1]) == ' ') --stem_end;
    const size_t length = static_cast<size_t>(stem_end - begin);
    for (const char* device : DEVICE_NAMES)
        if (equals_ignoring_case(begin, length, device)) return true;
    if (length != 4) return false;
    if (!equals_ignoring_case(begin, 3, "COM") && !equals_ignoring_case(begin, 3, "LPT"))
        return false;
    // The superscript digits of the Western code page count as digits here.
    const uint32_t digit = value_of(begin[3]);
    return (digit >= '0' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
}

template <typename unit>
bool is_windows_hazard(const unit* begin, const unit* end) {
    for (const unit* p = begin; p != end; ++p)
        if (is_reserved_character(value_of(*p))) return true;
    const bool dot = end - begin == 1 && value_of(*begin) == '.';
    if (end != begin && !dot && (value_of(end[-1]) == '.' || value_of(end[-1]) == ' ')) return true;
    return is_device_name(begin, end);
}

// The rules over the characters [begin, end), bytes or code points alike.
template <typename unit>
bool is_safe_run(const unit* begin, const unit* end, name_rules rules) {
    if (begin != end && is_separator(value_of(begin[0]))) return false;
    if (end - begin >= 2 && is_ascii_letter(value_of(begin[0])) && value_of(begin[1]) == ':')
        return false;
    for (const unit* component = begin;;) {
        const unit* component_end = component;
        while (component_end != end && !is_separator(value_of(*component_end))) ++component_end;
        if (component_end - component == 2 && value_of(component[0]) == '.' &&
            value_of(component[1]) == '.')
            return false;
        if (rules == name_rules::windows && is_windows_hazard(component, component_end))
            return false;
        if (component_end == end) return true;
        component = component_end + 1;
    }
}

} // namespace

bool is_safe_name(const char* name, name_rules rules) {
    return is_safe_run(name, name + std::strlen(name), rules);
}

bool is_safe_name(const char* name) {
    return is_safe_name(name, HOST_SYSTEM == host_system::windows ? name_rules::windows
                                                                  : name_rules::posix);
}

bool is_safe_characters(const uint32_t* characters, size_t count, name_rules rules) {
    return is_safe_run(characters, characters + count, rules);
}

const char* terminal_safe_name(const char* name, char shown[NAME_BUFFER_SIZE]) {
    const size_t length = std::strlen(name);
    assert(length <= NAME_CHARS_MAX);
    shown[terminal_safe_text(name, length, shown)] = '\0';
    return shown;
}
