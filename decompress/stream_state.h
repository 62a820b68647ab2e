// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/block_format.h"

// The history that consecutive blocks of one stream share, in storage of
// STREAM_STATE_SIZE bytes: 131088 = 8 + 131072 + 8.
// - The first 8 are `fill` and `reserved`. `reserved` reads nothing and means
//   nothing; it is there so that the window starts 8 bytes in, on the
//   alignment an allocation gives, and it is cleared with the rest so that no
//   byte of the record is left undefined.
// - Then the window itself, STREAM_WINDOW_SIZE bytes.
// - Then 8 spare bytes, which no content ever occupies: the up to
//   MATCH_STORE_OVERRUN bytes that a match move stores past a match's end land
//   there when a block ends at the window's last byte. 8 rather than 3 keeps
//   the whole a multiple of 8, as an array of records would need.
constexpr uint32_t STREAM_STATE_SIZE = 131088;

struct stream_state {
    uint32_t fill;     // bytes of window holding blocks decoded through it since the last reset
    uint32_t reserved; // see above
    uint8_t window[STREAM_WINDOW_SIZE];
    uint8_t spare[STREAM_STATE_SIZE - 2 * sizeof(uint32_t) - STREAM_WINDOW_SIZE];
};

static_assert(sizeof(stream_state) == STREAM_STATE_SIZE);
static_assert(offsetof(stream_state, window) == 2 * sizeof(uint32_t));
// Room for the stores a match move makes past the window's last byte.
static_assert(sizeof(stream_state::spare) >= MATCH_STORE_OVERRUN);
