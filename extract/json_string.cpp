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
    const unsigned char* const bytes = reinterpret_cast<const unsigned char*>(text);
    size_t o = 0;
    uint32_t code_point = 0;
    out[o++] = '"';
    for (size_t i = 0; i < length;) {
        const unsigned char b = bytes[i];
        if (b == '"' || b == '\\') {
            out[o++] = '\\';
            out[o++] = char(b);
            ++i;
        } else if (b < 0x20 || b == 0x7F) {
            o += put_escape(b, out + o);
            ++i;
        } else if (b < 0x80) {
            out[o++] = char(b);
            ++i;
        } else if (const size_t sequence = read_utf8_char(bytes + i, length - i, &code_point);
                   sequence == 0) {
            o += put_escape(REPLACEMENT_CHARACTER, out + o);
            ++i;
        } else if (b == 0xC2 && bytes[i + 1] < 0xA0) {
            o += put_escape(bytes[i + 1], out + o); // U+0080 to U+009F
            i += 2;
        } else {
            for (size_t k = 0; k < sequence; ++k) out[o++] = text[i++];
        }
    }
    out[o++] = '"';
    return o;
}
