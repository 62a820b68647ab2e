// SPDX-License-Identifier: MIT
#include <cerrno>
#include <cstring>
#include <iconv.h>

#include "host/host.h"

namespace {

// Every code page of the set holds a character in at most two bytes.
constexpr size_t CODE_PAGE_CHAR_MAX = 2;
// One character of a code page is at most 4 bytes of UTF-8; room for two
// catches a converter that makes more than one of it.
constexpr size_t CONVERTED_CHAR_MAX = 8;

// UTF-8 is checked here, not by iconv, so that its rules are Windows' exactly.
convert_result copy_utf8(const uint8_t* bytes, size_t length, uint8_t* out, size_t capacity,
                         size_t* out_length) {
    for (size_t at = 0; at < length;) {
        uint32_t code_point = 0;
        const size_t count = read_utf8_char(bytes + at, length - at, &code_point);
        if (count == 0) return convert_result::invalid;
        at += count;
    }
    if (length > capacity) return convert_result::too_long;
    std::memcpy(out, bytes, length);
    *out_length = length;
    return convert_result::converted;
}

// Where glibc's converters differ from Windows' tables, Windows wins: the
// names were written there. Each difference was found by converting every
// byte, every double-byte pair and every character of the BMP on both hosts
// (tests/tools/name_encoding_dump), and the windows stage of the test command
// checks that the two still agree.

// A character whose bytes Windows' table sets differently from glibc's.
struct character_fix {
    uint32_t code_page;
    uint32_t code_point;
    uint8_t length;
    uint8_t bytes[CODE_PAGE_CHAR_MAX];
    // False where glibc already decodes the bytes to the character and only
    // its choice of bytes for the character differs.
    bool decodes;
};

constexpr character_fix CHARACTER_FIXES[] = {
    // Windows passes the bytes its single-byte tables leave undefined through
    // as the C1 controls of the same value; glibc rejects them.
    {1250, 0x81, 1, {0x81}, true},
    {1250, 0x83, 1, {0x83}, true},
    {1250, 0x88, 1, {0x88}, true},
    {1250, 0x90, 1, {0x90}, true},
    {1250, 0x98, 1, {0x98}, true},
    {1251, 0x98, 1, {0x98}, true},
    {1252, 0x81, 1, {0x81}, true},
    {1252, 0x8D, 1, {0x8D}, true},
    {1252, 0x8F, 1, {0x8F}, true},
    {1252, 0x90, 1, {0x90}, true},
    {1252, 0x9D, 1, {0x9D}, true},
    // So do cp932 and cp949 with 0x80, which is no lead byte in either.
    {932, 0x80, 1, {0x80}, true},
    {949, 0x80, 1, {0x80}, true},
    // cp950 holds these box-drawing characters twice, in Big5's row A2 and in
    // the ETEN extension at F9; Windows writes the F9 form, glibc the A2 one.
    // Both read back as the character.
    {950, 0x2550, 2, {0xF9, 0xF9}, false},
    {950, 0x255E, 2, {0xF9, 0xE9}, false},
    {950, 0x2561, 2, {0xF9, 0xEB}, false},
    {950, 0x256A, 2, {0xF9, 0xEA}, false},
};

// A rectangle of double-byte codes, leads by trails, that Windows maps in
// order (lead by lead, each lead's trails in turn) onto consecutive code
// points of the Private Use Area, and glibc not at all. The trail bytes a code
// page never uses (see trail_is_used) are left out of the count.
struct private_use_block {
    uint32_t code_page;
    uint8_t lead_first;
    uint8_t lead_last;
    uint8_t trail_first;
    uint8_t trail_last;
    uint32_t first_code_point;
};

constexpr private_use_block PRIVATE_USE_BLOCKS[] = {
    // cp936: GBK's user-defined areas, AAA1-AFFE, F8A1-FEFE and A140-A7A0, in
    // that order from U+E000; after them, from U+E766, the codes GBK leaves
    // unassigned in rows A2 to A9, D7FA-D7FE and FE50-FEA0, in byte order.
    {936, 0xAA, 0xAF, 0xA1, 0xFE, 0xE000},
    {936, 0xF8, 0xFD, 0xA1, 0xFE, 0xE234},
    {936, 0xFE, 0xFE, 0xA1, 0xFE, 0xE468},
    {936, 0xA1, 0xA2, 0x40, 0xA0, 0xE4C6},
    {936, 0xA3, 0xA4, 0x40, 0xA0, 0xE586},
    {936, 0xA5, 0xA5, 0x40, 0xA0, 0xE646},
    {936, 0xA6, 0xA6, 0x40, 0xA0, 0xE6A6},
    {936, 0xA7, 0xA7, 0x40, 0xA0, 0xE706},
    {936, 0xA2, 0xA2, 0xAB, 0xB0, 0xE766},
    {936, 0xA2, 0xA2, 0xE3, 0xE4, 0xE76C},
    {936, 0xA2, 0xA2, 0xEF, 0xF0, 0xE76E},
    {936, 0xA2, 0xA2, 0xFD, 0xFE, 0xE770},
    {936, 0xA4, 0xA4, 0xF4, 0xFE, 0xE772},
    {936, 0xA5, 0xA5, 0xF7, 0xFE, 0xE77D},
    {936, 0xA6, 0xA6, 0xB9, 0xC0, 0xE785},
    {936, 0xA6, 0xA6, 0xD9, 0xDF, 0xE78D},
    {936, 0xA6, 0xA6, 0xEC, 0xED, 0xE794},
    {936, 0xA6, 0xA6, 0xF3, 0xF3, 0xE796},
    {936, 0xA6, 0xA6, 0xF6, 0xFE, 0xE797},
    {936, 0xA7, 0xA7, 0xC2, 0xD0, 0xE7A0},
    {936, 0xA7, 0xA7, 0xF2, 0xFE, 0xE7AF},
    {936, 0xA8, 0xA8, 0x96, 0xA0, 0xE7BC},
    {936, 0xA8, 0xA8, 0xBC, 0xBC, 0xE7C7},
    {936, 0xA8, 0xA8, 0xBF, 0xBF, 0xE7C8},
    {936, 0xA8, 0xA8, 0xC1, 0xC4, 0xE7C9},
    {936, 0xA8, 0xA8, 0xEA, 0xFE, 0xE7CD},
    {936, 0xA9, 0xA9, 0x58, 0x58, 0xE7E2},
    {936, 0xA9, 0xA9, 0x5B, 0x5B, 0xE7E3},
    {936, 0xA9, 0xA9, 0x5D, 0x5F, 0xE7E4},
    {936, 0xA9, 0xA9, 0x89, 0x95, 0xE7E7},
    {936, 0xA9, 0xA9, 0x97, 0xA3, 0xE7F4},
    {936, 0xA9, 0xA9, 0xF0, 0xFE, 0xE801},
    {936, 0xD7, 0xD7, 0xFA, 0xFE, 0xE810},
    {936, 0xFE, 0xFE, 0x50, 0xA0, 0xE815},
    // cp949: the user-defined rows C9 and FE of KS X 1001.
    {949, 0xC9, 0xC9, 0xA1, 0xFE, 0xE000},
    {949, 0xFE, 0xFE, 0xA1, 0xFE, 0xE05E},
    // cp950: Big5's user-defined areas, FA40-FEFE, then 8E40-A0FE, then
    // 8140-8DFE.
    {950, 0xFA, 0xFE, 0x40, 0xFE, 0xE000},
    {950, 0x8E, 0xA0, 0x40, 0xFE, 0xE311},
    {950, 0x81, 0x8D, 0x40, 0xFE, 0xEEB8},
};

// GBK's trail bytes skip 0x7F, Big5's 0x7F to 0xA0.
bool trail_is_used(uint32_t code_page, uint8_t trail) {
    if (code_page == 936) return trail != 0x7F;
    if (code_page == 950) return trail < 0x7F || trail > 0xA0;
    return true;
}

uint32_t used_trails(uint32_t code_page, uint8_t first, uint8_t last) {
    uint32_t count = 0;
    for (unsigned trail = first; trail <= last; ++trail)
        count += trail_is_used(code_page, static_cast<uint8_t>(trail)) ? 1 : 0;
    return count;
}

bool find_private_use(uint32_t code_page, uint8_t lead, uint8_t trail, uint32_t* code_point) {
    if (!trail_is_used(code_page, trail)) return false;
    for (const private_use_block& block : PRIVATE_USE_BLOCKS) {
        if (block.code_page != code_page || lead < block.lead_first || lead > block.lead_last ||
            trail < block.trail_first || trail > block.trail_last)
            continue;
        const uint32_t row = used_trails(code_page, block.trail_first, block.trail_last);
        *code_point = block.first_code_point + uint32_t(lead - block.lead_first) * row +
                      used_trails(code_page, block.trail_first, trail) - 1;
        return true;
    }
    return false;
}

bool find_private_use_bytes(uint32_t code_page, uint32_t code_point, uint8_t* bytes) {
    for (const private_use_block& block : PRIVATE_USE_BLOCKS) {
        if (block.code_page != code_page || code_point < block.first_code_point) continue;
        const uint32_t row = used_trails(code_page, block.trail_first, block.trail_last);
        const uint32_t index = code_point - block.first_code_point;
        if (index >= row * uint32_t(block.lead_last - block.lead_first + 1)) continue;
        uint32_t left = index % row;
        unsigned trail = block.trail_first;
        for (;; ++trail) {
            if (!trail_is_used(code_page, static_cast<uint8_t>(trail))) continue;
            if (left == 0) break;
            --left;
        }
        bytes[0] = static_cast<uint8_t>(block.lead_first + index / row);
        bytes[1] = static_cast<uint8_t>(trail);
        return true;
    }
    return false;
}

// Converts exactly the `length` bytes at `in` as one character; false when
// iconv takes them as anything else (invalid, incomplete, or not all used),
// with errno saying which.
bool convert_one(iconv_t converter, const uint8_t* in, size_t length, uint8_t* out,
                 size_t* out_length) {
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char* in_at = const_cast<char*>(reinterpret_cast<const char*>(in));
    size_t in_left = length;
    char* out_at = reinterpret_cast<char*>(out);
    size_t out_left = CONVERTED_CHAR_MAX;
    if (iconv(converter, &in_at, &in_left, &out_at, &out_left) == static_cast<size_t>(-1))
        return false;
    if (in_left != 0) {
        errno = EILSEQ;
        return false;
    }
    *out_length = CONVERTED_CHAR_MAX - out_left;
    return true;
}

// The converters are closed by hand rather than by a destructor: the
// extractor links no C++ library, and a destructor on an unwinding path
// would bring in its personality routine.
bool opened(iconv_t converter) {
    return converter != reinterpret_cast<iconv_t>(-1);
}

// Decodes the character at the start of `bytes` into UTF-8 at `out`: the
// bytes it took in `used`. False for an invalid or incomplete one.
bool decode_character(iconv_t to_utf8, uint32_t code_page, const uint8_t* bytes, size_t length,
                      uint8_t* out, size_t* out_length, size_t* used) {
    uint32_t code_point = 0;
    if (length >= 2 && find_private_use(code_page, bytes[0], bytes[1], &code_point)) {
        *out_length = write_utf8_char(code_point, out);
        *used = 2;
        return true;
    }
    for (const character_fix& fix : CHARACTER_FIXES)
        if (fix.code_page == code_page && fix.decodes && fix.length <= length &&
            std::memcmp(fix.bytes, bytes, fix.length) == 0) {
            *out_length = write_utf8_char(fix.code_point, out);
            *used = fix.length;
            return true;
        }
    // The shortest sequence iconv takes whole is the character: its length
    // comes from the converter itself.
    for (size_t count = 1;; ++count) {
        if (convert_one(to_utf8, bytes, count, out, out_length)) {
            *used = count;
            return true;
        }
        if (errno != EINVAL || count == CODE_PAGE_CHAR_MAX || count == length) return false;
    }
}

// The bytes of one character in the code page: false for one it does not hold.
bool encode_character(iconv_t from_utf8, uint32_t code_page, const uint8_t* utf8,
                      size_t utf8_length, uint32_t code_point, uint8_t* out, size_t* out_length) {
    for (const character_fix& fix : CHARACTER_FIXES)
        if (fix.code_page == code_page && fix.code_point == code_point) {
            std::memcpy(out, fix.bytes, fix.length);
            *out_length = fix.length;
            return true;
        }
    if (find_private_use_bytes(code_page, code_point, out)) {
        *out_length = 2;
        return true;
    }
    return convert_one(from_utf8, utf8, utf8_length, out, out_length);
}

convert_result decode_with(iconv_t to_utf8, const uint8_t* bytes, size_t length, uint32_t code_page,
                           uint8_t* out, size_t capacity, size_t* text_length) {
    size_t written = 0;
    for (size_t at = 0; at < length;) {
        uint8_t one[CONVERTED_CHAR_MAX];
        size_t one_length = 0;
        size_t used = 0;
        if (!decode_character(to_utf8, code_page, bytes + at, length - at, one, &one_length, &used))
            return convert_result::invalid;
        if (capacity - written < one_length) return convert_result::too_long;
        std::memcpy(out + written, one, one_length);
        written += one_length;
        at += used;
    }
    *text_length = written;
    return convert_result::converted;
}

convert_result encode_with(iconv_t from_utf8, iconv_t to_utf8, const uint8_t* in, size_t length,
                           uint32_t code_page, uint8_t* bytes, size_t capacity,
                           size_t* bytes_length) {
    size_t written = 0;
    for (size_t at = 0; at < length;) {
        uint32_t code_point = 0;
        const size_t count = read_utf8_char(in + at, length - at, &code_point);
        if (count == 0) return convert_result::invalid;
        uint8_t one[CONVERTED_CHAR_MAX];
        size_t one_length = 0;
        if (!encode_character(from_utf8, code_page, in + at, count, code_point, one, &one_length))
            return convert_result::invalid;
        // Bytes that read back as another character would store another
        // name: glibc's cp932 writes U+00A5 as 0x5C, which reads back as the
        // backslash. Windows refuses such a character, and so does this.
        uint8_t back[CONVERTED_CHAR_MAX];
        size_t back_length = 0;
        size_t used = 0;
        if (!decode_character(to_utf8, code_page, one, one_length, back, &back_length, &used) ||
            used != one_length || back_length != count || std::memcmp(back, in + at, count) != 0)
            return convert_result::invalid;
        if (capacity - written < one_length) return convert_result::too_long;
        std::memcpy(bytes + written, one, one_length);
        written += one_length;
        at += count;
    }
    *bytes_length = written;
    return convert_result::converted;
}

} // namespace

