// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>

#include "common/archive_reader.h"
#include "extract/entry_content.h"

// Whether a file of the tree still holds what an entry of the original
// archive holds.
enum class comparison {
    same,    // the same size, CRC-32 and bytes, and the entry decodes whole
    differs, // the file was changed
    damaged, // the entry's content cannot be read whole: `result` says why
};

// Decodes the entry only when the size and the CRC-32 agree, and then block
// by block, each compared while it is in the cache.
comparison compare_content(content_room* room, const archive_entry& entry,
                           std::span<const uint8_t> file, entry_result* result);
