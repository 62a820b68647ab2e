// SPDX-License-Identifier: MIT
#include "compress/parse_block.h"

#include <algorithm>
#include <cassert>
#include <limits>

#include "common/block_format.h"
#include "compress/match_header.h"

namespace {

// Prices in payload bits: each item also takes one flag bit.
constexpr uint32_t LITERAL_BITS = 9;
uint32_t match_bits(uint32_t offset, uint32_t length, const parse_settings& settings) {
    // In halves of the extra price.
    const uint32_t halves = offset < NEAR_MATCH_OFFSET ? 4 : offset < CLOSE_MATCH_OFFSET ? 3 : 2;
    const uint32_t decoding = settings.match_extra_bits * halves / 2;
    return 8 * match_header_size(offset, length) + 1 + decoding;
}

// The optimal parse works on segments of a block so that its tables stay
// small; a segment boundary only stops matches from crossing it. A short rest
// joins the last segment so that the block's end is always handled by one.
constexpr uint32_t SEGMENT_LENGTH = 65536;
constexpr uint32_t SEGMENT_SLACK = 4096;

void append_literals(std::vector<parse_item>& items, uint32_t count) {
    if (count == 0) return;
    if (!items.empty() && items.back().offset == 0)
        items.back().length += count;
    else
        items.push_back({count, 0, 0});
}

// Cuts a match of any length into items of at most MAX_MATCH_LENGTH, none of
// them shorter than MIN_MATCH_LENGTH.
void append_match(std::vector<parse_item>& items, uint32_t length, uint32_t offset) {
    assert(length >= MIN_MATCH_LENGTH);
    while (length > MAX_MATCH_LENGTH) {
        const uint32_t piece = length - MAX_MATCH_LENGTH >= MIN_MATCH_LENGTH
                                   ? MAX_MATCH_LENGTH
                                   : length - MIN_MATCH_LENGTH;
        items.push_back({piece, offset, 0});
        length -= piece;
    }
    items.push_back({length, offset, 0});
}

// First position whose literal would start the decoder's tail.
uint32_t tail_boundary(block_span block) {
    return block.end - std::min(block.end - block.begin, TAIL_LENGTH_MAX);
}

int32_t match_saving(match_candidate m, const parse_settings& settings) {
    const uint32_t length = std::min(m.length, MAX_MATCH_LENGTH);
    return int32_t(LITERAL_BITS * length) - int32_t(match_bits(m.offset, length, settings));
}

// Positions to step after `misses` searches in a row found nothing.
uint32_t skip_step(uint32_t misses, const parse_settings& settings) {
    return settings.skip_shift == 0 ? 1 : 1 + (misses >> settings.skip_shift);
}

// Positions stepped over are not searched, and not put in the tables either.
void pass_over(match_finder& mf, uint32_t pos) {
    mf.next_insert = std::max(mf.next_insert, pos);
}

// Takes literals just before a match into it while the bytes allow: a
// search that stepped over positions finds a match later than it begins.
void extend_back(const match_finder& mf, block_span block, std::vector<parse_item>& items,
                 uint32_t& pos, uint32_t& length, uint32_t offset) {
    while (!items.empty() && items.back().offset == 0 && pos - offset > block.history_begin &&
           mf.data[pos - 1] == mf.data[pos - 1 - offset]) {
        assert(pos > block.begin);
        --pos;
        ++length;
        if (--items.back().length == 0) items.pop_back();
    }
}

// Few positions of a match are worth remembering for the fastest level.
constexpr uint32_t QUICK_INSERT_STRIDE = 4;

} // namespace

void parse_block_greedy(match_finder& mf, block_span block, const parse_settings& settings,
                        std::vector<parse_item>& items) {
    const uint32_t tail_from = tail_boundary(block);
    uint32_t pos = block.begin;
    uint32_t misses = 0;
    while (pos < tail_from) {
        uint32_t offset = 0;
        const uint32_t length =
            find_match_quick(mf, pos, block.history_begin, block.end - pos, offset);
        // Without an extra price every match the search finds saves bits.
        if (length != 0 &&
            (settings.match_extra_bits == 0 || match_saving({length, offset}, settings) > 0)) {
            uint32_t start = pos;
            uint32_t total = length;
            extend_back(mf, block, items, start, total, offset);
            append_match(items, total, offset);
            for (uint32_t p = pos + 1; p + 1 < pos + length; p += QUICK_INSERT_STRIDE)
                insert_quick(mf, p);
            insert_quick(mf, pos + length - 1);
            pos += length;
            misses = 0;
            continue;
        }
        const uint32_t step = std::min(skip_step(misses++, settings), tail_from - pos);
        append_literals(items, step);
        pos += step;
    }
    // Once a literal falls in the tail stretch, the rest must be literals.
    append_literals(items, block.end - std::min(pos, block.end));
}

