// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// A reproducible source of the random choices that --seed asks for. When it
// is off, every question gets the answer that gives the smallest output, so
// callers need no second code path.
struct variation {
    bool enabled = false;
    uint64_t state = 0;
};

variation make_variation(uint64_t seed);

// True with the given chance in percent; always false when disabled.
bool vary_chance(variation& v, uint32_t percent);

// A number below `bound` (which must be at least 1); 0 when disabled.
uint32_t vary_below(variation& v, uint32_t bound);

// Random bits; 0 when disabled.
uint32_t vary_bits(variation& v);
