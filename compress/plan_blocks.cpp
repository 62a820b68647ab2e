// SPDX-License-Identifier: MIT
#include "compress/plan_blocks.h"

#include <algorithm>
#include <cassert>

#include "common/block_format.h"

namespace {

uint32_t varied_block_size(uint32_t fill, uint32_t remaining, variation& v) {
    const uint32_t room = STREAM_WINDOW_SIZE - fill;
    switch (vary_below(v, 8)) {
    case 0:
        return 0;
    case 1:
        return room; // fills the window to its last byte
    case 2:
        return room + 1; // one byte too many: the direct path
    case 3:
        return 1 + vary_below(v, 300);
    case 4:
        return 1 + vary_below(v, 24);
    default:
        return 1 + vary_below(v, std::min(remaining, STREAM_WINDOW_SIZE + STREAM_WINDOW_SIZE / 2));
    }
}

} // namespace

std::vector<block_span> plan_blocks(uint32_t size, uint32_t block_size, variation& v) {
    assert(block_size >= 1);
    std::vector<block_span> blocks;
    uint32_t fill = 0;
    uint32_t pos = 0;
    while (pos < size) {
        const uint32_t remaining = size - pos;
        uint32_t take;
        if (v.enabled) {
            take = std::min(varied_block_size(fill, remaining, v), remaining);
        } else {
            take = std::min(block_size, remaining);
            if (block_size > STREAM_WINDOW_SIZE && remaining - take <= STREAM_WINDOW_SIZE)
                take = remaining;
        }
        // A block that fits what is left of the window goes through it and
        // sees only the window; any other block is decoded in place, sees the
        // whole stream, and empties the window.
        const bool window_path = takes_window_path(fill, take);
        blocks.push_back({pos, pos + take, window_path ? pos - fill : 0});
        fill = window_path ? fill + take : 0;
        pos += take;
    }
    return blocks;
}
