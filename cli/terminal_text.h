// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

// Text shown on a terminal, made unable to drive it. The rule lives here
// for both programs: the extractor's listing and the packer's messages.
// Plain char buffers, no C++ library containers, so that the extractor
// links no more than the C library for it.

// How many bytes from `p` (with `left` bytes there) make one well-formed
// UTF-8 character of two to four bytes; 0 when they make none.
inline size_t utf8_sequence_length(const unsigned char* p, size_t left) {
    const unsigned char b = p[0];
    size_t length = 0;
    // The bounds of the second byte: the tighter ones shut out overlong
    // forms, surrogates and code points past U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (left < length) return 0;
    if (p[1] < low || p[1] > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF) return 0;
    return length;
}

// Writes `text` (`length` bytes) into `shown` as a terminal may be given
// it and returns the bytes written, never more than `length`, so a buffer
// as long as the text holds it. A control character becomes '?': each byte
// below 0x20, 0x7F, each byte 0x80 to 0x9F (C1 controls to a terminal that
// reads bytes, 0x9B being CSI) and each UTF-8 C1 control C2 80 to C2 9F.
// The UTF-8 one becomes a single '?': it is one character, and the user
// reads one '?' per character the terminal shows. A byte 0x80 to 0x9F
// inside another well-formed UTF-8 character is part of that character,
// not a control, so the character passes, as do all other bytes: a name in
// a legacy code page is bytes the terminal shows in its own way.
inline size_t terminal_safe_text(const char* text, size_t length, char* shown) {
    const unsigned char* const bytes = reinterpret_cast<const unsigned char*>(text);
    size_t out = 0;
    for (size_t i = 0; i < length;) {
        const unsigned char b = bytes[i];
        if (b < 0x20 || b == 0x7F) {
            shown[out++] = '?';
            ++i;
            continue;
        }
        if (b < 0x80) {
            shown[out++] = text[i++];
            continue;
        }
        const size_t sequence = utf8_sequence_length(bytes + i, length - i);
        if (sequence == 2 && b == 0xC2 && bytes[i + 1] < 0xA0) {
            shown[out++] = '?';
            i += 2;
        } else if (sequence != 0) {
            for (size_t k = 0; k < sequence; ++k) shown[out++] = text[i++];
        } else {
            shown[out++] = b <= 0x9F ? '?' : text[i];
            ++i;
        }
    }
    return out;
}
