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

// Told, after each block, how many bytes of the output are final: a reader
// that passes the content on (to a pipe) can start on them while the rest is
// decoded, since later blocks only read them.
struct decode_progress {
    void (*on_blocks)(void* context, const uint8_t* output, uint32_t produced);
    void* context;
};

// The same, telling `progress` (when not null) after each good block.
decode_result decode_stream(stream_state* state, uint8_t* output, uint32_t output_capacity,
                            const uint8_t* packed, uint32_t packed_length,
                            const decode_progress* progress);
