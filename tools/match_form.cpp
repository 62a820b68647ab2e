/*
 * Each match header is built here: the first fitting form among five is chosen, the header is
 * sized by form, and the offset, length and a low tag are packed into one word and written low
 * byte first.
 */
#include "tools/match_form.h"

#include <cassert>

#include "tools/encode_format.h"

bool match_form_fits(int form, uint32_t offset, uint32_t length) {
    if (offset < MIN_MATCH_OFFSET || offset > MAX_MATCH_OFFSET) return false;
    if (length < MIN_MATCH_LENGTH) return false;
    switch (form) {
    case 1:
        return length == 3 && offset <= 63;
    case 2:
        return length == 3 && offset <= 16383;
    case 3:
        return length <= 18 && offset <= 1023;
    case 4:
        return length <= 33;
    case 5:
        return length <= MAX_MATCH_LENGTH;
    default:
        return false;
    }
}

int shortest_match_form(uint32_t offset, uint32_t length) {
    // Header sizes never fall as the form number rises, so the first form that fits is the
    // shortest; offset 100 with length 3 fails form 1 (over 63) and takes form 2.
    for (int form = MATCH_FORM_FIRST; form <= MATCH_FORM_LAST; ++form)
        if (match_form_fits(form, offset, length)) return form;
    assert(false && "no form carries this match");
    return MATCH_FORM_LAST;
}

uint32_t match_form_size(int form) {
    // Index 0 is a filler so that the form number indexes the table directly.
    constexpr uint32_t SIZES[] = {0, 1, 2, 2, 3, 4};
    return SIZES[form];
}

void append_match_header(std::vector<uint8_t>& out, int form, uint32_t offset, uint32_t length) {
    assert(match_form_fits(form, offset, length));
    uint32_t header = 0;
    switch (form) {
    case 1:
        header = offset << 2;
        break;
    case 2:
        header = offset << 2 | 1;
        break;
    case 3:
        // Offset 1000, length 10 gives 1000<<6 | 7<<2 | 2 = 64030, which fits the two bytes of
        // form 3.
        header = offset << 6 | (length - 3) << 2 | 2;
        break;
    case 4:
        header = offset << 7 | (length - 2) << 2 | 3;
        break;
    default:
        header = offset << 15 | (length - 3) << 7 | 3;
        break;
    }
    // Only the form's byte count is written, lowest byte first.
    for (uint32_t i = 0; i < match_form_size(form); ++i) out.push_back(uint8_t(header >> (8 * i)));
}
