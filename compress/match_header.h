// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

#include "common/block_format.h"

// The encoder's side of match headers: which form carries a match, and its
// header bytes. Forms are numbered 1 to 5; a higher number never has a
// shorter header.
constexpr int MATCH_FORM_FIRST = 1;
constexpr int MATCH_FORM_LAST = int(MATCH_FORM_COUNT);

// Whether `form` can carry this offset and length.
constexpr bool match_form_fits(int form, uint32_t offset, uint32_t length) {
    return form >= MATCH_FORM_FIRST && form <= MATCH_FORM_LAST && offset >= MIN_MATCH_OFFSET &&
           offset <= match_form_max_offset(form) && length >= match_form_min_length(form) &&
           length <= match_form_max_length(form);
}

// The form with the shortest header that carries this offset and length; 0
// when none does.
constexpr int shortest_match_form(uint32_t offset, uint32_t length) {
    for (int form = MATCH_FORM_FIRST; form <= MATCH_FORM_LAST; ++form)
        if (match_form_fits(form, offset, length)) return form;
    return 0;
}

// Header bytes of a match in `form`: 1, 2, 2, 3 or 4.
constexpr uint32_t match_form_size(int form) {
    return match_form_layout_of(form).header_size;
}

// Header bytes of the shortest form for this match; the parser's price.
constexpr uint32_t match_header_size(uint32_t offset, uint32_t length) {
    return match_form_size(shortest_match_form(offset, length));
}

// Writes the header of a match in `form`, which must fit it, at `at`, with
// MAX_MATCH_HEADER_SIZE bytes of room there; returns the end of the header.
uint8_t* write_match_header(uint8_t* at, int form, uint32_t offset, uint32_t length);

// Appends the header of a match in `form`, which must fit it.
void append_match_header(std::vector<uint8_t>& out, int form, uint32_t offset, uint32_t length);
