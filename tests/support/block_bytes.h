// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/payload_items.h"

// Blocks of a compressed stream written out by hand: a header whose
// stored_size covers `payload`, then the payload. `flags` is written as
// given apart from the long-header bit, which the header's size decides, so
// that the unused bits can hold anything.

// A short header: `payload` of at most 252 bytes, `decoded_size` at most 255.
bytes short_block(uint8_t flags, const bytes& payload, uint32_t decoded_size);
bytes long_block(uint8_t flags, const bytes& payload, uint32_t decoded_size);

// A stored block of `content`, and a compressed block of `items`, both with a
// long header.
bytes stored_block(const bytes& content);
bytes compressed_block(const std::vector<payload_item>& items, uint32_t decoded_size);
