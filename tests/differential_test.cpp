// SPDX-License-Identifier: MIT
// decode_stream held against the plain reference decoder of
// tests/reference_decoder.h: on hand-built streams, on well-formed random
// streams from the tests' hand encoder and from the packer's encoder, and on
// all of those with bytes changed, cut short or decoded into too small a
// buffer. Both must count the same bytes, give the same verdict and agree on
// every counted byte; so must decode_sliding, through the least room it may
// be given, with the bytes it hands over. Every case runs under each
// rendering of the block decoder's hot loop that this host runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "compress/encode_stream.h"
#include "decompress/decode_block.h"
#include "decompress/decode_stream.h"
#include "tests/support/block_bytes.h"
#include "tests/support/doc_example.h"
#include "tests/support/guarded_region.h"
#include "tests/support/reference_decoder.h"
#include "tests/support/run_program.h"

static const char* decode_variant_text(decode_variant variant) {
    switch (variant) {
    case decode_variant::portable:
        return "portable";
    case decode_variant::ssse3:
        return "ssse3";
    }
    return "unknown";
}

// How GoogleTest shows a parameter, in the test list too: by name, not bytes.
static void PrintTo(decode_variant variant, std::ostream* out) {
    *out << decode_variant_text(variant);
}

namespace {

struct outcome {
    decode_result result;
    bytes produced;
};

// Packed bytes and output both flush against guard pages. `state` is used as
// it stands: whatever an earlier stream left in it must not matter.
outcome decode_with(decode_result (*decode)(stream_state*, uint8_t*, uint32_t, const uint8_t*,
                                            uint32_t),
                    stream_state* state, const bytes& packed, uint32_t capacity, uint8_t garbage) {
    const guarded_region in(packed.size());
    const uint8_t* const stream = place_at_tail(in, packed);
    const guarded_region out(capacity);
    std::memset(out.start, garbage, capacity);
    const decode_result r =
        decode(state, out.start, capacity, stream, static_cast<uint32_t>(packed.size()));
    EXPECT_LE(r.count, capacity);
    return {r, bytes(out.start, out.start + std::min(r.count, capacity))};
}

void append_bytes(void* context, const uint8_t* bytes_out, uint32_t count) {
    bytes& taken = *static_cast<bytes*>(context);
    taken.insert(taken.end(), bytes_out, bytes_out + count);
}

// decode_sliding's outcome, its produced bytes being those it handed over.
// The room is the least the stream allows, flush against a guard page.
outcome slide_with(stream_state* state, const bytes& packed, uint32_t capacity, uint8_t garbage) {
    const guarded_region in(packed.size());
    const uint8_t* const stream = place_at_tail(in, packed);
    const uint32_t length = static_cast<uint32_t>(packed.size());
    const uint32_t room_size = static_cast<uint32_t>(
        std::min<uint64_t>(capacity, sliding_room(stream_largest_block(stream, length))));
    const guarded_region room(room_size);
    std::memset(room.start, garbage, room_size);
    outcome got;
    got.result = decode_sliding(state, room.start, room_size, capacity, stream, length,
                                block_sink{append_bytes, &got.produced});
    EXPECT_EQ(got.produced.size(), got.result.count) << "handed over other than what it counts";
    return got;
}

struct state_deleter {
    void operator()(stream_state* s) const { std::free(s); }
};
using state_ptr = std::unique_ptr<stream_state, state_deleter>;

state_ptr new_state(uint8_t garbage) {
    state_ptr s(static_cast<stream_state*>(std::malloc(STREAM_STATE_SIZE)));
    std::memset(s.get(), garbage, STREAM_STATE_SIZE);
    return s;
}

// The decoder's state carries whatever the last stream it decoded left, as it
// does in the extractor; the reference starts from a cleared one. The decoder
// runs the rendering of its hot loop that the test is instantiated for.
class Differential : public testing::TestWithParam<decode_variant> {
  protected:
    void SetUp() override {
        if (!use_decode_variant(GetParam())) GTEST_SKIP() << "this host does not run it";
    }
    void TearDown() override { use_decode_variant(variant_before); }

