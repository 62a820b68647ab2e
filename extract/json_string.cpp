// SPDX-License-Identifier: MIT
#include "extract/json_string.h"

#include "cli/terminal_text.h"

namespace {

size_t put_escape(unsigned code, char* out) {
    constexpr char HEX_DIGITS[] = "0123456789abcdef";
    out[0] = '\\';
    out[1] = 'u';
    for (int i = 0; i < 4; ++i) out[2 + i] = HEX_DIGITS[(code >> (12 - 4 * i)) & 0xF];
    return 6;
}

} // namespace

size_t json_string(const char* text, size_t length, char* out) {
    constexpr unsigned REPLACEMENT_CHARACTER = 0xFFFD;
    const uint8_t* const bytes = reinterpret_cast<const uint8_t*>(text);
    size_t o = 0;
    out[o++] = '"';
    for (size_t i = 0; i < length;) {
        const uint8_t b = bytes[i];
        uint32_t code_point = 0;
        // Quote and backslash take a two-byte escape, as JSON requires.
        if (b == '"' || b == '\\') {
            out[o++] = '\\';
            out[o++] = char(b);
            ++i;
        } else if (const size_t count = read_utf8_char(bytes + i, length - i, &code_point);
                   count == 0) {
            o += put_escape(REPLACEMENT_CHARACTER, out + o);
            ++i;
        } else if (is_terminal_control(code_point)) {
            o += put_escape(code_point, out + o);
            i += count;
        } else {
            // A well-formed character that is not a control is copied byte for byte.
            for (size_t k = 0; k < count; ++k) out[o++] = text[i++];
        }
    }
    out[o++] = '"';
    return o;
}
