// SPDX-License-Identifier: MIT
#include "compress/match_header.h"

#include <cassert>

#include "common/u32le.h"

// Builds the header like the packing above and writes it as a full little-endian word, returning
// the end after header_size bytes, which is why the caller must leave MAX_MATCH_HEADER_SIZE bytes
// of room.
uint8_t* write_match_header(uint8_t* at, int form, uint32_t offset, uint32_t length) {
    assert(match_form_fits(form, offset, length));
    const match_form_layout& f = match_form_layout_of(form);
    const uint32_t length_field = f.length_bits == 0 ? 0 : length - f.length_add;
    const uint32_t header =
        f.selector_value | length_field << f.length_shift | offset << f.offset_shift;
    // The bytes past a shorter header are the next item's to overwrite.
    write_u32le(at, header);
    return at + f.header_size;
}

// Grows by the full room write_match_header needs, then trims back to the header's true end; a
// two-byte form leaves out.size() at at + 2.
void append_match_header(std::vector<uint8_t>& out, int form, uint32_t offset, uint32_t length) {
    const size_t at = out.size();
    out.resize(at + MAX_MATCH_HEADER_SIZE);
    out.resize(size_t(write_match_header(out.data() + at, form, offset, length) - out.data()));
}
