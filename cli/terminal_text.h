// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host.h"

// Text shown on a terminal, made unable to drive it. The rule lives here
// for both programs: the extractor's listing and the packer's messages.
// Plain char buffers, no C++ library containers, so that the extractor
// links no more than the C library for it.

// Whether a terminal takes the character as a control, one that moves the
// cursor or starts a command, or that changes how the text around it reads:
// the C0 controls below 0x20, DEL, and the C1 controls 0x80 to 0x9F (0x9B
// being CSI); the bidirectional controls, which reorder what follows them
// (U+202E shows "invoice\u202Efdp.exe" as "invoiceexe.pdf"); and the line and
// paragraph separators U+2028 and U+2029, where a reader that splits lines by
// Unicode's rules cuts one line in two. A byte that is no part of a
// well-formed UTF-8 character counts as the character of its own value, as a
// terminal that reads bytes takes it. The one rule for the listing, the
// messages of both programs and the JSON text.
inline bool is_terminal_control(uint32_t code_point) {
    if (code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F)) return true;
    return code_point == 0x061C                               // Arabic letter mark
           || code_point == 0x200E || code_point == 0x200F    // left-to-right, right-to-left mark
           || (code_point >= 0x2028 && code_point <= 0x202E)  // separators, embeddings, overrides
           || (code_point >= 0x2066 && code_point <= 0x2069); // isolates
}

// Writes `text` (`length` bytes) into `shown` as a terminal may be given
// it and returns the bytes written, never more than `length`, so a buffer
// as long as the text holds it. A control character becomes '?', one in
// UTF-8 (C2 80 to C2 9F, E2 80 AE, ...) a single '?': it is one character,
// and the user reads one '?' per character the terminal shows. A byte 0x80
// to 0x9F inside another well-formed UTF-8 character is part of that
// character, not a control, so the character passes, as do all other bytes:
// a name in a legacy code page is bytes the terminal shows in its own way.
inline size_t terminal_safe_text(const char* text, size_t length, char* shown) {
    const uint8_t* const bytes = reinterpret_cast<const uint8_t*>(text);
    size_t out = 0;
    for (size_t i = 0; i < length;) {
        uint32_t code_point = 0;
        size_t count = read_utf8_char(bytes + i, length - i, &code_point);
        if (count == 0) {
            code_point = bytes[i];
            count = 1;
        }
        if (is_terminal_control(code_point)) {
            shown[out++] = '?';
            i += count;
        } else {
            for (size_t k = 0; k < count; ++k) shown[out++] = text[i++];
        }
    }
    return out;
}
