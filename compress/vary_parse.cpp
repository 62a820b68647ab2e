// SPDX-License-Identifier: MIT
#include "compress/vary_parse.h"

#include <algorithm>

#include "common/block_format.h"
#include "compress/match_header.h"

namespace {

constexpr uint32_t LITERALS_PERCENT = 8;
constexpr uint32_t SPLIT_PERCENT = 10;
constexpr uint32_t LONGER_FORM_PERCENT = 30;

int pick_form(uint32_t offset, uint32_t length, variation& v) {
    int fitting[MATCH_FORM_LAST];
    int count = 0;
    for (int form = MATCH_FORM_FIRST; form <= MATCH_FORM_LAST; ++form)
        if (match_form_fits(form, offset, length)) fitting[count++] = form;
    // Most of the time the first fitting form, the lowest-numbered, is kept; otherwise any fitting
    // form is drawn with equal chance.
    if (!vary_chance(v, LONGER_FORM_PERCENT)) return fitting[0];
    return fitting[vary_below(v, uint32_t(count))];
}

} // namespace

void vary_parse(std::vector<parse_item>& items, block_span block, variation& v) {
    if (!v.enabled) return;
    // The start of the block's last TAIL_LENGTH_MAX bytes, or block.begin when the block is no
    // longer than that.
    const uint32_t tail_from = block.end - std::min(block.end - block.begin, TAIL_LENGTH_MAX);
    // Stays at items.size() when the parse has no match, so no index equals it.
    size_t last_match = items.size();
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].offset != 0) last_match = i;

    // A split adds one item per match, so the reserve allows an eighth more than the parse holds.
    std::vector<parse_item> varied;
    varied.reserve(items.size() + items.size() / 8);
    // Tracks each item's output position for the test against tail_from.
    uint32_t pos = block.begin;
    for (size_t i = 0; i < items.size(); ++i) {
        const parse_item item = items[i];
        const uint32_t next_pos = pos + item.length;
        if (item.offset == 0) {
            varied.push_back(item);
        } else if ((next_pos <= tail_from || i == last_match) && vary_chance(v, LITERALS_PERCENT)) {
            // Literals inside the tail stretch are safe only when no match follows.
            varied.push_back({item.length, 0, 0});
        } else if (item.length >= 2 * MIN_MATCH_LENGTH && vary_chance(v, SPLIT_PERCENT)) {
            // The first part takes from MIN_MATCH_LENGTH to length - MIN_MATCH_LENGTH, so both
            // parts are at least MIN_MATCH_LENGTH long. For example, with length 10 and a minimum
            // of 3, vary_below(v, 5) gives 0 to 4, so the parts are 3+7 up to 7+3.
            const uint32_t first =
                MIN_MATCH_LENGTH + vary_below(v, item.length - 2 * MIN_MATCH_LENGTH + 1);
            const uint32_t second = item.length - first;
            varied.push_back({first, item.offset, pick_form(item.offset, first, v)});
            // Both parts keep the offset, so the second part copies on from where the first ended.
            varied.push_back({second, item.offset, pick_form(item.offset, second, v)});
        } else {
            varied.push_back({item.length, item.offset, pick_form(item.offset, item.length, v)});
        }
        pos = next_pos;
    }
    items.swap(varied);
}
