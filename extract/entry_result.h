// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

#include "extract/name_components.h"

// What became of one entry; --json gives each its word.
enum class entry_result : unsigned char {
    listed,
    ok,
    written,
    kept,
    refused,
    damaged,
    short_stream,
    checksum_mismatch,
    outside,
    failed,
    // Failed for want of room: the option forms stop there.
    out_of_space,
};

// Room for a message's reason: a host error text or a name's prefix.
constexpr size_t REASON_SIZE = 256 + NAME_TEXT_BUFFER_SIZE;

const char* result_word(entry_result result);

// Whether the entry leaves the run short of a full success.
inline bool is_failure(entry_result result) {
    return result != entry_result::listed && result != entry_result::ok &&
           result != entry_result::written && result != entry_result::kept;
}
