// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

// The most bytes json_string writes for `length` bytes of text: the quotes,
// and six for a byte written as \uXXXX.
constexpr size_t json_string_size_max(size_t length) {
    return 2 + 6 * length;
}

// Writes `text` (`length` bytes, any values) as a JSON string, quotes
// included, into `out` and returns the bytes written. Every byte of well-formed
// UTF-8 stays the character it is; each byte that is not part of one becomes
// U+FFFD. Every character a terminal takes as a control (is_terminal_control:
// below 0x20, 0x7F, the C1 controls U+0080 to U+009F, the bidirectional
// controls, U+2028 and U+2029) is escaped, so the line cannot drive a
// terminal either, and a reader that splits lines by Unicode's rules, as
// Python's str.splitlines() does, still reads one record a line.
size_t json_string(const char* text, size_t length, char* out);
