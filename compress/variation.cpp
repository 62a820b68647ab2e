// SPDX-License-Identifier: MIT
#include "compress/variation.h"

#include <cassert>

namespace {

// splitmix64: tiny, fast, and every seed gives a usable sequence.
uint64_t next_random(variation& v) {
    // Each call advances the state by the same constant before mixing it, so the sequence depends
    // only on the seed and how many draws came before.
    uint64_t z = (v.state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

} // namespace

variation make_variation(uint64_t seed) {
    return {true, seed};
}

bool vary_chance(variation& v, uint32_t percent) {
    // When disabled, the && skips next_random, so the state does not advance.
    return v.enabled && next_random(v) % 100 < percent;
}

uint32_t vary_below(variation& v, uint32_t bound) {
    assert(bound >= 1);
    return v.enabled ? uint32_t(next_random(v) % bound) : 0;
}

uint32_t vary_bits(variation& v) {
    // The top half of the 64-bit output.
    return v.enabled ? uint32_t(next_random(v) >> 32) : 0;
}
