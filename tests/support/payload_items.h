// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "tests/support/bytes.h"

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

std::vector<payload_item> literals(std::initializer_list<uint8_t> bytes);

// Appends the match header of `m` in its form, whatever its fields hold.
void append_match_header(bytes& out, const payload_item& m);

// Lays the items out under control words of 31 flags each. The flag after a
// final match must read 0: the unused bits of its word give that, except when
// the match is the 31st item, which needs one more control word.
bytes encode_payload(const std::vector<payload_item>& items);
