#include <gtest/gtest.h>

#include <tuple>

#include "common/block_format.h"
#include "compress/encode_stream.h"
#include "compress/match_form.h"
#include "decompress/decode_stream.h"
#include "tests/encode_corpus.h"
#include "tests/encode_round_trip_check.h"

namespace {

using bytes = std::vector<uint8_t>;

TEST(MatchForm, ShortestFormForEachRangeEdge) {
    const std::tuple<uint32_t, uint32_t, int> cases[] = {
        {3, 3, 1},     {63, 3, 1},      {64, 3, 2},    {16383, 3, 2},
        {16384, 3, 4}, {3, 4, 3},       {1023, 18, 3}, {1024, 4, 4},
        {1023, 19, 4}, {131071, 33, 4}, {3, 34, 5},    {131071, 258, 5}};
    for (const auto& [offset, length, form] : cases)
        EXPECT_EQ(shortest_match_form(offset, length), form) << offset << "/" << length;
    EXPECT_FALSE(match_form_fits(5, 2, 10));
    EXPECT_FALSE(match_form_fits(5, 131072, 10));
    EXPECT_FALSE(match_form_fits(5, 3, 259));
    EXPECT_FALSE(match_form_fits(4, 3, 2));
}

TEST(MatchForm, HeadersHaveTheDecodersBytes) {
    const std::tuple<int, uint32_t, uint32_t, bytes> cases[] = {
        {1, 63, 3, {0xFC}},
        {2, 16383, 3, {0xFD, 0xFF}},
        {3, 3, 9, {0xDA, 0x00}},
        {4, 131071, 33, {0xFF, 0xFF, 0xFF}},
        {4, 3, 3, {0x87, 0x01, 0x00}},
        {5, 5, 10, {0x83, 0x83, 0x02, 0x00}},
        {5, 131071, 258, {0x83, 0xFF, 0xFF, 0xFF}}};
    for (const auto& [form, offset, length, expected] : cases) {
        bytes out;
        append_match_header(out, form, offset, length);
        EXPECT_EQ(out, expected) << "form " << form;
    }
}

struct encode_case {
    int level;
    uint32_t block_size;
};

TEST(EncodeStream, RoundTripsEveryKindAndSizeAtEveryLevel) {
    const encode_case cases[] = {{1, DEFAULT_BLOCK_SIZE},
                                 {2, DEFAULT_BLOCK_SIZE},
                                 {3, DEFAULT_BLOCK_SIZE},
                                 {4, DEFAULT_BLOCK_SIZE},
                                 {3, 1},
                                 {2, 12},
                                 {3, 300},
                                 {2, STREAM_WINDOW_SIZE},
                                 {2, STREAM_WINDOW_SIZE + 1},
                                 {3, 200000}};
    const std::vector<corpus_file> corpus = make_corpus(1);
    walk_counts counts;
    for (const encode_case& c : cases) {
        for (const corpus_file& file : corpus) {
            // Tiny blocks make a slow parse; the small files cover them.
            if (c.block_size < 1000 && file.content.size() > 300000) continue;
            encode_options options;
            options.level = c.level;
            options.block_size = c.block_size;
            const bytes packed = encode_stream(file.content, options);
            EXPECT_EQ(check_round_trip(file.content, packed, counts), "")
                << file.label << " level " << c.level << " block size " << c.block_size;
        }
    }
}

TEST(EncodeStream, RoundTripsWithSeededVariation) {
    walk_counts counts;
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        for (const corpus_file& file : make_corpus(seed)) {
            encode_options options;
            options.level = 1 + int(seed % MAX_LEVEL);
            options.vary = true;
            options.seed = seed;
            const bytes packed = encode_stream(file.content, options);
            EXPECT_EQ(check_round_trip(file.content, packed, counts), "")
                << file.label << " seed " << seed;
        }
    }
}

TEST(EncodeStream, CompressesRedundantContentAndReachesAcrossBlocks) {
    struct ratio_case {
        content_kind kind;
        size_t size;
        double at_most; // packed bytes per content byte
    };
    const ratio_case cases[] = {{content_kind::runs, 1 << 20, 0.02},
                                {content_kind::text, 1 << 20, 0.45},
                                {content_kind::binary, 1 << 20, 0.6}};
    for (const ratio_case& c : cases) {
        const bytes content = make_content(c.kind, c.size, 5);
        const bytes packed = encode_stream(content, {});
        walk_counts counts;
        ASSERT_EQ(check_round_trip(content, packed, counts), "");
        EXPECT_LE(double(packed.size()), c.at_most * double(content.size()));
        EXPECT_GT(counts.far_matches, 0u) << "no match reached into an earlier block";
    }
    // Noise does not compress; no block of it may grow by more than its header.
    const bytes noise = make_content(content_kind::noise, 1 << 20, 5);
    const bytes packed = encode_stream(noise, {});
    EXPECT_LE(packed.size(), noise.size() + 9 * (noise.size() / DEFAULT_BLOCK_SIZE + 1));
}

// The coverage test: over the seeded corpus, every shape the decoder knows
// must occur at least once, or the round trips above prove less than they seem.
TEST(EncodeStream, SeededVariationReachesEveryFormRunTailHeaderAndPath) {
    walk_counts counts;
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        for (const corpus_file& file : make_corpus(seed)) {
            encode_options options;
            options.level = 1 + int(seed % 2);
            options.vary = true;
            options.seed = seed;
            const bytes packed = encode_stream(file.content, options);
            ASSERT_EQ(check_round_trip(file.content, packed, counts), "") << file.label;
        }
    }
    for (int form = 1; form <= 5; ++form)
        EXPECT_GT(counts.match_forms[form], 0u) << "form " << form;
    for (int run = 1; run <= 4; ++run) EXPECT_GT(counts.literal_runs[run], 0u) << "run " << run;
    for (int tail = 0; tail <= 11; ++tail)
        EXPECT_GT(counts.literal_tails[tail], 0u) << "tail " << tail;
    EXPECT_GT(counts.short_headers, 0u);
    EXPECT_GT(counts.long_headers, 0u);
    EXPECT_GT(counts.window_blocks, 0u);
    EXPECT_GT(counts.direct_blocks, 0u);
    EXPECT_GT(counts.window_edge_blocks, 0u);
    EXPECT_GT(counts.stored_blocks, 0u);
    EXPECT_GT(counts.compressed_blocks, 0u);
    EXPECT_GT(counts.empty_blocks, 0u);
    EXPECT_GT(counts.junk_flag_blocks, 0u);
    EXPECT_GT(counts.final_match_words, 0u);
    EXPECT_GT(counts.far_matches, 0u);
}

} // namespace
