// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "pack/archive_output.h"
#include "pack/repack_write.h"

// What the repacking's writer keeps as it goes, shared by its two files:
// repack_write.cpp lays out the chunks and their data, repack_tables.cpp the
// file tables, once the data's offsets are known.

constexpr size_t NONE = SIZE_MAX;

// Bytes of the original copied as they are: [old_start, old_end) now at
// new_start. Whatever lay there lies at the same distance from new_start.
struct piece {
    uint64_t old_start;
    uint64_t old_end;
    uint64_t new_start;
};

// New data written once and shared by the entries whose data shared
// `offset` and `length` in the original and whose new data is equal.
struct written_data {
    uint32_t offset;
    uint32_t length;
    uint32_t crc;
    uint32_t unpacked_length;
    std::vector<uint8_t> bytes;
    uint64_t at;
};

struct patch {
    uint64_t at;
    std::vector<uint8_t> bytes;
};

// Where each entry's data lies in the original, and where it can stay.
struct data_places {
    std::vector<size_t> chunk_of;                   // per entry: its data's chunk, or NONE
    std::vector<std::vector<size_t>> chunk_entries; // per chunk: the entries whose data is in it
    std::vector<size_t> detached;                   // entries whose data lies nowhere it can stay
    std::vector<size_t> homeless;                   // changed entries that had no data
    // Per chunk: the entries a file table holds, [first, second).
    std::vector<std::pair<size_t, size_t>> table_entries;
    size_t home = NONE;       // the last chunk holding data: new data with no place goes there
    size_t last_table = NONE; // the last file table chunk
    bool needs_tail = false;  // a data chunk of its own, before the last file table
};

struct writer {
    const repack_plan& plan;
    const original_archive& original;
    const std::string& archive_path;
    pack_report& report;
    archive_output out;
    uint64_t pos = 0;
    std::vector<piece> pieces = {};
    std::vector<file_entry> headers = {};       // the new entries, in the original's order
    std::vector<bool> placed = {};              // data_offset of headers[i] set
    std::vector<file_entry> added_headers = {}; // and the added ones
    std::vector<patch> patches = {};
    std::vector<std::pair<size_t, uint64_t>> tables = {}; // chunk (NONE: the added one), where
    data_places places = {};
    // What a chunk's writing uses while it reads the original, here rather
    // than in its frame (see repack_writing).
    std::vector<written_data> written = {};
    std::vector<std::pair<std::pair<uint32_t, uint32_t>, uint64_t>> copied = {};
    std::vector<size_t> order = {};
    std::vector<uint8_t> table = {};
    std::vector<uint8_t> table_chunk = {};
};

// Reports the write that just failed.
bool write_failed(writer& w);
// Writes `bytes` next, unless the archive would reach its size limit.
bool put(writer& w, std::span<const uint8_t> bytes);

// Holds the place of file table chunk `c` (NONE: a table for the added
// entries alone), with zeros until the offsets are known; nothing when it
// has no entry left.
bool reserve_table(writer& w, size_t c, bool gets_added);
// The offsets of the unchanged entries, which moved with their bytes.
void place_kept(writer& w);
// The file tables in their places, then the chunks' lengths.
bool write_tables(writer& w, size_t last_table);
