// SPDX-License-Identifier: MIT
#pragma once

#include <vector>

#include "compress/parse_item.h"
#include "compress/variation.h"

// Rewrites a block's parse with seeded detours that decode to the same bytes:
// a match given as literals, a match split in two, a longer header than the
// shortest that fits. Keeps every rule that the parsers keep. A disabled
// variation leaves the parse as it is.
void vary_parse(std::vector<parse_item>& items, block_span block, variation& v);
