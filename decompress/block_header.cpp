// SPDX-License-Identifier: MIT
#include "decompress/block_header.h"

#include <algorithm>

#include "common/u32le.h"

bool read_block_header(const uint8_t* block, uint32_t available, block_header* header) {
    const uint8_t flags = block[0];
    header->flags = flags;
    // The long form holds both sizes as little-endian 32-bit fields; the short form holds one byte
    // each, so at most 255.
    if (flags & BLOCK_FLAG_LONG_HEADER) {
        header->header_size = LONG_BLOCK_HEADER_SIZE;
        if (available < LONG_BLOCK_HEADER_SIZE) return false;
        header->stored_size = read_u32le(block + LONG_STORED_SIZE_OFFSET);
        header->decoded_size = read_u32le(block + LONG_DECODED_SIZE_OFFSET);
    } else {
        header->header_size = SHORT_BLOCK_HEADER_SIZE;
        if (available < SHORT_BLOCK_HEADER_SIZE) return false;
        header->stored_size = block[1];
        header->decoded_size = block[2];
    }
    // A stored size below the header size would make the payload length negative for the callers.
    return header->stored_size >= header->header_size && header->stored_size <= available;
}

stream_extent read_stream_extent(const uint8_t* packed, uint32_t packed_length) {
    stream_extent extent{0, 0};
    block_header header;
    // Stops at the first damaged header, so no block after it counts.
    for (uint32_t cursor = 0; cursor < packed_length; cursor += header.stored_size) {
        if (!read_block_header(packed + cursor, packed_length - cursor, &header)) break;
        // 64-bit, so the product with MAX_BLOCK_EXPANSION cannot overflow.
        const uint64_t payload = header.stored_size - header.header_size;
        const uint64_t most =
            header.flags & BLOCK_FLAG_COMPRESSED ? payload * MAX_BLOCK_EXPANSION : payload;
        // A block is counted at the smaller of its claim and what its payload could give. For
        // example, an uncompressed block that claims 1000 bytes with a 10-byte payload adds only
        // 10.
        extent.decoded_bound += std::min<uint64_t>(header.decoded_size, most);
        // Uses the claimed size, not the bound.
        extent.largest_block = std::max(extent.largest_block, header.decoded_size);
    }
    return extent;
}
