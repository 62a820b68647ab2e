// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/archive_reader.h"

// An archive read whole for repacking: every chunk in its order, file
// tables and the others alike, and every file entry with the table that
// holds it. Its bytes are the caller's (a mapped file) and must outlast it.

struct original_chunk {
    uint32_t offset; // of its header
    chunk_header header;
};

inline bool is_file_table(const original_chunk& chunk) {
    return chunk.header.type == CHUNK_TYPE_FILE_TABLE;
}

// Where a chunk's payload begins and ends.
inline uint32_t payload_start(const original_chunk& chunk) {
    return chunk.offset + CHUNK_HEADER_SIZE;
}
inline uint32_t payload_end(const original_chunk& chunk) {
    return payload_start(chunk) + chunk.header.length;
}

struct original_archive {
    std::span<const uint8_t> bytes;
    std::vector<original_chunk> chunks;
    std::vector<archive_entry> entries;           // in archive order
    std::vector<uint32_t> entry_table;            // the chunk index of each entry's table
    archive_damage damage = archive_damage::none; // what stopped the reading
};

// Reads the chunks and entries of `bytes`; false when the structure is
// damaged (`damage` says how), which leaves no shape to keep.
bool read_original(std::span<const uint8_t> bytes, original_archive* original);
