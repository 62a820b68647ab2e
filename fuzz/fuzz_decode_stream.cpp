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
#include "fuzz/fuzz_input.h"
#include "fuzz/guarded_region.h"

namespace {

// Two windows' worth lets a stream cross from the window path to the direct
// path and back.
constexpr uint32_t MAX_OUTPUT_CAPACITY = 2 * STREAM_WINDOW_SIZE;
// Well above the length libFuzzer is run with.
constexpr size_t MAX_PACKED_LENGTH = 1 << 20;

decode_result decode_over(uint8_t garbage, stream_state* state, uint8_t* output, uint32_t capacity,
                          const uint8_t* packed, uint32_t packed_length) {
    std::memset(state, garbage, STREAM_STATE_SIZE);
    std::memset(output, garbage, capacity);
    return decode_stream(state, output, capacity, packed, packed_length);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const guarded_region packed_region = make_guarded_region(MAX_PACKED_LENGTH);
    static const guarded_region output_region = make_guarded_region(MAX_OUTPUT_CAPACITY);
    static stream_state* const state = static_cast<stream_state*>(std::malloc(STREAM_STATE_SIZE));
    // Kept for the whole run: a fresh buffer this large is mapped anew each time.
    static std::vector<uint8_t> first_bytes(MAX_OUTPUT_CAPACITY);

    fuzz_input in{data, size};
    const uint32_t capacity = take_u32(in) % (MAX_OUTPUT_CAPACITY + 1);
    if (in.size > MAX_PACKED_LENGTH) return 0;
    const uint32_t packed_length = static_cast<uint32_t>(in.size);
    uint8_t* const packed = guarded_tail(packed_region, packed_length);
    if (packed_length != 0) std::memcpy(packed, in.data, packed_length);
    uint8_t* const output = guarded_tail(output_region, capacity);

    const decode_result first = decode_over(0x00, state, output, capacity, packed, packed_length);
    if (first.count > capacity) std::abort();
    if (first.count != 0) std::memcpy(first_bytes.data(), output, first.count);

    const decode_result second = decode_over(0xA5, state, output, capacity, packed, packed_length);
    if (second.count != first.count || second.damaged != first.damaged) std::abort();
    if (first.count != 0 && std::memcmp(first_bytes.data(), output, first.count) != 0) std::abort();
    return 0;
}
