// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "common/block_format.h"

struct block_header {
    uint8_t flags;
    uint32_t header_size;
    uint32_t stored_size;
    uint32_t decoded_size;
};

// Reads the header of the block at `block`, which has `available` packed
// bytes from its first on. False when the header itself is damaged: cut
// short, or a stored size that does not cover the header (0 among them, which
// would never move on) or that reaches past the packed bytes.
bool read_block_header(const uint8_t* block, uint32_t available, block_header* header);

// What a stream's block headers alone tell of it, over the blocks up to the
// first damaged header, in one pass over them.
struct stream_extent {
    // An upper bound on the bytes the stream can decode to, each block counted
    // at most at what its payload could produce. Lets a caller size the output
    // by what the stream holds rather than by what an archive declares.
    uint64_t decoded_bound;
    // The most bytes one block claims to decode to: what decode_sliding has
    // to hold at once.
    uint32_t largest_block;
};
stream_extent read_stream_extent(const uint8_t* packed, uint32_t packed_length);

inline uint64_t stream_decoded_bound(const uint8_t* packed, uint32_t packed_length) {
    return read_stream_extent(packed, packed_length).decoded_bound;
}
inline uint32_t stream_largest_block(const uint8_t* packed, uint32_t packed_length) {
    return read_stream_extent(packed, packed_length).largest_block;
}
