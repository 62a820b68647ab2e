// SPDX-License-Identifier: MIT
#pragma once

#include <vector>

#include "compress/match_finder.h"
#include "compress/parse_item.h"

// Both parsers append items that cover the block exactly, with matches of 3
// to 258 bytes that stay inside the block and its history, and no match after
// a literal in the block's last 11 bytes.

// A match from close behind decodes slower: its copy reads bytes the decoder
// has only just written, which must first leave the store buffer. From fewer
// than NEAR_MATCH_OFFSET bytes back it also cannot take whole 16-byte moves,
// and costs about twice a match's usual time; from fewer than
// CLOSE_MATCH_OFFSET, about one and a half times. Its extra price is raised
// alike.
constexpr uint32_t NEAR_MATCH_OFFSET = 16;
constexpr uint32_t CLOSE_MATCH_OFFSET = 32;

struct parse_settings {
    // Added to every match's price in bits, raised for a match from close
    // behind (above): fewer, longer, farther matches decode faster for a few
    // bits more.
    uint32_t match_extra_bits = 0;
    // After 2^skip_shift positions in a row without a match, the search
    // steps over positions, one more per 2^skip_shift misses, so content that
    // does not compress passes quickly; 0 searches at every position.
    uint32_t skip_shift = 0;
};

// The newest position with the same hash, taken at once when it matches.
// Fastest.
void parse_block_greedy(match_finder& mf, block_span block, const parse_settings& settings,
                        std::vector<parse_item>& items);

// One match search per position, with one step of look-ahead before taking a
// match. Fast.
void parse_block_lazy(match_finder& mf, block_span block, const parse_settings& settings,
                      std::vector<parse_item>& items);

// The cheapest parse in payload bits, by dynamic programming over every
// length of every match found. Smaller output, slower.
void parse_block_optimal(match_finder& mf, block_span block, const parse_settings& settings,
                         std::vector<parse_item>& items);
