#pragma once

#include <cstdint>

// The encoder keeps its own copy of the format's numbers so that it builds
// without the decoder; the tests check that both sides agree.

constexpr uint32_t WINDOW_SIZE = 131072;
constexpr uint32_t MAX_MATCH_OFFSET = WINDOW_SIZE - 1;

// A match move loads 4 bytes that start `offset` back and steps by 3, so
// shorter offsets would read bytes the match has not produced yet.
constexpr uint32_t MIN_MATCH_OFFSET = 3;
constexpr uint32_t MIN_MATCH_LENGTH = 3;
constexpr uint32_t MAX_MATCH_LENGTH = 258;

// The decoder starts its byte-by-byte tail at the first literal that it meets
// with this many bytes of the block left or fewer. A match after such a
// literal would be read as literal bytes, so no match may follow a literal
// that lies in this last stretch of a block.
constexpr uint32_t TAIL_LENGTH_MAX = 11;

constexpr uint32_t ITEMS_PER_CONTROL_WORD = 31;
constexpr uint32_t CONTROL_WORD_SIZE = 4;
constexpr uint32_t CONTROL_SENTINEL_BIT = 0x80000000u;

constexpr uint8_t BLOCK_COMPRESSED = 1;
constexpr uint8_t BLOCK_LONG_HEADER = 2;
constexpr uint8_t BLOCK_FLAGS_UNUSED = 0xFC;
constexpr uint32_t SHORT_HEADER_SIZE = 3;
constexpr uint32_t LONG_HEADER_SIZE = 9;
constexpr uint32_t SHORT_HEADER_MAX = 255;
