// SPDX-License-Identifier: MIT
#include "tests/support/payload_items.h"

#include <algorithm>

std::vector<payload_item> literals(std::initializer_list<uint8_t> bytes) {
    std::vector<payload_item> items;
    for (uint8_t b : bytes) items.push_back(lit(b));
    return items;
}

// Fields are shifted in without masking, so an offset or length too wide for its form spills into
// neighbouring bits. The low bits then may no longer name the form.
void append_match_header(bytes& out, const payload_item& m) {
    uint32_t header = 0;
    int size = 0;
    switch (m.form) {
    case 1:
        header = m.offset << 2, size = 1;
        break;
    case 2:
        header = m.offset << 2 | 1, size = 2;
        break;
    case 3:
        // For example, offset 5 and length 4 give 5<<6 | 1<<2 | 2 = 326, written as the bytes 46
        // 01.
        header = m.offset << 6 | (m.length - 3) << 2 | 2, size = 2;
        break;
    case 4:
        header = m.offset << 7 | (m.length - 2) << 2 | 3, size = 3;
        break;
    default:
        // This case takes form 5 and any other number. Its low seven bits are 0000011 because the
        // length starts at bit 7, which is how a reader tells it from the 3-byte form.
        header = m.offset << 15 | (m.length - 3) << 7 | 3, size = 4;
        break;
    }
    // The header is written little-endian, using only its low `size` bytes.
    for (int i = 0; i < size; ++i) out.push_back(static_cast<uint8_t>(header >> (8 * i)));
}

bytes encode_payload(const std::vector<payload_item>& items) {
    bytes out;
    for (size_t first = 0; first < items.size(); first += 31) {
        const size_t last = std::min(items.size(), first + 31);
        // Bit 31 is the sentinel: as the flags shift out, the word falls to 1 once 31 are used,
        // which is when a reader loads the next word.
        uint32_t control = 0x80000000u;
        for (size_t k = first; k < last; ++k)
            if (items[k].is_match) control |= 1u << (k - first);
        put_u32(out, control);
        for (size_t k = first; k < last; ++k) {
            if (items[k].is_match)
                append_match_header(out, items[k]);
            else
                out.push_back(items[k].literal);
        }
    }
    // An empty payload still needs one control word for the reader to load.
    if (items.empty() || (items.size() % 31 == 0 && items.back().is_match))
        put_u32(out, 0x80000000u);
    return out;
}
