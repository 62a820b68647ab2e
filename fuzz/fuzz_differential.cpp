// SPDX-License-Identifier: MIT
// decode_stream against the plain reference decoder of tests/support/reference_decoder.h
// on arbitrary bytes. Input: the output capacity (4 bytes), then the packed
// stream, as for fuzz_decode_stream. Both must count the same bytes, give the
// same verdict and agree on every counted byte, under each rendering of the
// block decoder's hot loop that this host runs; so must decode_sliding,
// through the least room the stream allows, with the bytes it hands over.
//
// The decoder's state is never cleared between inputs, as in the extractor:
// whatever one stream leaves in it must not reach the next. The packed bytes
// and the decoder's output end flush against an inaccessible page.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "decompress/decode_block.h"
#include "decompress/decode_stream.h"
#include "fuzz/stream_input.h"
#include "tests/support/guarded_region.h"
#include "tests/support/reference_decoder.h"

namespace {

// The bytes decode_sliding hands over, checked as they come against the
// reference's output.
struct handed_over {
    const uint8_t* expected;
    uint32_t capacity;
    uint32_t count = 0;
    bool differs = false;
};

void check_block(void* context, const uint8_t* bytes, uint32_t count) {
    handed_over& h = *static_cast<handed_over*>(context);
    if (count > h.capacity - h.count || std::memcmp(bytes, h.expected + h.count, count) != 0)
        h.differs = true;
    else
        h.count += count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const guarded_region output_region(MAX_OUTPUT_CAPACITY);
    static const guarded_region room_region(MAX_OUTPUT_CAPACITY);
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

        const uint32_t room_size = static_cast<uint32_t>(std::min<uint64_t>(
            capacity, sliding_room(stream_largest_block(packed, packed_length))));
        uint8_t* const room = guarded_tail(room_region, room_size);
        if (room_size != 0) std::memset(room, 0x3C, room_size);
        handed_over handed{expected.data(), capacity};
        const decode_result slid = decode_sliding(state, room, room_size, capacity, packed,
                                                  packed_length, block_sink{check_block, &handed});
        if (slid.count != want.count || slid.damaged != want.damaged || handed.differs ||
            handed.count != want.count)
            std::abort();
    }
    return 0;
}
