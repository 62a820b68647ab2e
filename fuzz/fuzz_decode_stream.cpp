// SPDX-License-Identifier: MIT
// decode_stream on arbitrary bytes. Input: the output capacity (4 bytes), then
// the packed stream. The packed bytes end flush against an inaccessible page
// and so does the output buffer, so a read or write one byte too far faults.
//
// Each input is decoded twice, into a buffer and a state prefilled with
// different garbage: the outcome and the counted bytes must not change, or the
// decoder took content from bytes it never wrote.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "decompress/decode_stream.h"
#include "fuzz/stream_input.h"
#include "tests/support/guarded_region.h"

namespace {

decode_result decode_over(uint8_t garbage, stream_state* state, uint8_t* output, uint32_t capacity,
                          const uint8_t* packed, uint32_t packed_length) {
    std::memset(state, garbage, STREAM_STATE_SIZE);
    std::memset(output, garbage, capacity);
    return decode_stream(state, output, capacity, packed, packed_length);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const guarded_region output_region(MAX_OUTPUT_CAPACITY);
    static stream_state* const state = static_cast<stream_state*>(std::malloc(STREAM_STATE_SIZE));
    // Kept for the whole run: a fresh buffer this large is mapped anew each time.
    static std::vector<uint8_t> first_bytes(MAX_OUTPUT_CAPACITY);

    stream_input input;
    if (!take_stream_input(data, size, &input)) return 0;
    const uint32_t capacity = input.capacity;
    const uint8_t* const packed = input.packed;
    const uint32_t packed_length = input.packed_length;
    uint8_t* const output = guarded_tail(output_region, capacity);

    const decode_result first = decode_over(0x00, state, output, capacity, packed, packed_length);
    if (first.count > capacity) std::abort();
    if (first.count != 0) std::memcpy(first_bytes.data(), output, first.count);

    const decode_result second = decode_over(0xA5, state, output, capacity, packed, packed_length);
    if (second.count != first.count || second.damaged != first.damaged) std::abort();
    if (first.count != 0 && std::memcmp(first_bytes.data(), output, first.count) != 0) std::abort();
    return 0;
}
