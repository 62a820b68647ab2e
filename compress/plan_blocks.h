// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

#include "compress/parse_item.h"
#include "compress/variation.h"

// Blocks of at least this size always take the direct path and so may refer
// to the whole stream before them; the default keeps every block of a large
// entry there.
constexpr uint32_t DEFAULT_BLOCK_SIZE = 262144;

// Splits `size` content bytes into blocks of `block_size` and decides each
// block's path with the fit test on the running window fill, which
// fixes how far back the block's matches may reach. When blocks are larger
// than the window, a short rest is folded into the block before it instead of
// becoming a window-path block that would see none of the stream before it.
// With variation the sizes are random, with a bias to blocks that end exactly
// at the window's end or one byte past it, and to empty blocks.
std::vector<block_span> plan_blocks(uint32_t size, uint32_t block_size, variation& v);
