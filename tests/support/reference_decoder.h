// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "decompress/decode_result.h"
#include "decompress/stream_state.h"

// A plain rendering of doc/format.md's decoding rules, one byte at a time with
// every check spelled out and no fast path, to hold the real decoder against.
// Same interface and the same outcome as decode_stream: the output bytes it
// counts, the count and the damage flag. It clears the whole state first, as
// the document's "both are cleared at the start of each stream" says.
decode_result reference_decode_stream(stream_state* state, uint8_t* output,
                                      uint32_t output_capacity, const uint8_t* packed,
                                      uint32_t packed_length);
