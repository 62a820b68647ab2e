// SPDX-License-Identifier: MIT
#include "decompress/block_header.h"

#include <algorithm>

#include "common/u32le.h"

bool read_block_header(const uint8_t* block, uint32_t available, block_header* header) {
    const uint8_t flags = block[0];
    header->flags = flags;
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
    return header->stored_size >= header->header_size && header->stored_size <= available;
}

uint64_t stream_decoded_bound(const uint8_t* packed, uint32_t packed_length) {
    uint64_t bound = 0;
    block_header header;
    for (uint32_t cursor = 0; cursor < packed_length; cursor += header.stored_size) {
        if (!read_block_header(packed + cursor, packed_length - cursor, &header)) break;
        const uint64_t payload = header.stored_size - header.header_size;
        const uint64_t most =
            header.flags & BLOCK_FLAG_COMPRESSED ? payload * MAX_BLOCK_EXPANSION : payload;
        bound += std::min<uint64_t>(header.decoded_size, most);
    }
    return bound;
}

uint32_t stream_largest_block(const uint8_t* packed, uint32_t packed_length) {
    uint32_t largest = 0;
    block_header header;
    for (uint32_t cursor = 0; cursor < packed_length; cursor += header.stored_size) {
        if (!read_block_header(packed + cursor, packed_length - cursor, &header)) break;
        largest = std::max(largest, header.decoded_size);
    }
    return largest;
}
