// SPDX-License-Identifier: MIT
// Prints how this host converts every character of every name encoding, both
// ways, in a form that does not depend on the host: one line per input, the
// input and the result in hex. The POSIX and the Windows build must print the
// same bytes, which shows that the POSIX converter gives Windows' mapping.
//
//   <code page> d <bytes> <code points or x>   a single byte, then every pair
//                                              of a double-byte code page or
//                                              of UTF-8, then UTF-8's longer
//                                              edge cases
//   <code page> e <code point> <bytes or x>    every character of the BMP
//                                              and a few beyond it
#include <cstdio>
#include <cstring>

#include "cli/name_encoding.h"
#include "host/host.h"

namespace {

constexpr size_t TEXT_MAX = 16;
// UTF-8 beyond two bytes where a decoder may be lenient: overlong forms,
// surrogates, past U+10FFFF, cut short; and the same edges well-formed.
constexpr const char* UTF8_EDGES[] = {
    "\xE0\x80\xAF",     "\xE0\xA0\x80",     "\xED\x9F\xBF",     "\xED\xA0\x80",
    "\xED\xBF\xBF",     "\xEE\x80\x80",     "\xEF\xBF\xBF",     "\xF0\x8F\xBF\xBF",
    "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80",
    "\xE2\x82",         "\xF0\x9F\x98",     "\xE2\x82\xAC\xAC",
};
// Past the BMP: the first character, an emoji, an ideograph, the last.
constexpr uint32_t BEYOND_BMP[] = {0x10000, 0x1F600, 0x20000, 0x10FFFF};

// Reads the host's text back as code points: UTF-8 or UTF-16 by the width of
// its unit. False for text that is neither, which no converter should make.
bool print_code_points(const host_char* text, size_t length) {
    for (size_t at = 0; at < length;) {
        uint32_t value = static_cast<uint32_t>(text[at]);
        size_t count = 1;
        if (sizeof(host_char) == 1) {
            value &= 0xFF;
            count = value < 0x80 ? 1 : value < 0xE0 ? 2 : value < 0xF0 ? 3 : 4;
            if (at + count > length) return false;
            if (count > 1) value &= 0x3F >> (count - 1);
            for (size_t i = 1; i < count; ++i)
                value = (value << 6) | (static_cast<uint32_t>(text[at + i]) & 0x3F);
        } else if (value >= 0xD800 && value <= 0xDBFF) {
            if (at + 1 == length) return false;
            value = 0x10000 + ((value - 0xD800) << 10) + ((text[at + 1] & 0xFFFF) - 0xDC00);
            count = 2;
        }
        std::printf(" %04X", static_cast<unsigned>(value));
        at += count;
    }
    return true;
}

size_t host_text_of(uint32_t code_point, host_char* text) {
    if (sizeof(host_char) != 1) {
        if (code_point < 0x10000) {
            text[0] = static_cast<host_char>(code_point);
            return 1;
        }
        text[0] = static_cast<host_char>(0xD800 + ((code_point - 0x10000) >> 10));
        text[1] = static_cast<host_char>(0xDC00 + ((code_point - 0x10000) & 0x3FF));
        return 2;
    }
    uint8_t bytes[4];
    const size_t count = write_utf8_char(code_point, bytes);
    for (size_t i = 0; i < count; ++i) text[i] = static_cast<host_char>(bytes[i]);
    return count;
}

void print_result(convert_result result) {
    std::printf(result == convert_result::invalid    ? " x"
                : result == convert_result::too_long ? " long"
                                                     : " unavailable");
}

bool dump_decoding(const name_encoding& encoding, const uint8_t* bytes, size_t length) {
    std::printf("%u d", static_cast<unsigned>(encoding.code_page));
    for (size_t i = 0; i < length; ++i) std::printf(i == 0 ? " %02X" : "%02X", bytes[i]);
    host_char text[TEXT_MAX];
    size_t text_length = 0;
    const convert_result result = decode_name_text(
        bytes, length, {encoding.code_page, encoding.iconv_name}, text, TEXT_MAX, &text_length);
    if (result != convert_result::converted)
        print_result(result);
    else if (!print_code_points(text, text_length))
        return false;
    std::printf("\n");
    return true;
}

void dump_encoding(const name_encoding& encoding, uint32_t code_point) {
    std::printf("%u e %04X", static_cast<unsigned>(encoding.code_page),
                static_cast<unsigned>(code_point));
    host_char text[TEXT_MAX];
    const size_t text_length = host_text_of(code_point, text);
    uint8_t bytes[TEXT_MAX];
    size_t length = 0;
    const convert_result result = encode_name_text(
        text, text_length, {encoding.code_page, encoding.iconv_name}, bytes, TEXT_MAX, &length);
    if (result != convert_result::converted) print_result(result);
    for (size_t i = 0; i < length; ++i) std::printf(i == 0 ? " %02X" : "%02X", bytes[i]);
    std::printf("\n");
}

} // namespace

int main() {
    set_standard_output_binary();
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    for (size_t e = 0; e < NAME_ENCODING_COUNT; ++e) {
        const name_encoding& encoding = NAME_ENCODINGS[e];
        // A name holds no 0 byte: it ends there.
        for (unsigned b = 1; b <= 0xFF; ++b) {
            const uint8_t byte = static_cast<uint8_t>(b);
            if (!dump_decoding(encoding, &byte, 1)) return 1;
        }
        const bool utf8 = encoding.code_page == 65001;
        if (encoding.double_byte || utf8)
            for (unsigned lead = 0x80; lead <= 0xFF; ++lead)
                for (unsigned trail = 0x01; trail <= 0xFF; ++trail) {
                    const uint8_t pair[2] = {static_cast<uint8_t>(lead),
                                             static_cast<uint8_t>(trail)};
                    if (!dump_decoding(encoding, pair, 2)) return 1;
                }
        if (utf8)
            for (const char* edge : UTF8_EDGES)
                if (!dump_decoding(encoding, reinterpret_cast<const uint8_t*>(edge),
                                   std::strlen(edge)))
                    return 1;
        for (uint32_t code_point = 1; code_point <= 0xFFFF; ++code_point)
            if (code_point < 0xD800 || code_point > 0xDFFF) dump_encoding(encoding, code_point);
        for (const uint32_t beyond : BEYOND_BMP) dump_encoding(encoding, beyond);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