convert_result decode_name_text(const uint8_t* bytes, size_t length, host_code_page code_page,
                                host_char* text, size_t capacity, size_t* text_length) {
    *text_length = 0;
    uint8_t* out = reinterpret_cast<uint8_t*>(text);
    if (code_page.number == UTF8_CODE_PAGE.number)
        return copy_utf8(bytes, length, out, capacity, text_length);
    const iconv_t to_utf8 = iconv_open("UTF-8", code_page.iconv_name);
    if (!opened(to_utf8)) return convert_result::unavailable;
    const convert_result result =
        decode_with(to_utf8, bytes, length, code_page.number, out, capacity, text_length);
    iconv_close(to_utf8);
    return result;
}

convert_result encode_name_text(const host_char* text, size_t length, host_code_page code_page,
                                uint8_t* bytes, size_t capacity, size_t* bytes_length) {
    *bytes_length = 0;
    const uint8_t* in = reinterpret_cast<const uint8_t*>(text);
    if (code_page.number == UTF8_CODE_PAGE.number)
        return copy_utf8(in, length, bytes, capacity, bytes_length);
    const iconv_t from_utf8 = iconv_open(code_page.iconv_name, "UTF-8");
    const iconv_t to_utf8 = iconv_open("UTF-8", code_page.iconv_name);
    convert_result result = convert_result::unavailable;
    if (opened(from_utf8) && opened(to_utf8))
        result = encode_with(from_utf8, to_utf8, in, length, code_page.number, bytes, capacity,
                             bytes_length);
    if (opened(from_utf8)) iconv_close(from_utf8);
    if (opened(to_utf8)) iconv_close(to_utf8);
    return result;
}