    const decode_variant variant_before = current_decode_variant();
    state_ptr decoder_state = new_state(0xAB);
    state_ptr reference_state = new_state(0x5C);

    // Returns the reference's outcome, for callers that want to look further.
    outcome expect_same(const bytes& packed, uint32_t capacity) {
        const outcome want =
            decode_with(reference_decode_stream, reference_state.get(), packed, capacity, 0x11);
        const outcome got = decode_with(decode_stream, decoder_state.get(), packed, capacity, 0xEE);
        EXPECT_EQ(got.result.damaged, want.result.damaged);
        EXPECT_EQ(got.result.count, want.result.count);
        EXPECT_TRUE(got.produced == want.produced) << "output differs";
        const outcome slid = slide_with(decoder_state.get(), packed, capacity, 0x77);
        EXPECT_EQ(slid.result.damaged, want.result.damaged) << "sliding";
        EXPECT_EQ(slid.result.count, want.result.count) << "sliding";
        EXPECT_TRUE(slid.produced == want.produced) << "sliding: output differs";
        return want;
    }
};

bytes block_bytes(uint8_t flags, const bytes& payload, uint32_t decoded_size, bool short_header) {
    return short_header ? short_block(flags, payload, decoded_size)
                        : long_block(flags, payload, decoded_size);
}

// --- Well-formed random streams from the hand encoder -------------------------

constexpr uint32_t FORM_MAX_OFFSET[6] = {0, 63, 16383, 1023, 131071, 131071};
constexpr uint32_t FORM_MAX_LENGTH[6] = {0, 3, 3, 18, 33, 258};

struct random_stream {
    bytes packed;
    bytes content;
};

// Items for a block of `size` bytes after `history` bytes it may reach; the
// items' content is appended to `content`, which ends with that history.
std::vector<payload_item> random_items(std::mt19937& rng, uint32_t size, uint32_t history,
                                       bytes& content, int match_percent) {
    std::vector<payload_item> items;
    uint32_t made = 0;
    bool in_tail = false;
    const uint32_t alphabet = 2 + rng() % 255; // 2 to 256 symbols
    while (made < size) {
        const uint32_t left = size - made;
        const uint32_t reach = history + made;
        const int form = 1 + static_cast<int>(rng() % 5);
        if (!in_tail && left >= 3 && reach >= 3 && static_cast<int>(rng() % 100) < match_percent) {
            // Offsets near 3 and lengths near their ends are where copies go wrong.
            const uint32_t most_offset = std::min(FORM_MAX_OFFSET[form], reach);
            uint32_t offset = rng() % 2 ? 3 + rng() % std::min<uint32_t>(16, most_offset - 2)
                                        : 3 + rng() % (most_offset - 2);
            const uint32_t most_length = std::min(FORM_MAX_LENGTH[form], left);
            const uint32_t length = 3 + rng() % (most_length - 2);
            offset = std::min(offset, most_offset);
            items.push_back(match(form, offset, length));
            for (uint32_t i = 0; i < length; ++i)
                content.push_back(content[content.size() - offset]);
            made += length;
            continue;
        }
        const uint8_t byte = static_cast<uint8_t>(rng() % alphabet);
        items.push_back(lit(byte));
        content.push_back(byte);
        ++made;
        if (left <= TAIL_LENGTH_MAX) in_tail = true;
    }
    return items;
}

uint32_t random_block_size(std::mt19937& rng, uint32_t fill) {
    switch (rng() % 8) {
    case 0:
        return 0;
    case 1:
        return rng() % 12;
    case 2:
        return 12 + rng() % 40;
    case 3: // Exactly to the window's end, or one byte past it.
        return STREAM_WINDOW_SIZE - fill + (fill != 0 ? rng() % 2 : 0);
    case 4:
        return 1000 + rng() % 70000;
    default:
        return rng() % 600;
    }
}

random_stream make_random_stream(std::mt19937& rng) {
    random_stream s;
    const uint32_t blocks = 1 + rng() % 6;
    const int match_percent = static_cast<int>(rng() % 90);
    uint32_t fill = 0;
    for (uint32_t k = 0; k < blocks; ++k) {
        const uint32_t size = random_block_size(rng, fill);
        const bool window_path = takes_window_path(fill, size);
        const uint32_t history = window_path ? fill : static_cast<uint32_t>(s.content.size());
        bytes payload;
        uint8_t flags = static_cast<uint8_t>(rng() & BLOCK_FLAGS_UNUSED);
        if (rng() % 4 == 0) {
            const size_t start = s.content.size();
            for (uint32_t i = 0; i < size; ++i) s.content.push_back(static_cast<uint8_t>(rng()));
            payload.assign(s.content.begin() + static_cast<std::ptrdiff_t>(start), s.content.end());
            for (uint32_t extra = rng() % 3 == 0 ? rng() % 5 : 0; extra > 0; --extra)
                payload.push_back(static_cast<uint8_t>(rng()));
        } else {
            flags |= BLOCK_FLAG_COMPRESSED;
            payload = encode_payload(random_items(rng, size, history, s.content, match_percent));
        }
        const bool fits_short = payload.size() + 3 <= SHORT_BLOCK_FIELD_MAX && size <= 255;
        const bytes block = block_bytes(flags, payload, size, fits_short && rng() % 2);
        s.packed.insert(s.packed.end(), block.begin(), block.end());
        fill = window_path ? fill + size : 0;
    }
    return s;
}

// One changed stream: bytes overwritten, bits flipped, cut short, or a buffer
// too small for it.
void mutate(std::mt19937& rng, bytes* packed, uint32_t* capacity) {
    if (packed->empty()) return;
    switch (rng() % 5) {
    case 0:
        for (uint32_t n = 1 + rng() % 3; n > 0; --n)
            (*packed)[rng() % packed->size()] = static_cast<uint8_t>(rng());
        break;
    case 1:
        (*packed)[rng() % packed->size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
        break;
    case 2:
        packed->resize(rng() % packed->size());
        break;
    case 3:
        if (*capacity > 0) *capacity = rng() % *capacity;
        break;
    default: {
        // Near the end, where the look-ahead and the tail live.
        const size_t back = 1 + rng() % std::min<size_t>(16, packed->size());
        (*packed)[packed->size() - back] ^= static_cast<uint8_t>(1 + rng() % 255);
        break;
    }
    }
}

TEST_P(Differential, RandomHandEncodedStreamsAndTheirMutations) {
    std::mt19937 rng(20261213);
    for (int round = 0; round < 400; ++round) {
        const random_stream s = make_random_stream(rng);
        const uint32_t capacity = static_cast<uint32_t>(s.content.size());
        SCOPED_TRACE(round);
        const outcome clean = expect_same(s.packed, capacity);
        ASSERT_FALSE(clean.result.damaged);
        ASSERT_TRUE(clean.produced == s.content) << "the reference misreads a well-formed stream";
        for (int m = 0; m < 12; ++m) {
            bytes packed = s.packed;
            uint32_t cap = capacity;
            mutate(rng, &packed, &cap);
            expect_same(packed, cap);
            if (HasFailure()) return;
        }
    }
}

// --- Streams from the packer's encoder -----------------------------------------

bytes text_like(std::mt19937& rng, size_t n) {
    static const char* const words[] = {"the ", "archive ", "block ", "window ", "match ",  "\n",
                                        "{ ",   "} ",       "0x",     "int ",    "return ", "    "};
    bytes out;
    while (out.size() < n) {
        if (rng() % 16 == 0) {
            out.push_back(static_cast<uint8_t>(rng()));
            continue;
        }
        const char* w = words[rng() % (sizeof(words) / sizeof(words[0]))];
        out.insert(out.end(), w, w + std::strlen(w));
    }
    out.resize(n);
    return out;
}

TEST_P(Differential, EncodedStreamsAndTheirMutations) {
    std::mt19937 rng(7);
    for (int round = 0; round < 60; ++round) {
        const size_t n = round % 6 == 0 ? 100000 + rng() % 200000 : rng() % 5000;
        const bytes content = text_like(rng, n);
        encode_options options;
        options.level = MIN_LEVEL + static_cast<int>(rng() % (MAX_LEVEL - MIN_LEVEL + 1));
        options.vary = rng() % 2 == 0;
        options.seed = rng();
        options.block_size = rng() % 3 == 0 ? 16 + rng() % 4000 : DEFAULT_BLOCK_SIZE;
        const bytes packed = encode_stream(content, options);
        const uint32_t capacity = static_cast<uint32_t>(content.size());
        SCOPED_TRACE(round);
        const outcome clean = expect_same(packed, capacity);
        ASSERT_FALSE(clean.result.damaged);
        ASSERT_TRUE(clean.produced == content);
        for (int m = 0; m < 8; ++m) {
            bytes changed = packed;
            uint32_t cap = capacity;
            mutate(rng, &changed, &cap);
            expect_same(changed, cap);
            if (HasFailure()) return;
        }
    }
}

// --- Hand-built streams -----------------------------------------------------------

TEST_P(Differential, HandBuiltStreams) {
    // The worked example of doc/format.md, and its change that reaches one byte
    // before the history.
    const document_example documented = parse_document_example(
        read_file(std::string(UNCHUNK_SOURCE_DIR) + "/doc/format.md"), "stream");
    ASSERT_EQ(documented.fault, "");
    const bytes& example = documented.bytes;
    ASSERT_EQ(example.size(), 39u);
    bytes one_back = example;
    one_back[36] = 0xE3;
    const bytes abc = {0x61, 0x62, 0x63};
    std::vector<payload_item> ends_on_31st =
        literals({1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                  16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30});
    ends_on_31st.push_back(match(5, 3, 40));
    bytes ends_on_31st_payload = encode_payload(ends_on_31st);
    ends_on_31st_payload.resize(ends_on_31st_payload.size() - 4);
    const bytes without_last_word = long_block(BLOCK_FLAG_COMPRESSED, ends_on_31st_payload, 70);
    // A control word without its sentinel: once its flags are shifted out,
    // every item is a literal and no further word is read. A word reading
    // exactly 1 is taken as loaded, not as used up: its item 1 is a match.
    // With 0x02, bit 1 stands as the sentinel: one literal uses the word up,
    // the next word is read from the literals after it (01 02 03 04), and its
    // bit 0 makes item 2 a match.
    auto word_then_40_literals = [](uint32_t word) {
        bytes payload;
        put_u32(payload, word);
        for (uint8_t i = 0; i < 40; ++i) payload.push_back(i);
        return long_block(BLOCK_FLAG_COMPRESSED, payload, 40);
    };
    const bytes no_sentinel = word_then_40_literals(0x00000000u);
    const bytes word_of_1 = word_then_40_literals(0x00000001u);
    const bytes word_of_2 = word_then_40_literals(0x00000002u);
    // The same far from both ends of a long block, where the fast loop runs,
    // met as the block's first word (after a stored block the match copies),
    // after a word of 31 literals, and after a word whose last item is a
    // match: the word's match is copied, and every item after it is a literal.
    const bytes ten = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'};
    auto word_of_1_then_literals = [](bytes payload, size_t literals) {
        put_u32(payload, 0x00000001u);
        append_match_header(payload, match(3, 10, 10));
        for (size_t i = 0; i < literals; ++i) payload.push_back(static_cast<uint8_t>(i * 7));
        return payload;
    };
    bytes after_literals;
    put_u32(after_literals, 0x80000000u);
    for (uint8_t i = 0; i < 31; ++i) after_literals.push_back(i);
    bytes after_a_match;
    put_u32(after_a_match, 0xC0000000u);
    for (uint8_t i = 0; i < 30; ++i) after_a_match.push_back(i);
    append_match_header(after_a_match, match(3, 3, 10));
    const bytes far_word_first =
        cat({short_block(0, ten, 10),
             long_block(BLOCK_FLAG_COMPRESSED, word_of_1_then_literals({}, 290), 300)});
    const bytes far_word_after_literals =
        long_block(BLOCK_FLAG_COMPRESSED, word_of_1_then_literals(after_literals, 259), 300);
    const bytes far_word_after_a_match =
        long_block(BLOCK_FLAG_COMPRESSED, word_of_1_then_literals(after_a_match, 250), 300);
    // One block that the fast loop takes on (its content and its room are long
    // enough) and whose payload ends 2 bytes after the batch of 16 literals:
    // the final match's header. The loop must not load the look-ahead word
    // there, which reaches 2 bytes past the payload and the stream.
    const bytes batch_then_final_match =
        cat({{0x01, 0x19, 0x22, 0x00, 0x00, 0x01, 0x80}, text("0123456789abcdef"), {0x3E, 0x04}});

    const struct {
        std::string name;
        bytes packed;
        uint32_t capacity;
        bool damaged;
        uint32_t count;
    } cases[] = {
        {"format_example", example, 52, false, 52},
        {"format_example_offset_one_back", one_back, 52, true, 26},
        {"format_example_capacity_short", example, 51, true, 26},
        {"empty_stream", {}, 4, false, 0},
        {"empty_block", block_bytes(1, {0, 0, 0, 0x80}, 0, true), 0, false, 0},
        {"match_in_empty_block", block_bytes(1, {1, 0, 0, 0x80, 0x0C}, 0, true), 0, true, 0},
        {"offset_below_3",
         cat({block_bytes(0, abc, 3, true), compressed_block({match(1, 2, 3)}, 3)}), 6, true, 3},
        {"offset_3", cat({block_bytes(0, abc, 3, true), compressed_block({match(5, 3, 258)}, 258)}),
         261, false, 261},
        {"match_ends_on_31st_item", compressed_block(ends_on_31st, 70), 70, false, 70},
        {"control_word_due_after_final_match_missing", without_last_word, 70, true, 0},
        {"no_sentinel", no_sentinel, 40, false, 40},
        {"control_word_of_1", word_of_1, 40, true, 0},
        {"control_word_of_2", word_of_2, 40, true, 0},
        {"control_word_of_1_first_in_a_long_block", far_word_first, 310, false, 310},
        {"control_word_of_1_after_31_literals", far_word_after_literals, 300, false, 300},
        {"control_word_of_1_after_a_final_slot_match", far_word_after_a_match, 300, false, 300},
        {"fast_loop_ends_a_look_ahead_short_of_the_payload", batch_then_final_match, 34, false, 34},
        {"stored_longer_than_content", block_bytes(0, {1, 2, 3, 4, 5}, 3, true), 3, false, 3},
        {"stored_shorter_than_content", block_bytes(0, {1, 2}, 3, true), 3, true, 0},
        {"header_cut_short", {0x02, 9, 0, 0}, 8, true, 0},
        {"stored_size_0", {0x00, 0x00, 0x00}, 8, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const outcome want = expect_same(c.packed, c.capacity);
        EXPECT_EQ(want.result.damaged, c.damaged);
        EXPECT_EQ(want.result.count, c.count);
    }
}

// --- Matches that overlap their own output -----------------------------------

// A match less than 16 bytes back reads bytes it writes itself, which the
// decoder's wide moves cannot copy as they stand. Each such offset with every
// length up to 40 and the longest, placed first in its block (copying from the
// block before), after one literal, after a full batch of 16 and after 40, and
// followed by 0 to 40 literals: the match ends at every distance from its
// block's end, on both sides of where the fast loop hands the block over.
TEST_P(Differential, MatchesLessThan16Back) {
    std::vector<uint32_t> lengths;
    for (uint32_t length = MIN_MATCH_LENGTH; length <= 40; ++length) lengths.push_back(length);
    lengths.push_back(MAX_MATCH_LENGTH);
    for (uint32_t offset = MIN_MATCH_OFFSET; offset < 16; ++offset) {
        for (const uint32_t length : lengths) {
            // Literals all differ from their neighbours, so that a byte copied
            // from the wrong distance shows.
            uint8_t next_literal = 0;
            random_stream s;
            for (uint8_t i = 0; i < 64; ++i) s.content.push_back(static_cast<uint8_t>(200 + i));
            s.packed = block_bytes(0, s.content, 64, true);
            for (const uint32_t before : {0u, 1u, 16u, 40u}) {
                for (uint32_t after = 0; after <= 40; ++after) {
                    // A match may not follow a literal that starts the tail.
                    if (before != 0 && length + after < TAIL_LENGTH_MAX) continue;
                    std::vector<payload_item> items;
                    auto add_literals = [&](uint32_t n) {
                        for (uint32_t i = 0; i < n; ++i) {
                            next_literal = static_cast<uint8_t>(next_literal + 37);
                            items.push_back(lit(next_literal));
                            s.content.push_back(next_literal);
                        }
                    };
                    add_literals(before);
                    const int form = length == 3 ? 1 : length <= 18 ? 3 : length <= 33 ? 4 : 5;
                    items.push_back(match(form, offset, length));
                    for (uint32_t i = 0; i < length; ++i)
                        s.content.push_back(s.content[s.content.size() - offset]);
                    add_literals(after);
                    const bytes block = compressed_block(items, before + length + after);
                    s.packed.insert(s.packed.end(), block.begin(), block.end());
                }
            }
            SCOPED_TRACE("offset " + std::to_string(offset) + " length " + std::to_string(length));
            const outcome want = expect_same(s.packed, static_cast<uint32_t>(s.content.size()));
            ASSERT_FALSE(want.result.damaged);
            ASSERT_TRUE(want.produced == s.content);
            if (HasFailure()) return;
        }
    }
}

// What an earlier stream leaves in the state never reaches the next one: a
// stream decoded after another gives what it gives after a full clear.
TEST_P(Differential, AStreamAfterAnotherDecodesAsAfterAClear) {
    std::mt19937 rng(99);
    for (int round = 0; round < 40; ++round) {
        const random_stream before = make_random_stream(rng);
        decode_with(decode_stream, decoder_state.get(), before.packed,
                    static_cast<uint32_t>(before.content.size()), 0);
        random_stream after = make_random_stream(rng);
        uint32_t capacity = static_cast<uint32_t>(after.content.size());
        if (round % 2) mutate(rng, &after.packed, &capacity);
        const outcome dirty =
            decode_with(decode_stream, decoder_state.get(), after.packed, capacity, 0x22);
        state_ptr cleared = new_state(0);
        const outcome clean =
            decode_with(decode_stream, cleared.get(), after.packed, capacity, 0x33);
        EXPECT_EQ(dirty.result.damaged, clean.result.damaged);
        EXPECT_EQ(dirty.result.count, clean.result.count);
        EXPECT_TRUE(dirty.produced == clean.produced);
    }
}

std::string variant_name(const testing::TestParamInfo<decode_variant>& info) {
    return decode_variant_text(info.param);
}

INSTANTIATE_TEST_SUITE_P(Variants, Differential, testing::ValuesIn(DECODE_VARIANTS), variant_name);

} // namespace
