// SPDX-License-Identifier: MIT
// decode_stream against the plain reference decoder of tests/support/reference_decoder.h
// on arbitrary bytes. Input: the output capacity (4 bytes), then the packed
// stream, as for fuzz_decode_stream. Both must count the same bytes, give the
// same verdict and agree on every counted byte, under each rendering of the
// block decoder's hot loop that this host runs.
//
// The decoder's state is never cleared between inputs, as in the extractor:
// whatever one stream leaves in it must not reach the next. The packed bytes
// and the decoder's output end flush against an inaccessible page.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "decompress/decode_block.h"
#include "decompress/decode_stream.h"
#include "fuzz/stream_input.h"
#include "tests/support/guarded_region.h"
#include "tests/support/reference_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const guarded_region output_region(MAX_OUTPUT_CAPACITY);
    static stream_state* const state = [] {
        auto* s = static_cast<stream_state*>(std::malloc(STREAM_STATE_SIZE));
        std::memset(s, 0xA5, STREAM_STATE_SIZE);
        return s;
    }();
    static stream_state* const reference_state =
        static_cast<stream_state*>(std::malloc(STREAM_STATE_SIZE));
    // Kept for the whole run: a fresh buffer this large is mapped anew each time.
    static std::vector<uint8_t> expected(MAX_OUTPUT_CAPACITY);

    stream_input input;
    if (!take_stream_input(data, size, &input)) return 0;
    const uint32_t capacity = input.capacity;
    const uint8_t* const packed = input.packed;
    const uint32_t packed_length = input.packed_length;

    const decode_result want =
        reference_decode_stream(reference_state, expected.data(), capacity, packed, packed_length);
    uint8_t* const output = guarded_tail(output_region, capacity);
    for (const decode_variant variant : DECODE_VARIANTS) {
        if (!use_decode_variant(variant)) continue;
        if (capacity != 0) std::memset(output, 0x5A, capacity);
        const decode_result got = decode_stream(state, output, capacity, packed, packed_length);
        if (got.count != want.count || got.damaged != want.damaged) std::abort();
        if (want.count != 0 && std::memcmp(output, expected.data(), want.count) != 0) std::abort();
    }
    return 0;
}
