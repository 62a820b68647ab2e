// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/block_format.h"

constexpr uint32_t STREAM_STATE_SIZE = 131088;

// The history that consecutive blocks of one stream share. The storage runs 8
// bytes past the window so that the up to 3 bytes a match move stores past its
// end stay inside it when a block ends at the window's last byte.
struct stream_state {
    uint32_t fill;     // bytes of window holding blocks decoded through it since the last reset
    uint32_t reserved; // cleared with the rest; nothing reads it
    uint8_t window[STREAM_WINDOW_SIZE];
    uint8_t spare[STREAM_STATE_SIZE - 2 * sizeof(uint32_t) - STREAM_WINDOW_SIZE];
};

static_assert(sizeof(stream_state) == STREAM_STATE_SIZE);
static_assert(offsetof(stream_state, window) == 2 * sizeof(uint32_t));
// Room for the stores a match move makes past the window's last byte.
static_assert(sizeof(stream_state::spare) >= MATCH_STORE_OVERRUN);
