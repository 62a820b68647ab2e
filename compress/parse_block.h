#pragma once

#include <vector>

#include "compress/match_finder.h"
#include "compress/parse_item.h"

// Both parsers append items that cover the block exactly, with matches of 3
// to 258 bytes that stay inside the block and its history, and no match after
// a literal in the block's last 11 bytes.

// One match search per position, with one step of look-ahead before taking a
// match. Fast.
void parse_block_lazy(match_finder& mf, block_span block, std::vector<parse_item>& items);

// The cheapest parse in payload bits, by dynamic programming over every
// length of every match found. Smaller output, slower.
void parse_block_optimal(match_finder& mf, block_span block, std::vector<parse_item>& items);
