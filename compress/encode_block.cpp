// SPDX-License-Identifier: MIT
#include "compress/encode_block.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>

#include "common/block_format.h"
#include "common/u32le.h"
#include "compress/match_header.h"

namespace {

constexpr uint32_t NO_TAIL = std::numeric_limits<uint32_t>::max();
constexpr uint32_t TAIL_JUNK_PERCENT = 50;

// The items with neighbouring literal items joined, so that a literal item
// is always followed by a match or the end.
std::vector<parse_item> joined(std::span<const parse_item> items) {
    std::vector<parse_item> out;
    out.reserve(items.size());
    for (const parse_item& item : items) {
        if (item.offset == 0 && !out.empty() && out.back().offset == 0)
            out.back().length += item.length;
        else
            out.push_back(item);
    }
    return out;
}

// Index, counted in items as the decoder counts them (each literal one
// item), of the item at which the decoder starts its literal tail, found the
// way the decoder groups literals into runs; NO_TAIL when the block ends with
// a match or is empty.
uint32_t find_tail_item(std::span<const parse_item> items, block_span block) {
    uint32_t k = 0;
    uint32_t pos = block.begin;
    for (const parse_item& item : items) {
        if (item.offset != 0) {
            ++k;
            pos += item.length;
            continue;
        }
        // A stretch whose last literal still leaves a run room to start holds
        // no tail; only the stretch that reaches the block's last bytes is
        // walked run by run.
        if (block.end - (pos + item.length - 1) > TAIL_LENGTH_MAX) {
            k += item.length;
            pos += item.length;
            continue;
        }
        for (uint32_t left = item.length; left != 0;) {
            if (block.end - pos <= TAIL_LENGTH_MAX) return k;
            uint32_t run = 1;
            while (run < LITERAL_RUN_MAX && (k + run) % ITEMS_PER_CONTROL_WORD != 0 && run < left)
                ++run;
            k += run;
            pos += run;
            left -= run;
        }
    }
    return NO_TAIL;
}

// Short literal stretches are copied as one move of this size where the
// content has that many bytes left in the block.
constexpr uint32_t LITERAL_MOVE = 16;

// The most payload bytes a block of `size` content bytes can take, with room
// for the stores that run past what they keep (a match header's whole word, a
// literal move): a byte per literal, at most MAX_MATCH_HEADER_SIZE per match
// of at least MIN_MATCH_LENGTH bytes, a control word per ITEMS_PER_CONTROL_WORD
// items and two more.
size_t payload_bound(uint32_t size) {
    constexpr uint32_t PER_MATCH =
        (MAX_MATCH_HEADER_SIZE + MIN_MATCH_LENGTH - 1) / MIN_MATCH_LENGTH;
    static_assert(PER_MATCH >= 1);
    return size_t{size} * PER_MATCH + CONTROL_WORD_SIZE * (size / ITEMS_PER_CONTROL_WORD + 2) +
           std::max(MAX_MATCH_HEADER_SIZE, LITERAL_MOVE);
}

} // namespace

void append_block_payload(std::vector<uint8_t>& out, const uint8_t* content, block_span block,
                          std::span<const parse_item> given, variation& v) {
    const std::vector<parse_item> items = joined(given);
    const uint32_t tail_item = find_tail_item(items, block);
    const bool junk_in_tail = tail_item != NO_TAIL && vary_chance(v, TAIL_JUNK_PERCENT);

    // Written through a cursor into room sized for the worst case, then cut
    // to what was written: appending byte by byte cost more than the parse.
    const size_t start = out.size();
    out.resize(start + payload_bound(block.end - block.begin));
    uint8_t* const base = out.data();
    uint8_t* at = base + start;

    uint8_t* word_at = at;
    uint32_t word = 0;
    uint32_t k = 0;
    auto start_word = [&] {
        word_at = at;
        at += CONTROL_WORD_SIZE;
        word = 0;
    };
    auto start_word_if_due = [&] {
        if (k % ITEMS_PER_CONTROL_WORD != 0) return;
        if (k != 0) write_u32le(word_at, word | CONTROL_SENTINEL);
        start_word();
    };
    auto next_item = [&](bool is_match) {
        start_word_if_due();
        // Past the tail's first literal the decoder takes every item as a
        // literal without looking at its flag.
        const bool flag = junk_in_tail && k > tail_item ? (vary_bits(v) & 1) != 0 : is_match;
        word |= uint32_t(flag) << (k % ITEMS_PER_CONTROL_WORD);
        ++k;
    };

    uint32_t pos = block.begin;
    bool last_is_match = false;
    for (const parse_item& item : items) {
        if (item.offset == 0) {
            if (junk_in_tail) {
                for (uint32_t i = 0; i < item.length; ++i) {
                    next_item(false);
                    *at++ = content[pos + i];
                }
            } else {
                // A literal's flag is 0, so literals go out in stretches
                // between control words.
                for (uint32_t i = 0; i < item.length;) {
                    start_word_if_due();
                    const uint32_t take = std::min(item.length - i, ITEMS_PER_CONTROL_WORD -
                                                                        k % ITEMS_PER_CONTROL_WORD);
                    const uint8_t* const from = content + pos + i;
                    if (take <= LITERAL_MOVE && block.end - (pos + i) >= LITERAL_MOVE)
                        std::memcpy(at, from, LITERAL_MOVE);
                    else
                        std::memcpy(at, from, take);
                    at += take;
                    k += take;
                    i += take;
                }
            }
            last_is_match = false;
        } else {
            assert(item.offset >= MIN_MATCH_OFFSET && pos - block.history_begin >= item.offset);
            next_item(true);
            const int form =
                item.form != 0 ? item.form : shortest_match_form(item.offset, item.length);
            at = write_match_header(at, form, item.offset, item.length);
            last_is_match = true;
        }
        pos += item.length;
    }
    assert(pos == block.end);
    const uint32_t count = k;

    // The flag after a final match must be 0, in one more control word if
    // the match took the last slot; the bits after that are never examined.
    const bool ends_with_match = count != 0 && last_is_match;
    uint32_t free_slot = count % ITEMS_PER_CONTROL_WORD;
    if (count == 0 || (ends_with_match && free_slot == 0)) {
        if (count != 0) write_u32le(word_at, word | CONTROL_SENTINEL);
        start_word();
        free_slot = 0;
    } else if (free_slot == 0) {
        free_slot = ITEMS_PER_CONTROL_WORD; // the last word is full
    }
    const uint32_t first_junk = free_slot + (ends_with_match || count == 0 ? 1 : 0);
    if (first_junk < ITEMS_PER_CONTROL_WORD) {
        const uint32_t junk_mask = (CONTROL_SENTINEL - 1) & ~((1u << first_junk) - 1);
        word |= vary_bits(v) & junk_mask;
    }
    write_u32le(word_at, word | CONTROL_SENTINEL);
    assert(size_t(at - base) <= out.size());
    out.resize(size_t(at - base));
}
