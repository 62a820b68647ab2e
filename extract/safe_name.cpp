// SPDX-License-Identifier: MIT
#include "extract/safe_name.h"

#include <cassert>
#include <cstring>

#include "common/terminal_text.h"
#include "host/host.h"

namespace {

// The Windows device names that take no digit.
constexpr const char* DEVICE_NAMES[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char to_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equals_ignoring_case(const char* text, size_t length, const char* upper) {
    if (std::strlen(upper) != length) return false;
    for (size_t i = 0; i < length; ++i)
        if (to_upper(text[i]) != upper[i]) return false;
    return true;
}

bool is_reserved_character(char c) {
    assert(c != '\0'); // strchr would find the terminator
    const unsigned char b = static_cast<unsigned char>(c);
    return b <= 31 || std::strchr(":<>\"|?*", c) != nullptr;
}

// Whether the component [begin, end) names a device on Windows. The device
// is what counts, not the extension: "nul.txt" and "Con .tar.gz" are devices
// too, Windows dropping the spaces before the dot.
bool is_device_name(const char* begin, const char* end) {
    const char* stem_end = begin;
    while (stem_end != end && *stem_end != '.') ++stem_end;
    while (stem_end != begin && stem_end[-1] == ' ') --stem_end;
    const size_t length = static_cast<size_t>(stem_end - begin);
    for (const char* device : DEVICE_NAMES)
        if (equals_ignoring_case(begin, length, device)) return true;
    if (length != 4) return false;
    if (!equals_ignoring_case(begin, 3, "COM") && !equals_ignoring_case(begin, 3, "LPT"))
        return false;
    // The superscript digits of the Western code page count as digits here.
    const unsigned char digit = static_cast<unsigned char>(begin[3]);
    return (digit >= '0' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
}

bool is_windows_hazard(const char* begin, const char* end) {
    for (const char* p = begin; p != end; ++p)
        if (is_reserved_character(*p)) return true;
    const bool dot = end - begin == 1 && *begin == '.';
    if (end != begin && !dot && (end[-1] == '.' || end[-1] == ' ')) return true;
    return is_device_name(begin, end);
}

} // namespace

bool is_safe_name(const char* name, name_rules rules) {
    if (is_separator(name[0])) return false;
    if (is_ascii_letter(name[0]) && name[1] == ':') return false;
    for (const char* component = name;;) {
        const char* end = component;
        while (*end != '\0' && !is_separator(*end)) ++end;
        if (end - component == 2 && component[0] == '.' && component[1] == '.') return false;
        if (rules == name_rules::windows && is_windows_hazard(component, end)) return false;
        if (*end == '\0') return true;
        component = end + 1;
    }
}

bool is_safe_name(const char* name) {
    return is_safe_name(name, HOST_SYSTEM == host_system::windows ? name_rules::windows
                                                                  : name_rules::posix);
}

const char* terminal_safe_name(const char* name, char shown[NAME_BUFFER_SIZE]) {
    const size_t length = std::strlen(name);
    assert(length <= NAME_CHARS_MAX);
    shown[terminal_safe_text(name, length, shown)] = '\0';
    return shown;
}
