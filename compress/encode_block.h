// SPDX-License-Identifier: MIT
#pragma once

#include <span>
#include <vector>

#include "compress/parse_item.h"
#include "compress/variation.h"

// Appends the compressed payload that decodes to content[block.begin,
// block.end) by the given parse: control words every 31 items, literals,
// match headers, the flag 0 after a final match. With variation, flags that
// the decoder never examines (after the block's last item, inside the
// literal tail) are filled with random bits.
void append_block_payload(std::vector<uint8_t>& out, const uint8_t* content, block_span block,
                          std::span<const parse_item> items, variation& v);
