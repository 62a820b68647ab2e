// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "decompress/block_header.h"
#include "decompress/decode_result.h"
#include "decompress/stream_state.h"

// Decodes one compressed stream of `packed_length` bytes at `packed` into
// `output`, which holds `output_capacity` bytes. `state`'s fill is reset first,
// so no history passes from one call to the next; the window's old bytes are
// left in place and never read.
//
// Reads only the packed bytes; writes only the output buffer and `state`. At
// the first damaged block it stops and reports {bytes of the good blocks before
// it, true}; otherwise {sum of the blocks' decoded sizes, false}.
decode_result decode_stream(stream_state* state, uint8_t* output, uint32_t output_capacity,
                            const uint8_t* packed, uint32_t packed_length);

// Where decode_sliding hands each good block's bytes, once, as they come out.
struct block_sink {
    void (*take)(void* context, const uint8_t* bytes, uint32_t count);
    void* context;
};

// The bytes decode_sliding holds at once for a stream whose largest block
// decodes to `largest_block` bytes: that block, and before it the reach of
// the longest match back.
constexpr uint64_t sliding_room(uint32_t largest_block) {
    return uint64_t{STREAM_WINDOW_SIZE} + largest_block;
}

// decode_stream's result for the same stream and output capacity, for a
// reader that looks at each block's bytes once and keeps none: they are
// decoded into `room`, of `room_size` bytes, rather than into an output of
// the stream's length. No match reaches further back than STREAM_WINDOW_SIZE
// - 1 bytes, so only a window's worth of what came before a block is kept,
// moved to the front of `room` when the block would not fit after it. Each good
// block's bytes go to `sink`. `room_size` is at least the smaller of
// `output_capacity` and sliding_room(stream_largest_block(packed,
// packed_length)).
decode_result decode_sliding(stream_state* state, uint8_t* room, uint32_t room_size,
                             uint32_t output_capacity, const uint8_t* packed,
                             uint32_t packed_length, const block_sink& sink);
