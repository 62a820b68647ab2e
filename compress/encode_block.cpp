// SPDX-License-Identifier: MIT
#include "compress/encode_block.h"

#include <cassert>
#include <limits>

#include "common/block_format.h"
#include "common/u32le.h"
#include "compress/match_form.h"

namespace {

constexpr uint32_t NO_TAIL = std::numeric_limits<uint32_t>::max();
constexpr uint32_t TAIL_JUNK_PERCENT = 50;

// The decoder's view of the items: one flag and one output length each.
struct item_flags {
    std::vector<uint8_t> is_match;
    std::vector<uint16_t> length;
};

item_flags flatten(std::span<const parse_item> items) {
    item_flags flat;
    for (const parse_item& item : items) {
        if (item.offset == 0) {
            flat.is_match.insert(flat.is_match.end(), item.length, 0);
            flat.length.insert(flat.length.end(), item.length, 1);
        } else {
            flat.is_match.push_back(1);
            flat.length.push_back(uint16_t(item.length));
        }
    }
    return flat;
}

// Index of the item at which the decoder starts its literal tail, found the
// way the decoder groups literals into runs; NO_TAIL when the block ends with
// a match or is empty.
uint32_t find_tail_item(const item_flags& flat, block_span block) {
    const uint32_t count = uint32_t(flat.is_match.size());
    uint32_t pos = block.begin;
    for (uint32_t k = 0; k < count;) {
        if (flat.is_match[k]) {
            pos += flat.length[k++];
            continue;
        }
        if (block.end - pos < LITERAL_RUN_MIN_LEFT) return k;
        uint32_t run = 1;
        while (run < LITERAL_RUN_MAX && (k + run) % ITEMS_PER_CONTROL_WORD != 0 &&
               !flat.is_match[k + run])
            ++run;
        k += run;
        pos += run;
    }
    return NO_TAIL;
}

} // namespace

void append_block_payload(std::vector<uint8_t>& out, const uint8_t* content, block_span block,
                          std::span<const parse_item> items, variation& v) {
    const item_flags flat = flatten(items);
    const uint32_t count = uint32_t(flat.is_match.size());
    const uint32_t tail_item = find_tail_item(flat, block);
    const bool junk_in_tail = tail_item != NO_TAIL && vary_chance(v, TAIL_JUNK_PERCENT);

    size_t word_at = out.size();
    uint32_t word = 0;
    uint32_t k = 0;
    auto next_item = [&](bool is_match) {
        const uint32_t slot = k % ITEMS_PER_CONTROL_WORD;
        if (slot == 0) {
            if (k != 0) write_u32le(out.data() + word_at, word | CONTROL_SENTINEL);
            word_at = out.size();
            out.insert(out.end(), CONTROL_WORD_SIZE, 0);
            word = 0;
        }
        // Past the tail's first literal the decoder takes every item as a
        // literal without looking at its flag.
        const bool flag = junk_in_tail && k > tail_item ? (vary_bits(v) & 1) != 0 : is_match;
        word |= uint32_t(flag) << slot;
        ++k;
    };

    uint32_t pos = block.begin;
    for (const parse_item& item : items) {
        if (item.offset == 0) {
            for (uint32_t i = 0; i < item.length; ++i) {
                next_item(false);
                out.push_back(content[pos + i]);
            }
        } else {
            assert(item.offset >= MIN_MATCH_OFFSET && pos - block.history_begin >= item.offset);
            next_item(true);
            const int form =
                item.form != 0 ? item.form : shortest_match_form(item.offset, item.length);
            append_match_header(out, form, item.offset, item.length);
        }
        pos += item.length;
    }
    assert(pos == block.end && k == count);

    // The flag after a final match must be 0, in one more control word if
    // the match took the last slot; the bits after that are never examined.
    const bool ends_with_match = count != 0 && flat.is_match[count - 1];
    uint32_t free_slot = count % ITEMS_PER_CONTROL_WORD;
    if (count == 0 || (ends_with_match && free_slot == 0)) {
        if (count != 0) write_u32le(out.data() + word_at, word | CONTROL_SENTINEL);
        word_at = out.size();
        out.insert(out.end(), CONTROL_WORD_SIZE, 0);
        word = 0;
        free_slot = 0;
    } else if (free_slot == 0) {
        free_slot = ITEMS_PER_CONTROL_WORD; // the last word is full
    }
    const uint32_t first_junk = free_slot + (ends_with_match || count == 0 ? 1 : 0);
    if (first_junk < ITEMS_PER_CONTROL_WORD) {
        const uint32_t junk_mask = (CONTROL_SENTINEL - 1) & ~((1u << first_junk) - 1);
        word |= vary_bits(v) & junk_mask;
    }
    write_u32le(out.data() + word_at, word | CONTROL_SENTINEL);
}
