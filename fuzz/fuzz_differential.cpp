// SPDX-License-Identifier: MIT
// decode_stream against the plain reference decoder of tests/reference_decoder.h
// on arbitrary bytes. Input: the output capacity (4 bytes), then the packed
// stream, as for fuzz_decode_stream. Both must count the same bytes, give the
// same verdict and agree on every counted byte.
//
// The decoder's state is never cleared between inputs, as in the extractor:
// whatever one stream leaves in it must not reach the next. The packed bytes
// and the decoder's output end flush against an inaccessible page.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "decompress/decode_stream.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/guarded_region.h"
#include "tests/reference_decoder.h"

namespace {

// Two windows' worth lets a stream cross from the window path to the direct
// path and back.
constexpr uint32_t MAX_OUTPUT_CAPACITY = 2 * STREAM_WINDOW_SIZE;
// Well above the length libFuzzer is run with.
constexpr size_t MAX_PACKED_LENGTH = 1 << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const guarded_region packed_region = make_guarded_region(MAX_PACKED_LENGTH);
    static const guarded_region output_region = make_guarded_region(MAX_OUTPUT_CAPACITY);
    static stream_state* const state = [] {
        auto* s = static_cast<stream_state*>(std::malloc(STREAM_STATE_SIZE));
        std::memset(s, 0xA5, STREAM_STATE_SIZE);
        return s;
    }();
    static stream_state* const reference_state =
        static_cast<stream_state*>(std::malloc(STREAM_STATE_SIZE));
    // Kept for the whole run: a fresh buffer this large is mapped anew each time.
    static std::vector<uint8_t> expected(MAX_OUTPUT_CAPACITY);

    fuzz_input in{data, size};
    const uint32_t capacity = take_u32(in) % (MAX_OUTPUT_CAPACITY + 1);
    if (in.size > MAX_PACKED_LENGTH) return 0;
    const uint32_t packed_length = static_cast<uint32_t>(in.size);
    uint8_t* const packed = guarded_tail(packed_region, packed_length);
    if (packed_length != 0) std::memcpy(packed, in.data, packed_length);

    const decode_result want =
        reference_decode_stream(reference_state, expected.data(), capacity, packed, packed_length);
    uint8_t* const output = guarded_tail(output_region, capacity);
    if (capacity != 0) std::memset(output, 0x5A, capacity);
    const decode_result got = decode_stream(state, output, capacity, packed, packed_length);
    if (got.count != want.count || got.damaged != want.damaged) std::abort();
    if (want.count != 0 && std::memcmp(output, expected.data(), want.count) != 0) std::abort();
    return 0;
}
