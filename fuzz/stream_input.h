// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/block_format.h"
#include "fuzz/fuzz_input.h"
#include "tests/support/guarded_region.h"

// The input of the targets that decode one stream: the output capacity (4
// bytes), then the packed stream, which is copied to end flush against an
// inaccessible page.

// Two windows' worth lets a stream cross from the window path to the direct
// path and back.
constexpr uint32_t MAX_OUTPUT_CAPACITY = 2 * STREAM_WINDOW_SIZE;
// Well above the length libFuzzer is run with.
constexpr size_t MAX_PACKED_LENGTH = 1 << 20;

struct stream_input {
    uint32_t capacity;
    const uint8_t* packed;
    uint32_t packed_length;
};

// False for an input too long to take.
inline bool take_stream_input(const uint8_t* data, size_t size, stream_input* out) {
    static const guarded_region packed_region(MAX_PACKED_LENGTH);
    fuzz_input in{data, size};
    out->capacity = take_u32(in) % (MAX_OUTPUT_CAPACITY + 1);
    if (in.size > MAX_PACKED_LENGTH) return false;
    out->packed_length = static_cast<uint32_t>(in.size);
    uint8_t* const packed = guarded_tail(packed_region, out->packed_length);
    if (out->packed_length != 0) std::memcpy(packed, in.data, out->packed_length);
    out->packed = packed;
    return true;
}
