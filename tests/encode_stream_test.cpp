// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <tuple>

#include "common/block_format.h"
#include "compress/encode_stream.h"
#include "compress/match_header.h"
#include "compress/parse_block.h"
#include "decompress/decode_stream.h"
#include "tests/support/encode_corpus.h"
#include "tests/support/round_trip_check.h"

namespace {

using bytes = std::vector<uint8_t>;

TEST(MatchForm, ShortestFormForEachRangeEdge) {
    const std::tuple<uint32_t, uint32_t, int> cases[] = {{3, 3, 1},     {63, 3, 1},
                                                         {64, 3, 2},    {16383, 3, 2},
                                                         {16384, 3, 4}, {3, 4, 3},
                                                         {1023, 18, 3}, {1024, 4, 4},
                                                         {1023, 19, 4}, {MAX_MATCH_OFFSET, 33, 4},
                                                         {3, 34, 5},    {MAX_MATCH_OFFSET, 258, 5}};
    for (const auto& [offset, length, form] : cases)
        EXPECT_EQ(shortest_match_form(offset, length), form) << offset << "/" << length;
    EXPECT_FALSE(match_form_fits(5, 2, 10));
    EXPECT_FALSE(match_form_fits(5, STREAM_WINDOW_SIZE, 10));
    EXPECT_FALSE(match_form_fits(5, 3, 259));
    EXPECT_FALSE(match_form_fits(4, 3, 2));
}

TEST(MatchForm, HeadersHaveTheDecodersBytes) {
    const std::tuple<int, uint32_t, uint32_t, bytes> cases[] = {
        {1, 63, 3, {0xFC}},
        {2, 16383, 3, {0xFD, 0xFF}},
        {3, 3, 9, {0xDA, 0x00}},
        {4, MAX_MATCH_OFFSET, 33, {0xFF, 0xFF, 0xFF}},
        {4, 3, 3, {0x87, 0x01, 0x00}},
        {5, 5, 10, {0x83, 0x83, 0x02, 0x00}},
        {5, MAX_MATCH_OFFSET, 258, {0x83, 0xFF, 0xFF, 0xFF}}};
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
                                 {5, DEFAULT_BLOCK_SIZE},
                                 {1, 300},
                                 {5, 70000},
                                 {3, 1},
                                 {2, 12},
                                 {3, 300},
                                 {2, STREAM_WINDOW_SIZE},
                                 {2, STREAM_WINDOW_SIZE + 1},
                                 {3, 200000}};
    const std::vector<corpus_file> corpus = make_corpus(1);
    stream_counts counts;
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
    stream_counts counts;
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
        stream_counts counts;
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
    stream_counts counts;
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

uint64_t match_count(const stream_counts& counts) {
    uint64_t n = 0;
    for (const uint64_t c : counts.match_forms) n += c;
    return n;
}

// Noise is passed over quickly and stored; content that follows it still
// compresses, at every level.
TEST(EncodeStream, StoresNoiseAndRecoversAfterItAtEveryLevel) {
    const bytes noise = make_content(content_kind::noise, 1 << 20, 9);
    const bytes text = make_content(content_kind::text, 1 << 19, 9);
    bytes mixed = make_content(content_kind::noise, 1 << 19, 10);
    mixed.insert(mixed.end(), text.begin(), text.end());
    for (int level = MIN_LEVEL; level <= MAX_LEVEL; ++level) {
        encode_options options;
        options.level = level;
        stream_counts counts;
        const bytes packed = encode_stream(noise, options);
        ASSERT_EQ(check_round_trip(noise, packed, counts), "") << "level " << level;
        EXPECT_EQ(counts.compressed_blocks, 0u) << "level " << level;

        const bytes text_alone = encode_stream(text, options);
        const bytes packed_mixed = encode_stream(mixed, options);
        ASSERT_EQ(check_round_trip(mixed, packed_mixed, counts), "") << "level " << level;
        EXPECT_LE(packed_mixed.size(), (1 << 19) + 9 * 2 + text_alone.size() * 21 / 20)
            << "level " << level;
    }
}

// A higher price per match buys fewer matches for a few more bytes.
TEST(EncodeStream, MatchPriceTradesSizeForFewerMatches) {
    const bytes content = make_content(content_kind::text, 1 << 20, 11);
    for (const int level : {2, 3, 4}) {
        uint64_t matches[2];
        size_t sizes[2];
        for (const int i : {0, 1}) {
            encode_options options;
            options.level = level;
            options.match_extra_bits = i == 0 ? 0 : 16;
            const bytes packed = encode_stream(content, options);
            stream_counts counts;
            ASSERT_EQ(check_round_trip(content, packed, counts), "") << "level " << level;
            matches[i] = match_count(counts);
            sizes[i] = packed.size();
        }
        EXPECT_LT(matches[1], matches[0]) << "level " << level;
        EXPECT_GE(sizes[1], sizes[0]) << "level " << level;
    }
}

// A match from close behind decodes slower, and the default level prices it
// so. Each unit of the content is 52 bytes of an earlier stretch (a long, far
// match), then noise in which a few of its bytes come again a little further
// on. A repeat saves the same bits at any distance below 64; the default takes
// a 4-byte one from 40 back but not from 10, a 3-byte one from 40 back but not
// from 20; a parse without a decoding price takes them all.
TEST(EncodeStream, DefaultLevelPricesCloseMatchesHigher) {
    const uint32_t UNITS = 2000;
    const uint32_t COPIED = 52;
    const uint32_t FAR = 40;
    const bytes earlier = make_content(content_kind::noise, 4096, 13);
    const struct {
        uint32_t repeat;
        uint32_t close;
    } cases[] = {{4, 10}, {3, 20}};
    for (const auto& c : cases) {
        // By distance (close, far) and price (the default's, none).
        uint64_t matches[2][2] = {};
        for (const uint32_t distance : {c.close, FAR}) {
            const bytes noise = make_content(content_kind::noise, distance * UNITS, 14);
            auto fresh = noise.begin();
            bytes content = earlier;
            for (uint32_t u = 0; u < UNITS; ++u) {
                const auto from = earlier.begin() + (u * 61) % (earlier.size() - COPIED);
                content.insert(content.end(), from, from + COPIED);
                content.insert(content.end(), fresh, fresh + distance);
                fresh += distance;
                for (uint32_t i = 0; i < c.repeat; ++i)
                    content.push_back(content[content.size() - distance]);
                // The repeat ends here: the next byte is not its copy's next byte.
                content.push_back(static_cast<uint8_t>(content[content.size() - distance] ^ 0x55));
            }
            for (const int32_t extra_bits : {-1, 0}) {
                encode_options options;
                options.match_extra_bits = extra_bits; // -1: the default level's own
                const bytes packed = encode_stream(content, options);
                stream_counts counts;
                ASSERT_EQ(check_round_trip(content, packed, counts), "");
                matches[distance == FAR][extra_bits == 0] = match_count(counts);
            }
        }
        // Nearly every repeat is taken or left, as a whole.
        const uint64_t most = UNITS * 9 / 10;
        EXPECT_GE(matches[1][0], matches[0][0] + most) << c.repeat << " from " << c.close;
        EXPECT_GE(matches[0][1], matches[0][0] + most) << c.repeat << " from " << c.close;
    }
}

// The stream comes out whole when it is smaller than the content, and not at
// all otherwise.
TEST(EncodeStream, IfSmallerGivesTheWholeStreamOrNothing) {
    for (const content_kind kind : {content_kind::text, content_kind::noise, content_kind::mixed}) {
        const bytes content = make_content(kind, 3 << 19, 12);
        for (const int level : {1, 3}) {
            encode_options options;
            options.level = level;
            const bytes whole = encode_stream(content, options);
            bytes out = {1, 2, 3};
            const bool smaller = encode_stream_if_smaller(content, options, out);
            EXPECT_EQ(smaller, whole.size() < content.size()) << int(kind) << " level " << level;
            EXPECT_EQ(out, smaller ? whole : bytes{}) << int(kind) << " level " << level;
        }
    }
}

} // namespace
