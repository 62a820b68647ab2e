// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

struct match_candidate {
    uint32_t length;
    uint32_t offset;
};

// Hash chains over one stream's content. Chains are kept only as far back as
// the longest offset reaches, so memory does not grow with the content.
struct match_finder {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t hash_bits = 0;
    uint32_t chain_depth = 0;
    uint32_t nice_length = 0;         // a match this long ends the search
    uint32_t next_insert = 0;         // positions below this are in the tables
    std::vector<uint32_t> head;       // 4-byte hash -> newest position + 1, 0 for none
    std::vector<uint32_t> short_head; // 3-byte hash -> newest position + 1, 0 for none
    std::vector<uint32_t> chain; // position mod window -> older position + 1 with the same hash
};

constexpr uint32_t MAX_MATCH_CANDIDATES = 48;

match_finder make_match_finder(const uint8_t* data, uint32_t size, uint32_t chain_depth,
                               uint32_t nice_length);

// Adds every position below `end` to the chains.
void insert_positions(match_finder& mf, uint32_t end);

// Matches for the bytes at `pos` whose source lies at or after `history_begin`,
// no longer than `max_length`. Writes them to `out` in order of increasing
// length, each the nearest found for its length, and returns their number.
// Inserts `pos` and every position before it.
uint32_t find_matches(match_finder& mf, uint32_t pos, uint32_t history_begin, uint32_t max_length,
                      match_candidate* out);

// The fastest level's search: only the newest earlier position with the same
// 4-byte hash, and no chains kept. Makes `pos` that newest position and
// returns the match's length (0 for none) with its offset in `offset`.
uint32_t find_match_quick(match_finder& mf, uint32_t pos, uint32_t history_begin,
                          uint32_t max_length, uint32_t& offset);
// Makes `pos` the newest position of its hash for find_match_quick.
void insert_quick(match_finder& mf, uint32_t pos);

// The number of equal bytes at a and b, at most `limit`.
uint32_t common_length(const uint8_t* a, const uint8_t* b, uint32_t limit);
