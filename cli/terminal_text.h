// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host.h"

// Text shown on a terminal, made unable to drive it. The rule lives here
// for both programs: the extractor's listing and the packer's messages.
// Plain char buffers, no C++ library containers, so that the extractor
// links no more than the C library for it.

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
        uint32_t code_point = 0;
        const size_t sequence = read_utf8_char(bytes + i, length - i, &code_point);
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
