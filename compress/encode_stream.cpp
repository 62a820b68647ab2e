// SPDX-License-Identifier: MIT
#include "compress/encode_stream.h"

#include <algorithm>
#include <cassert>

#include "common/block_format.h"
#include "common/u32le.h"
#include "compress/encode_block.h"
#include "compress/match_finder.h"
#include "compress/match_header.h"
#include "compress/parse_block.h"
#include "compress/vary_parse.h"

namespace {

enum class parser { greedy, lazy, optimal };

struct level_settings {
    parser parse;
    uint32_t chain_depth;
    uint32_t nice_length;
    uint32_t skip_shift;
    uint32_t match_extra_bits;
};

// Level 1 is about the speed of the fastest LZ coders, the default faster
// than their high levels with no larger output, the top level the smallest
// output the encoder can make. The default prices each match's decoding too.
constexpr level_settings LEVELS[MAX_LEVEL + 1] = {
    {parser::greedy, 0, 0, 0, 0},                         // no level 0
    {parser::greedy, 1, 0, 6, 0},                         // 1
    {parser::lazy, 4, 32, 7, 0},                          // 2
    {parser::lazy, 48, 128, 8, DEFAULT_MATCH_EXTRA_BITS}, // 3
    {parser::optimal, 64, 128, 9, 0},                     // 4
    {parser::optimal, 1024, MAX_MATCH_LENGTH, 10, 0},     // 5
};

constexpr uint32_t STORED_PERCENT = 10;
constexpr uint32_t PADDING_PERCENT = 10;
constexpr uint32_t LONG_HEADER_PERCENT = 20;
constexpr uint32_t FLAG_JUNK_PERCENT = 30;
constexpr uint32_t PADDING_MAX = 8;

void append_block(std::vector<uint8_t>& out, bool compressed, std::span<const uint8_t> payload,
                  uint32_t decoded_size, variation& v) {
    const bool short_fits = SHORT_BLOCK_HEADER_SIZE + payload.size() <= SHORT_BLOCK_FIELD_MAX &&
                            decoded_size <= SHORT_BLOCK_FIELD_MAX;
    const bool long_header = !short_fits || vary_chance(v, LONG_HEADER_PERCENT);
    const uint32_t stored_size =
        uint32_t((long_header ? LONG_BLOCK_HEADER_SIZE : SHORT_BLOCK_HEADER_SIZE) + payload.size());
    uint8_t flags =
        (compressed ? BLOCK_FLAG_COMPRESSED : 0) | (long_header ? BLOCK_FLAG_LONG_HEADER : 0);
    if (vary_chance(v, FLAG_JUNK_PERCENT)) flags |= uint8_t(vary_bits(v)) & BLOCK_FLAGS_UNUSED;
    out.push_back(flags);
    if (long_header) {
        out.resize(out.size() + 8);
        write_u32le(out.data() + out.size() - 8, stored_size);
        write_u32le(out.data() + out.size() - 4, decoded_size);
    } else {
        out.push_back(uint8_t(stored_size));
        out.push_back(uint8_t(decoded_size));
    }
    out.insert(out.end(), payload.begin(), payload.end());
}

// Fewer payload bytes than the items can take: their literals, a byte for
// each match header (the shortest there is) and a control word for every 31
// of them. Enough to tell content that does not compress: its control words
// alone outweigh what its few matches save.
size_t payload_size_at_least(std::span<const parse_item> items) {
    static_assert(MATCH_FORM_LAYOUTS[0].header_size == 1);
    // Items and bytes alike: a literal is one of each, and so is a match here.
    size_t count = 0;
    for (const parse_item& item : items) count += item.offset == 0 ? item.length : 1;
    return count +
           CONTROL_WORD_SIZE * ((count + ITEMS_PER_CONTROL_WORD - 1) / ITEMS_PER_CONTROL_WORD);
}

// Writes the stream into `out` and returns true, or returns false as soon as
// the stream reaches `limit` bytes. Without variation, stored blocks are
// copied only once a compressed block follows them, so content that never
// compresses is never copied.
bool encode(std::span<const uint8_t> content, const encode_options& options, size_t limit,
            std::vector<uint8_t>& out) {
    const level_settings& level = LEVELS[options.level];
    variation v = options.vary ? make_variation(options.seed) : variation{};
    const uint32_t size = uint32_t(content.size());
    match_finder mf = make_match_finder(content.data(), size, level.chain_depth, level.nice_length);
    const parse_settings settings{options.match_extra_bits >= 0 ? uint32_t(options.match_extra_bits)
                                                                : level.match_extra_bits,
                                  level.skip_shift};

    out.clear();
    std::vector<uint8_t> payload;
    std::vector<parse_item> items;
    std::vector<block_span> unwritten; // stored blocks not yet copied to `out`
    size_t stream_size = 0;            // `out` and the unwritten blocks
    auto write_unwritten = [&] {
        // Room for the whole stream at once: growing the stream of a large
        // content would hold two copies of it for a moment. Pages not
        // written are not taken from the system.
        if (out.capacity() == 0)
            out.reserve(std::min(size_t{size} + size / 64 + 64,
                                 limit > SIZE_MAX / 2 ? SIZE_MAX : limit + limit / 64 + 64));
        for (const block_span& b : unwritten)
            append_block(out, false, content.subspan(b.begin, b.end - b.begin), b.end - b.begin, v);
        unwritten.clear();
    };
    for (const block_span& block : plan_blocks(size, options.block_size, v)) {
        items.clear();
        switch (level.parse) {
        case parser::greedy:
            parse_block_greedy(mf, block, settings, items);
            break;
        case parser::lazy:
            parse_block_lazy(mf, block, settings, items);
            break;
        case parser::optimal:
            parse_block_optimal(mf, block, settings, items);
            break;
        }
        vary_parse(items, block, v);
        const uint32_t decoded_size = block.end - block.begin;
        const std::span<const uint8_t> raw = content.subspan(block.begin, decoded_size);
        payload.clear();
        // A block whose items alone outweigh it is stored without writing
        // its payload out.
        const bool surely_larger = !v.enabled && payload_size_at_least(items) >= raw.size();
        if (!surely_larger) append_block_payload(payload, content.data(), block, items, v);

        // With variation, a block is sometimes stored although it compresses,
        // and sometimes compressed although that makes it larger.
        const bool larger = surely_larger || payload.size() >= raw.size();
        const bool store =
            v.enabled ? vary_chance(v, STORED_PERCENT) || (larger && vary_chance(v, 50)) : larger;
        if (store && !v.enabled) {
            unwritten.push_back(block);
            const bool short_fits = SHORT_BLOCK_HEADER_SIZE + raw.size() <= SHORT_BLOCK_FIELD_MAX &&
                                    decoded_size <= SHORT_BLOCK_FIELD_MAX;
            stream_size +=
                (short_fits ? SHORT_BLOCK_HEADER_SIZE : LONG_BLOCK_HEADER_SIZE) + raw.size();
        } else if (store) {
            // A stored block may carry bytes after its content; the decoder skips them.
            payload.assign(raw.begin(), raw.end());
            if (vary_chance(v, PADDING_PERCENT))
                payload.insert(payload.end(), 1 + vary_below(v, PADDING_MAX),
                               uint8_t(vary_bits(v)));
            append_block(out, false, payload, decoded_size, v);
            stream_size = out.size();
        } else {
            write_unwritten();
            append_block(out, true, payload, decoded_size, v);
            stream_size = out.size();
        }
        if (stream_size >= limit) return false;
    }
    write_unwritten();
    assert(out.size() == stream_size);
    return true;
}

} // namespace

std::vector<uint8_t> encode_stream(std::span<const uint8_t> content,
                                   const encode_options& options) {
    std::vector<uint8_t> out;
    encode(content, options, SIZE_MAX, out);
    return out;
}

bool encode_stream_if_smaller(std::span<const uint8_t> content, const encode_options& options,
                              std::vector<uint8_t>& out) {
    if (encode(content, options, content.size(), out)) return true;
    std::vector<uint8_t>().swap(out);
    return false;
}
