// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "tests/archive_bytes.h"

// A hand encoder for block payloads, independent of the packer's, so that the
// decoder is checked against the format rather than against its twin.
struct payload_item {
    bool is_match;
    uint8_t literal;
    int form;
    uint32_t offset;
    uint32_t length;
};

inline payload_item lit(uint8_t byte) {
    return {false, byte, 0, 0, 0};
}
inline payload_item match(int form, uint32_t offset, uint32_t length) {
    return {true, 0, form, offset, length};
}

inline void append_match_header(std::vector<uint8_t>& out, const payload_item& m) {
    uint32_t header = 0;
    int bytes = 0;
    switch (m.form) {
    case 1:
        header = m.offset << 2, bytes = 1;
        break;
    case 2:
        header = m.offset << 2 | 1, bytes = 2;
        break;
    case 3:
        header = m.offset << 6 | (m.length - 3) << 2 | 2, bytes = 2;
        break;
    case 4:
        header = m.offset << 7 | (m.length - 2) << 2 | 3, bytes = 3;
        break;
    default:
        header = m.offset << 15 | (m.length - 3) << 7 | 3, bytes = 4;
        break;
    }
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(header >> (8 * i)));
}

// Lays the items out under control words of 31 flags each. The flag after a
// final match must read 0: the unused bits of its word give that, except when
// the match is the 31st item, which needs one more control word.
inline std::vector<uint8_t> encode_payload(const std::vector<payload_item>& items) {
    std::vector<uint8_t> out;
    for (size_t first = 0; first < items.size(); first += 31) {
        const size_t last = std::min(items.size(), first + 31);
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
    if (items.empty() || (items.size() % 31 == 0 && items.back().is_match))
        put_u32(out, 0x80000000u);
    return out;
}

inline std::vector<payload_item> literals(std::initializer_list<uint8_t> bytes) {
    std::vector<payload_item> items;
    for (uint8_t b : bytes) items.push_back(lit(b));
    return items;
}
