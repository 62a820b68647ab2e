#pragma once

#include <cstdint>

constexpr uint8_t BLOCK_FLAG_COMPRESSED = 1;
constexpr uint8_t BLOCK_FLAG_LONG_HEADER = 2;
constexpr uint32_t SHORT_BLOCK_HEADER_SIZE = 3;
constexpr uint32_t LONG_BLOCK_HEADER_SIZE = 9;

// No item yields more output per payload byte than a 4-byte match header
// copying 258 bytes, so a compressed block cannot decode to more than this
// many bytes per payload byte.
constexpr uint32_t MAX_BLOCK_EXPANSION = 65;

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

// An upper bound on the bytes that a stream can decode to, taken from its block
// headers alone: the blocks up to the first damaged header, each counted at
// most at what its payload could produce. Lets a caller size the output by
// what the stream holds rather than by what an archive declares.
uint64_t stream_decoded_bound(const uint8_t* packed, uint32_t packed_length);
