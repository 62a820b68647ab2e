// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/bytes.h"

// Archives written out record by record through the container's codec
// (common/archive_codec.h), with every field free to take any value,
// well-formed or not, for the shapes of damage.

// A chunk: its header, then `payload`.
bytes chunk(uint32_t type, const bytes& payload);

// Sets the length field of the chunk whose header starts at `chunk_at`,
// whatever its payload holds.
void set_chunk_length(bytes& archive, size_t chunk_at, uint32_t length);

struct entry_fields {
    uint32_t crc;
    uint32_t data_offset;
    uint32_t unpacked_length;
    uint32_t packed_length;
    std::string name;     // stored with a terminator after it
    int name_length = -1; // stored length when not name.size() + 1: the name
                          // cut, or padded with zeros, to it
};

// One file entry: its header, then its name scrambled with its crc's key.
bytes entry_bytes(const entry_fields& e);

// A file table chunk holding `entries`, back to back.
bytes file_table(const std::vector<entry_fields>& entries);
