// SPDX-License-Identifier: MIT
// What the option parser and the renderers share: whether an option takes a
// value, and text written into a fixed buffer. Included only by
// option_parse.cpp and option_render.cpp.
#pragma once

#include <cstring>

#include "cli/option_table.h"

inline bool takes_value(const option_record& r) {
    return r.value_name != nullptr;
}

// Text written into a fixed buffer, cut where it is full.
struct text_buffer {
    char* out;
    size_t size;
    size_t used = 0;
};

inline void add(text_buffer* b, const char* text, size_t length) {
    for (size_t i = 0; i < length && b->used + 1 < b->size; ++i) b->out[b->used++] = text[i];
    if (b->size > 0) b->out[b->used] = '\0';
}

inline void add(text_buffer* b, const char* text) {
    add(b, text, std::strlen(text));
}
