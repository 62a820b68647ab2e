// SPDX-License-Identifier: MIT
#include "cli/console_text.h"

#include <cstdio>

void write_shown_text(standard_stream stream, const char* text, size_t length,
                      bool utf8_for_console) {
    std::FILE* const file = stream == standard_stream::output ? stdout : stderr;
    if (utf8_for_console) {
        // What the C library still holds goes out first, so the lines keep
        // their order.
        std::fflush(file);
        if (write_console_text(stream, text, length)) return;
    }
    std::fwrite(text, 1, length, file);
}
