// SPDX-License-Identifier: MIT
#include "cli/name_text.h"

#include <cstring>

namespace {

host_code_page code_page_of(const name_encoding& encoding) {
    return {encoding.code_page, encoding.iconv_name};
}

} // namespace

// Decodes in two steps: the code page's bytes become the host's own text in `between`, where
// `count` is in host units, and only then UTF-8 is written to `text`. A failure of the first step
// is returned unchanged.
convert_result decode_name_to_utf8(const uint8_t* bytes, size_t length,
                                   const name_encoding& encoding, host_text_room between,
                                   char* text, size_t capacity, size_t* text_length) {
    size_t count = 0;
    const convert_result decoded = decode_name_text(bytes, length, code_page_of(encoding),
                                                    between.units, between.capacity, &count);
    if (decoded != convert_result::converted) return decoded;
    if (HOST_TEXT_IS_UTF8) {
        // When the host's text is UTF-8, the first step's result is already the answer and is
        // copied as is. A result longer than `capacity` gives too_long and writes nothing to
        // `text`.
        if (count > capacity) return convert_result::too_long;
        std::memcpy(text, between.units, count);
        *text_length = count;
        return convert_result::converted;
    }
    // A host whose text is wider shows and reports the name in UTF-8 too.
    return encode_name_text(between.units, count, UTF8_CODE_PAGE, reinterpret_cast<uint8_t*>(text),
                            capacity, text_length);
}

convert_result encode_name_from_utf8(const char* text, size_t length, const name_encoding& encoding,
                                     host_text_room between, uint8_t* bytes, size_t capacity,
                                     size_t* bytes_length) {
    // The other way round: the UTF-8 text is decoded into host units first, then encoded into the
    // code page's bytes at `bytes`.
    size_t count = 0;
    const convert_result decoded =
        decode_name_text(reinterpret_cast<const uint8_t*>(text), length, UTF8_CODE_PAGE,
                         between.units, between.capacity, &count);
    if (decoded != convert_result::converted) return decoded;
    return encode_name_text(between.units, count, code_page_of(encoding), bytes, capacity,
                            bytes_length);
}

size_t undecodable_name_text(const char* name, size_t length, char* text) {
    // The three UTF-8 bytes of U+FFFD.
    constexpr char REPLACEMENT_CHARACTER[UNDECODABLE_TEXT_PER_BYTE] = {'\xEF', '\xBF', '\xBD'};
    size_t out = 0;
    for (size_t i = 0; i < length; ++i) {
        // Bytes below 0x80 are copied and every other byte becomes three. For example, "a\xE9"
        // gives 'a' then EF BF BD, four bytes, so the caller's room must be 3 times `length`.
        if (static_cast<unsigned char>(name[i]) < 0x80) {
            text[out++] = name[i];
            continue;
        }
        std::memcpy(text + out, REPLACEMENT_CHARACTER, UNDECODABLE_TEXT_PER_BYTE);
        out += UNDECODABLE_TEXT_PER_BYTE;
    }
    return out;
}
