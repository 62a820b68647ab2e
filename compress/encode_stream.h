// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "compress/plan_blocks.h"

constexpr int MIN_LEVEL = 1;
constexpr int MAX_LEVEL = 5;
constexpr int DEFAULT_LEVEL = 3;
// The default level's price of a match's decoding, in bits.
constexpr uint32_t DEFAULT_MATCH_EXTRA_BITS = 12;
constexpr uint32_t MAX_MATCH_EXTRA_BITS = 64;

struct encode_options {
    int level = DEFAULT_LEVEL;
    uint32_t block_size = DEFAULT_BLOCK_SIZE;
    // Bits added to each match's price, for output that decodes faster; -1
    // takes the level's own.
    int32_t match_extra_bits = -1;
    bool vary = false; // take seeded detours that still decode to the same content
    uint64_t seed = 0;
};

// The compressed stream for `content` (less than 4 GiB): blocks with their
// headers, each block compressed or stored, whichever is smaller. Decodes
// to exactly `content`.
std::vector<uint8_t> encode_stream(std::span<const uint8_t> content, const encode_options& options);

// The same stream, written to `out` only when it is smaller than `content`;
// otherwise returns false with `out` empty, as soon as that is certain. For a
// caller that stores the content itself when the stream does not pay: content
// that never compresses is not copied at all.
bool encode_stream_if_smaller(std::span<const uint8_t> content, const encode_options& options,
                              std::vector<uint8_t>& out);
