// SPDX-License-Identifier: MIT
#include "compress/match_form.h"

#include <cassert>

// Packs the selector, length less length_add (none when the form has no length bits) and offset at
// their shifts, then emits header_size bytes lowest first.
void append_match_header(std::vector<uint8_t>& out, int form, uint32_t offset, uint32_t length) {
    assert(match_form_fits(form, offset, length));
    const match_form_layout& f = match_form_layout_of(form);
    const uint32_t length_field = f.length_bits == 0 ? 0 : length - f.length_add;
    const uint32_t header =
        f.selector_value | length_field << f.length_shift | offset << f.offset_shift;
    for (uint32_t i = 0; i < f.header_size; ++i) out.push_back(uint8_t(header >> (8 * i)));
}
