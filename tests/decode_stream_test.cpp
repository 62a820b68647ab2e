// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "decompress/decode_stream.h"
#include "tests/support/block_bytes.h"
#include "tests/support/guarded_region.h"

namespace {

bytes pattern(size_t n, uint32_t seed) {
    bytes out(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : out) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return out;
}

// The packed bytes sit flush against a guard page, and so do the output buffer
// and the state, so a stray read or store faults.
struct stream_run {
    std::unique_ptr<guarded_region> state_storage;
    std::unique_ptr<guarded_region> output;
    decode_result result;
    stream_state* state() const { return reinterpret_cast<stream_state*>(state_storage->start); }
    bytes produced() const { return bytes(output->start, output->start + result.count); }
};

stream_run run_stream(const bytes& packed, uint32_t capacity) {
    stream_run run;
    run.state_storage = std::make_unique<guarded_region>(STREAM_STATE_SIZE);
    std::memset(run.state_storage->start, 0xAB, STREAM_STATE_SIZE);
    run.output = std::make_unique<guarded_region>(capacity);
    std::memset(run.output->start, 0xCD, capacity);
    const guarded_region in(packed.size());
    run.result = decode_stream(run.state(), run.output->start, capacity, place_at_tail(in, packed),
                               static_cast<uint32_t>(packed.size()));
    return run;
}

TEST(DecodeStream, StoredShortBlocksTakeTheWindowPath) {
    const bytes a = pattern(7, 1), b = pattern(7, 2);
    const stream_run run = run_stream(
        cat({short_block(0, cat({a, {0, 0, 0}}), 7), short_block(0, cat({b, {9, 9, 9}}), 7)}), 14);
    ASSERT_FALSE(run.result.damaged);
    EXPECT_EQ(run.produced(), cat({a, b}));
    EXPECT_EQ(run.state()->fill, 14u);
    EXPECT_EQ(bytes(run.state()->window, run.state()->window + 14), cat({a, b}));
}

TEST(DecodeStream, BlockThatDoesNotFitGoesDirectAndResetsTheWindow) {
    const uint32_t A = 100000, B = 40000;
    const bytes a = pattern(A, 3), b = pattern(B, 4), c = pattern(10, 5);
    const bytes start = cat({stored_block(a), stored_block(b), short_block(0, c, 10)});
    const stream_run run = run_stream(start, A + B + 10);
    ASSERT_FALSE(run.result.damaged);
    EXPECT_EQ(run.produced(), cat({a, b, c}));
    const stream_state* s = run.state();
    EXPECT_EQ(s->fill, 10u);
    EXPECT_EQ(bytes(s->window, s->window + 10), c);

    // The reset starts the history over at c: a block after it may copy all
    // of c, and not one byte before it.
    const stream_run reaches_c =
        run_stream(cat({start, compressed_block({match(5, 10, 10)}, 10)}), A + B + 20);
    ASSERT_FALSE(reaches_c.result.damaged);
    EXPECT_EQ(reaches_c.produced(), cat({a, b, c, c}));
    const stream_run reaches_past_c =
        run_stream(cat({start, compressed_block({match(5, 11, 10)}, 10)}), A + B + 20);
    EXPECT_TRUE(reaches_past_c.result.damaged);
    EXPECT_EQ(reaches_past_c.result.count, A + B + 10);
}

TEST(DecodeStream, FitTestAtTheWindowsEdge) {
    struct edge {
        std::vector<uint32_t> sizes;
        uint32_t final_fill;
    };
    const edge edges[] = {
        {{STREAM_WINDOW_SIZE}, STREAM_WINDOW_SIZE},
        {{STREAM_WINDOW_SIZE + 1}, 0},
        {{STREAM_WINDOW_SIZE - 72, 72}, STREAM_WINDOW_SIZE},
        {{STREAM_WINDOW_SIZE - 72, 72, 1}, 0},
        {{STREAM_WINDOW_SIZE - 72, 72, 1, 5}, 5},
        {{0}, 0},
        {{3, 0}, 3},
    };
    for (const edge& e : edges) {
        bytes packed, expected;
        uint32_t seed = 10;
        for (uint32_t n : e.sizes) {
            const bytes content = pattern(n, seed++);
            packed = cat({packed, stored_block(content)});
            expected = cat({expected, content});
        }
        const stream_run run = run_stream(packed, static_cast<uint32_t>(expected.size()));
        SCOPED_TRACE(testing::PrintToString(e.sizes));
        ASSERT_FALSE(run.result.damaged);
        EXPECT_EQ(run.produced(), expected);
        EXPECT_EQ(run.state()->fill, e.final_fill);
        if (e.final_fill == 5) {
            EXPECT_EQ(bytes(run.state()->window, run.state()->window + 5),
                      bytes(expected.end() - 5, expected.end()));
        }
    }
}

TEST(DecodeStream, MatchesReachEarlierBlocksThroughTheirPath) {
    // Window path: a match copies the stored block before it out of the window.
    {
        const bytes first = pattern(16, 6);
        const stream_run run =
            run_stream(cat({stored_block(first), compressed_block({match(5, 16, 16)}, 16)}), 32);
        ASSERT_FALSE(run.result.damaged);
        EXPECT_EQ(run.produced(), cat({first, first}));
    }
    // Direct path: a block that does not fit reads the earlier output; the next
    // window-path block starts the window over and may refer to itself only.
    const uint32_t W = STREAM_WINDOW_SIZE - 50;
    const bytes first = pattern(W, 7);
    std::vector<payload_item> direct_items = {match(5, W, 50), match(5, 200, 58)};
    bytes expected = cat({first, bytes(first.begin(), first.begin() + 50)});
    for (int i = 0; i < 58; ++i) expected.push_back(expected[expected.size() - 200]);
    std::vector<payload_item> own_items = literals({1, 2, 3, 4});
    own_items.push_back(match(4, 4, 33));
    for (int i = 0; i < 4; ++i) expected.push_back(static_cast<uint8_t>(i + 1));
    for (int i = 0; i < 33; ++i) expected.push_back(expected[expected.size() - 4]);
    const bytes packed = cat({stored_block(first), compressed_block(direct_items, 108),
                              compressed_block(own_items, 37)});
    const stream_run run = run_stream(packed, static_cast<uint32_t>(expected.size()));
    ASSERT_FALSE(run.result.damaged);
    EXPECT_EQ(run.produced(), expected);
    EXPECT_EQ(run.state()->fill, 37u);

    // After the reset the window holds no history: a reference before index 0 is damage.
    std::vector<payload_item> reaching = {match(4, 5, 33)};
    const bytes bad = cat(
        {stored_block(first), compressed_block(direct_items, 108), compressed_block(reaching, 33)});
    const stream_run bad_run = run_stream(bad, static_cast<uint32_t>(W + 108 + 33));
    EXPECT_TRUE(bad_run.result.damaged);
    EXPECT_EQ(bad_run.result.count, W + 108);
}

TEST(DecodeStream, FlagBitsAboveTheFirstTwoAreIgnored) {
    const bytes content = pattern(20, 8);
    const bytes payload = encode_payload(literals({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
    for (uint8_t junk : {0x00, 0xFC, 0x54}) {
        SCOPED_TRACE(int{junk});
        const bytes packed = cat({short_block(junk, content, 20), long_block(junk | 1, payload, 13),
                                  short_block(junk | 1, payload, 13)});
        const stream_run run = run_stream(packed, 46);
        ASSERT_FALSE(run.result.damaged);
        const bytes thirteen = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
        EXPECT_EQ(run.produced(), cat({content, thirteen, thirteen}));
    }
}

TEST(DecodeStream, EmptyAndShortStreams) {
    // No packed bytes: nothing read, nothing written, the fill reset all the same.
    const stream_run empty = run_stream({}, 8);
    EXPECT_EQ(empty.result.count, 0u);
    EXPECT_FALSE(empty.result.damaged);
    EXPECT_EQ(bytes(empty.output->start, empty.output->start + 8), bytes(8, 0xCD));
    EXPECT_EQ(empty.state()->fill, 0u);

    // Fewer decoded bytes than the buffer holds: the smaller count, the rest untouched.
    const bytes content = pattern(5, 9);
    const stream_run partial = run_stream(short_block(0, content, 5), 12);
    EXPECT_FALSE(partial.result.damaged);
    EXPECT_EQ(partial.produced(), content);
    EXPECT_EQ(bytes(partial.output->start + 5, partial.output->start + 12), bytes(7, 0xCD));
}

TEST(DecodeStream, BlockFillingTheWindowAndEndingWithAMatchStaysInside) {
    std::vector<payload_item> items =
        literals({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21});
    items.push_back(match(4, 7, 19));
    bytes expected;
    for (int i = 1; i <= 21; ++i) expected.push_back(static_cast<uint8_t>(i));
    for (int i = 0; i < 19; ++i) expected.push_back(expected[expected.size() - 7]);
    const bytes first = pattern(STREAM_WINDOW_SIZE - 40, 11);
    const stream_run run =
        run_stream(cat({stored_block(first), compressed_block(items, 40)}), STREAM_WINDOW_SIZE);
    ASSERT_FALSE(run.result.damaged);
    EXPECT_EQ(run.produced(), cat({first, expected}));
    EXPECT_EQ(run.state()->fill, STREAM_WINDOW_SIZE);

    // After a stored block that leaves less than 40 bytes of the window, the
    // same block goes the direct path, straight into an output buffer that
    // ends with it: no spare room at all for the final match's moves.
    const bytes before = pattern(STREAM_WINDOW_SIZE - 20, 13);
    ASSERT_FALSE(takes_window_path(static_cast<uint32_t>(before.size()), 40));
    const uint32_t capacity = static_cast<uint32_t>(before.size()) + 40;
    const stream_run direct =
        run_stream(cat({stored_block(before), compressed_block(items, 40)}), capacity);
    ASSERT_FALSE(direct.result.damaged);
    EXPECT_EQ(direct.produced(), cat({before, expected}));
    EXPECT_EQ(direct.state()->fill, 0u) << "the block did not take the direct path";
}

TEST(DecodeStream, DamageStopsAtTheBlockAndKeepsTheGoodOnes) {
    const bytes good = short_block(0, pattern(6, 12), 6);
    const struct {
        std::string name;
        bytes packed;
        uint32_t capacity;
        uint32_t good_count;
    } cases[] = {
        {"stored_size_0", {0x00, 0x00, 0x00}, 16, 0},
        {"stored_size_0_after_good", cat({good, {0x00, 0x00, 0x00}}), 16, 6},
        {"stored_size_below_header", cat({good, {0x00, 0x02, 0x00, 0x00}}), 16, 6},
        {"long_stored_size_below_header", cat({good, {0x02, 8, 0, 0, 0, 0, 0, 0, 0}}), 16, 6},
        // A long header's stored_size of 3 to 8 covers a short header, not its
        // own 9 bytes. Taken, it would place the payload past the block's end,
        // copy a byte from there and count it, and read the next block from
        // inside this header.
        {"long_stored_size_3", cat({good, {0x02, 3, 0, 0, 0, 1, 0, 0, 0}, good}), 16, 6},
        {"long_stored_size_8", cat({good, {0x02, 8, 0, 0, 0, 1, 0, 0, 0}, good}), 16, 6},
        {"header_cut_short", cat({good, {0x02, 9, 0, 0}}), 16, 6},
        {"short_header_cut_short", cat({good, {0x00, 3}}), 16, 6},
        {"block_past_packed_bytes", cat({good, {0x00, 9, 2, 1, 2}}), 16, 6},
        {"decoded_past_capacity", cat({good, good, good}), 16, 12},
        // Good packed bytes follow, so a decoder that copied the 4 bytes anyway
        // would read no further than the stream and report no damage.
        {"stored_block_shorter_than_decoded", cat({good, {0x00, 5, 4, 1, 2}, good}), 16, 6},
        {"damaged_payload", cat({good, short_block(1, {0x01, 0, 0, 0x80, 1 << 2}, 3)}), 16, 6},
        // A final form-2 header that lost its second byte, in a block too short
        // for the fast loop. Completed by the look-ahead's zero, the header
        // would read offset 3, length 3: a good match.
        {"match_header_cut_short",
         {0x00, 0x06, 0x03, 0x61, 0x62, 0x63, 0x01, 0x08, 0x03, 0x01, 0x00, 0x00, 0x80, 0x0D},
         16,
         3},
        {"huge_decoded_size", cat({good, long_block(0, {1, 2}, 0xFFFFFFFFu)}), 16, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const stream_run run = run_stream(c.packed, c.capacity);
        EXPECT_TRUE(run.result.damaged);
        EXPECT_EQ(run.result.count, c.good_count);
    }
}

} // namespace

namespace {

TEST(StreamDecodedBound, CountsWhatTheBlocksCanHoldNotWhatTheyClaim) {
    const bytes payload = encode_payload({lit(1), lit(2), lit(3), match(5, 3, 258)});
    const uint32_t most = static_cast<uint32_t>(payload.size()) * MAX_BLOCK_EXPANSION;
    const struct {
        std::string name;
        bytes packed;
        uint64_t bound;
    } cases[] = {
        {"empty", {}, 0},
        {"stored_blocks", cat({stored_block(pattern(5, 1)), short_block(0, pattern(9, 2), 7)}), 12},
        {"stored_block_claiming_more_than_it_holds", long_block(0, pattern(4, 3), 1000), 4},
        {"compressed_as_claimed", compressed_block({lit(1), lit(2), lit(3), match(5, 3, 258)}, 261),
         261},
        {"compressed_claiming_4_GiB", long_block(1, payload, 0xFFFFFFFFu), most},
        {"stops_at_a_stored_size_of_0",
         cat({stored_block(pattern(5, 4)), bytes{0, 0, 0}, stored_block(pattern(5, 5))}), 5},
        {"stops_at_a_block_past_the_end", cat({stored_block(pattern(5, 6)), bytes{0, 200, 100}}),
         5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stream_decoded_bound(c.packed.data(), static_cast<uint32_t>(c.packed.size())),
                  c.bound);
    }
    // The bound never falls below what the stream really decodes to.
    const bytes packed = compressed_block({lit(1), lit(2), lit(3), match(5, 3, 258)}, 261);
    const stream_run run = run_stream(packed, 261);
    EXPECT_FALSE(run.result.damaged);
    EXPECT_LE(run.result.count,
              stream_decoded_bound(packed.data(), static_cast<uint32_t>(packed.size())));
}

} // namespace

namespace {

void append_bytes(void* context, const uint8_t* bytes_out, uint32_t count) {
    bytes& taken = *static_cast<bytes*>(context);
    taken.insert(taken.end(), bytes_out, bytes_out + count);
}

// The block after the room's bytes move up starts with matches that reach as
// far back as any can: a room that kept less than that reach before it would
// call them damage. The differential tests hold decode_sliding against the reference on
// every kind of stream; this one is built to land on the edge.
TEST(DecodeSliding, KeepsTheLongestMatchsReachWhenTheBlocksMoveUp) {
    const uint32_t FIRST = 200000, SECOND = 100000, MATCHES = 130;
    std::vector<payload_item> reaching;
    for (uint32_t i = 0; i < MATCHES; ++i) reaching.push_back(match(5, MAX_MATCH_OFFSET, 258));
    const bytes packed = cat({stored_block(pattern(FIRST, 13)), stored_block(pattern(SECOND, 14)),
                              compressed_block(reaching, MATCHES * 258)});
    const uint32_t length = static_cast<uint32_t>(packed.size());
    const uint32_t capacity = FIRST + SECOND + MATCHES * 258;
    const stream_run whole = run_stream(packed, capacity);
    ASSERT_FALSE(whole.result.damaged);
    ASSERT_EQ(whole.result.count, capacity);

    const uint32_t room_size =
        static_cast<uint32_t>(sliding_room(stream_largest_block(packed.data(), length)));
    ASSERT_EQ(room_size, STREAM_WINDOW_SIZE + FIRST);
    ASSERT_LT(room_size, capacity) << "the blocks would never move up";
    const guarded_region room(room_size);
    const guarded_region in(packed.size());
    const std::unique_ptr<guarded_region> state =
        std::make_unique<guarded_region>(STREAM_STATE_SIZE);
    bytes taken;
    const decode_result slid = decode_sliding(
        reinterpret_cast<stream_state*>(state->start), room.start, room_size, capacity,
        place_at_tail(in, packed), length, block_sink{append_bytes, &taken});
    EXPECT_FALSE(slid.damaged);
    EXPECT_EQ(slid.count, capacity);
    EXPECT_TRUE(taken == whole.produced()) << "sliding: output differs";
}

} // namespace