void parse_block_lazy(match_finder& mf, block_span block, const parse_settings& settings,
                      std::vector<parse_item>& items) {
    const uint32_t tail_from = tail_boundary(block);
    match_candidate found[MAX_MATCH_CANDIDATES];
    uint32_t pos = block.begin;
    uint32_t misses = 0;
    while (pos < block.end) {
        const uint32_t count = find_matches(mf, pos, block.history_begin, block.end - pos, found);
        if (count == 0 || match_saving(found[count - 1], settings) <= 0) {
            // Once a literal falls in the tail stretch, the rest must be literals.
            if (pos >= tail_from) {
                append_literals(items, block.end - pos);
                return;
            }
            const uint32_t step = std::min(skip_step(misses++, settings), tail_from - pos);
            append_literals(items, step);
            pos += step;
            if (step > 1) pass_over(mf, pos);
            continue;
        }
        misses = 0;
        match_candidate best = found[count - 1];
        // A literal here followed by a better match one byte on may pay.
        while (pos + 1 < tail_from && best.length < mf.nice_length) {
            const uint32_t next_count =
                find_matches(mf, pos + 1, block.history_begin, block.end - pos - 1, found);
            if (next_count == 0) break;
            const match_candidate next = found[next_count - 1];
            if (match_saving(next, settings) <=
                match_saving(best, settings) + int32_t(LITERAL_BITS))
                break;
            append_literals(items, 1);
            ++pos;
            best = next;
        }
        uint32_t start = pos;
        uint32_t total = best.length;
        extend_back(mf, block, items, start, total, best.offset);
        append_match(items, total, best.offset);
        pos += best.length;
    }
}

void parse_block_optimal(match_finder& mf, block_span block, const parse_settings& settings,
                         std::vector<parse_item>& items) {
    constexpr uint32_t UNREACHED = std::numeric_limits<uint32_t>::max();
    const uint32_t tail_from = tail_boundary(block);
    const uint32_t table_size =
        std::min(block.end - block.begin, SEGMENT_LENGTH + SEGMENT_SLACK) + 1;
    std::vector<uint32_t> cost(table_size);
    std::vector<uint16_t> step_length(table_size);
    std::vector<uint32_t> step_offset(table_size);
    std::vector<parse_item> reversed;
    match_candidate found[MAX_MATCH_CANDIDATES];

    uint32_t seg_begin = block.begin;
    while (seg_begin < block.end) {
        const bool last = block.end - seg_begin <= SEGMENT_LENGTH + SEGMENT_SLACK;
        const uint32_t seg_end = last ? block.end : seg_begin + SEGMENT_LENGTH;
        const uint32_t n = seg_end - seg_begin;
        std::fill(cost.begin(), cost.begin() + n + 1, UNREACHED);
        cost[0] = 0;
        auto relax = [&](uint32_t to, uint32_t price, uint32_t length, uint32_t offset) {
            if (price < cost[to]) {
                cost[to] = price;
                step_length[to] = uint16_t(length);
                step_offset[to] = offset;
            }
        };

        uint32_t misses = 0;
        for (uint32_t i = 0; i < n;) {
            const uint32_t pos = seg_begin + i;
            if (cost[i] == UNREACHED) {
                ++i;
                continue;
            }
            // In the tail stretch only matches go on from here; the all-literal
            // ending is priced when the best end is chosen below.
            if (pos < tail_from) relax(i + 1, cost[i] + LITERAL_BITS, 1, 0);
            const uint32_t count = find_matches(mf, pos, block.history_begin, n - i, found);
            if (count != 0 && found[count - 1].length >= mf.nice_length) {
                // A long match is taken whole: trying every way into it costs
                // much time and gains little.
                const match_candidate m = found[count - 1];
                const uint32_t length = std::min(m.length, MAX_MATCH_LENGTH);
                relax(i + length, cost[i] + match_bits(m.offset, length, settings), length,
                      m.offset);
                i += length;
                continue;
            }
            uint32_t length = MIN_MATCH_LENGTH;
            for (uint32_t k = 0; k < count; ++k) {
                const uint32_t longest = std::min(found[k].length, MAX_MATCH_LENGTH);
                for (; length <= longest; ++length)
                    relax(i + length, cost[i] + match_bits(found[k].offset, length, settings),
                          length, found[k].offset);
            }
            ++i;
            misses = count == 0 ? misses + 1 : 0;
            // Stepped-over positions go on as literals only.
            const uint32_t step = skip_step(misses, settings);
            for (uint32_t k = 1; k < step && i < n; ++k, ++i)
                if (cost[i] != UNREACHED && seg_begin + i < tail_from)
                    relax(i + 1, cost[i] + LITERAL_BITS, 1, 0);
            if (step > 1) pass_over(mf, seg_begin + i);
        }

        // The end of a block may come as literals from any point in the tail
        // stretch on, or straight after a match.
        uint32_t end = n;
        if (last) {
            uint32_t best = UNREACHED;
            for (uint32_t j = tail_from - seg_begin; j <= n; ++j) {
                if (cost[j] == UNREACHED) continue;
                const uint32_t price = cost[j] + LITERAL_BITS * (n - j);
                if (price < best) {
                    best = price;
                    end = j;
                }
            }
        }
        reversed.clear();
        for (uint32_t j = end; j > 0; j -= step_length[j])
            reversed.push_back({step_length[j], step_offset[j], 0});
        for (auto it = reversed.rbegin(); it != reversed.rend(); ++it) {
            if (it->offset == 0)
                append_literals(items, it->length);
            else
                append_match(items, it->length, it->offset);
        }
        append_literals(items, n - end);
        seg_begin = seg_end;
    }
}
