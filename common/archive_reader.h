// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>

#include "common/archive_codec.h"

// The container read front to back, one file entry per call, the way every
// tool that reads archives needs it: the extractor's walk, listing and testing
// entries, the tests and the benchmarks. It reads nothing outside the archive
// and never touches an entry's data; what to do with each entry is the
// caller's loop.

// Why a reading stopped before the archive's end. Every case leaves the rest
// of the archive without a frame to read it by.
enum class archive_damage : uint8_t {
    none,
    chunk_header_cut, // fewer than CHUNK_HEADER_SIZE bytes left for a chunk header
    chunk_past_end,   // a chunk's length runs past the archive's end
    empty_file_table, // a file table chunk of length 0
    entry_header_cut, // a file table ends inside an entry's header
    name_too_long,    // a name_length above NAME_BUFFER_SIZE
    name_past_chunk,  // a name runs past its file table
};

// Words for a message: "a chunk runs past the archive's end", ...
const char* archive_damage_text(archive_damage damage);

struct archive_reader {
    const uint8_t* archive = nullptr;
    uint32_t length = 0;
    uint32_t cursor = 0;          // the next byte to read
    uint32_t chunk_remaining = 0; // bytes of the current file table not yet read
    uint32_t entries_read = 0;
    archive_damage damage = archive_damage::none; // set once reading stops short
};

inline archive_reader start_reading(const uint8_t* archive, uint32_t length) {
    archive_reader reader;
    reader.archive = archive;
    reader.length = length;
    return reader;
}

// One file entry as the reader hands it over.
struct archive_entry {
    uint32_t index;  // 0 for the archive's first entry, in archive order
    uint32_t offset; // of its header, from the archive's first byte
    file_entry header;
    char name[NAME_BUFFER_SIZE];          // plain and terminated
    std::span<const uint8_t> stored_name; // the name_length bytes as stored
    // The packed_length bytes at data_offset; empty, with data_in_archive
    // false, when they do not lie inside the archive.
    std::span<const uint8_t> data;
    bool data_in_archive;
};

enum class reader_step { entry, end, damaged };

// Reads the next file entry into `entry`, skipping every chunk that is not a
// file table. `end` at the archive's end; `damaged` when the structure stops
// the reading (reader->damage says how), and every later call says so too.
reader_step next_file_entry(archive_reader* reader, archive_entry* entry);
