#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "compress/plan_blocks.h"

constexpr int MIN_LEVEL = 1;
constexpr int MAX_LEVEL = 4;
constexpr int DEFAULT_LEVEL = 3;

struct encode_options {
    int level = DEFAULT_LEVEL;
    uint32_t block_size = DEFAULT_BLOCK_SIZE;
    bool vary = false; // take seeded detours that still decode to the same content
    uint64_t seed = 0;
};

// The compressed stream for `content` (less than 4 GiB): blocks with their
// headers, each block compressed or stored, whichever is smaller. Decodes
// to exactly `content`.
std::vector<uint8_t> encode_stream(std::span<const uint8_t> content, const encode_options& options);
