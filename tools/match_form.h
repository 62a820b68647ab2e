#pragma once

#include <cstdint>
#include <vector>

// The five ways a match header can carry an offset and a length. Forms are
// numbered 1 to 5; a higher number never has a shorter header.
constexpr int MATCH_FORM_FIRST = 1;
constexpr int MATCH_FORM_LAST = 5;

// Whether `form` can carry this offset and length.
bool match_form_fits(int form, uint32_t offset, uint32_t length);

// The form with the shortest header that carries this offset and length.
int shortest_match_form(uint32_t offset, uint32_t length);

// Header bytes of a match in `form`: 1, 2, 2, 3 or 4.
uint32_t match_form_size(int form);

// Header bytes of the shortest form for this match; the parser's price.
inline uint32_t match_header_size(uint32_t offset, uint32_t length) {
    if (length == 3) return offset <= 63 ? 1 : offset <= 16383 ? 2 : 3;
    if (length <= 18 && offset <= 1023) return 2;
    return length <= 33 ? 3 : 4;
}

// Appends the header of a match in `form`, which must fit it.
void append_match_header(std::vector<uint8_t>& out, int form, uint32_t offset, uint32_t length);
