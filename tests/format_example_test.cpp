// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "decompress/decode_stream.h"
#include "tests/support/doc_example.h"
#include "tests/support/guarded_region.h"
#include "tests/support/run_program.h"

// The worked example of doc/format.md, read from the document itself. If the
// document or the decoder changes, this is where they stop agreeing.

namespace {

using bytes = std::vector<uint8_t>;

const std::string FORMAT_DOCUMENT = std::string(UNCHUNK_SOURCE_DIR) + "/doc/format.md";

const std::string EXAMPLE_TEXT = "hello, hello, hello world\nhello, hello, hello world\n";

// Block 2's match header starts here; the document turns its offset 26 into
// 27 by changing this byte from 0x63 to 0xE3.
constexpr size_t BLOCK_2_MATCH_HEADER = 36;

bytes example_stream() {
    const std::string document = read_file(FORMAT_DOCUMENT);
    EXPECT_FALSE(document.empty()) << FORMAT_DOCUMENT << " cannot be read";
    const document_example example = parse_document_example(document, "stream");
    EXPECT_EQ(example.fault, "");
    return example.bytes;
}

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
    const bytes stream = example_stream();
    ASSERT_EQ(stream.size(), 39u) << "the document gives 39 bytes";
    const example_run run = decode_example(stream);
    EXPECT_FALSE(run.result.damaged);
    EXPECT_EQ(run.result.count, 52u);
    EXPECT_EQ(run.text, EXAMPLE_TEXT);
    // Both blocks went through the window.
    EXPECT_EQ(run.fill, 52u);
}

TEST(FormatExample, OffsetOnePastTheHistoryIsDamage) {
    bytes packed = example_stream();
    ASSERT_GT(packed.size(), BLOCK_2_MATCH_HEADER);
    ASSERT_EQ(packed[BLOCK_2_MATCH_HEADER], 0x63);
    packed[BLOCK_2_MATCH_HEADER] = 0xE3;
    const example_run run = decode_example(packed);
    EXPECT_TRUE(run.result.damaged);
    EXPECT_EQ(run.result.count, 26u);
    EXPECT_EQ(run.text, EXAMPLE_TEXT.substr(0, 26));
}

// A dump the document gets wrong must fail the test, not decode to something
// else: the marker and the block are matched exactly, and every row's offset
// must count the bytes before it.
TEST(FormatExample, ADumpThatDoesNotAddUpIsRefused) {
    const std::string good_rows = "00: 01 02 03 04\n04: 05 06\n";
    const std::string fence = "```\n";
    const struct {
        std::string name;
        std::string document;
        bytes expected; // empty: refused
    } cases[] = {
        {"read", "<!-- example: e -->\n" + fence + good_rows + fence, {1, 2, 3, 4, 5, 6}},
        {"first_block_after_the_marker",
         fence + "00: 09\n" + fence + "text\n<!-- example: e -->\nmore text\n" + fence + good_rows +
             fence + fence + "00: 09\n" + fence,
         {1, 2, 3, 4, 5, 6}},
        {"other_name_only", "<!-- example: ee -->\n" + fence + good_rows + fence, {}},
        {"row_left_out", "<!-- example: e -->\n" + fence + "04: 05 06\n" + fence, {}},
        {"row_miscounted", "<!-- example: e -->\n" + fence + "00: 01 02 03\n04: 05\n" + fence, {}},
        {"not_a_byte", "<!-- example: e -->\n" + fence + "00: 01 2 03\n" + fence, {}},
        {"no_offset", "<!-- example: e -->\n" + fence + "01 02\n" + fence, {}},
        {"unclosed", "<!-- example: e -->\n" + fence + good_rows, {}},
        {"no_block", "<!-- example: e -->\n" + good_rows, {}},
        {"empty_block", "<!-- example: e -->\n" + fence + fence, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const document_example example = parse_document_example(c.document, "e");
        EXPECT_EQ(example.bytes, c.expected);
        EXPECT_EQ(example.fault.empty(), !c.expected.empty()) << example.fault;
    }
}

} // namespace
