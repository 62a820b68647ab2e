// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "decompress/decode_stream.h"
#include "tests/support/guarded_region.h"

// The worked example of doc/format.md, byte for byte as the document shows it.
// If the document or the decoder changes, this is where they stop agreeing.

namespace {

using bytes = std::vector<uint8_t>;

const bytes EXAMPLE_STREAM = {
    0x01, 0x17, 0x1A,                         // block 1: compressed, short; 23 stored, 26 decoded
    0x80, 0x00, 0x00, 0x80,                   // control word: item 8 is a match
    0x68, 0x65, 0x6C, 0x6C, 0x6F, 0x2C, 0x20, // "hello, "
    0xE6, 0x01,                               // form 3: offset 7, length 12
    0x20, 0x77, 0x6F, 0x72, 0x6C, 0x64, 0x0A, // " world\n", the literal tail
    0x03,                                     // block 2: compressed, long
    0x10, 0x00, 0x00, 0x00,                   // 16 stored
    0x1A, 0x00, 0x00, 0x00,                   // 26 decoded
    0x01, 0x00, 0x00, 0x80,                   // control word: item 1 is a match, item 2 not
    0x63, 0x0D, 0x00,                         // form 4: offset 26, length 26
};

const std::string EXAMPLE_TEXT = "hello, hello, hello world\nhello, hello, hello world\n";

// Block 2's match header starts here; the document turns its offset 26 into
// 27 by changing this byte from 0x63 to 0xE3.
constexpr size_t BLOCK_2_MATCH_HEADER = 36;

struct example_run {
    decode_result result;
    std::string text;
    uint32_t fill;
};

// The stream ends flush against a guard page, so block 2's look-ahead past
// the payload faults unless the decoder takes those bytes as 0 without reading.
example_run decode_example(const bytes& packed) {
    const guarded_region in(packed.size());
    const uint8_t* const stream = place_at_tail(in, packed);
    const auto state = std::make_unique<stream_state>();
    std::string output(EXAMPLE_TEXT.size(), '\0');
    const decode_result r = decode_stream(state.get(), reinterpret_cast<uint8_t*>(output.data()),
                                          static_cast<uint32_t>(output.size()), stream,
                                          static_cast<uint32_t>(packed.size()));
    output.resize(r.count);
    return {r, output, state->fill};
}

TEST(FormatExample, DecodesToTheDocumentsText) {
    ASSERT_EQ(EXAMPLE_STREAM.size(), 39u);
    const example_run run = decode_example(EXAMPLE_STREAM);
    EXPECT_FALSE(run.result.damaged);
    EXPECT_EQ(run.result.count, 52u);
    EXPECT_EQ(run.text, EXAMPLE_TEXT);
    // Both blocks went through the window.
    EXPECT_EQ(run.fill, 52u);
}

TEST(FormatExample, OffsetOnePastTheHistoryIsDamage) {
    bytes packed = EXAMPLE_STREAM;
    ASSERT_EQ(packed[BLOCK_2_MATCH_HEADER], 0x63);
    packed[BLOCK_2_MATCH_HEADER] = 0xE3;
    const example_run run = decode_example(packed);
    EXPECT_TRUE(run.result.damaged);
    EXPECT_EQ(run.text, EXAMPLE_TEXT.substr(0, 26));
}

} // namespace
