// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/archive_codec.h"

// The container as unchunk-pack lays it out, assembled apart from any file:
// one data chunk holding every entry's data, then one file table with all the
// entries. The data goes out as it comes; what this keeps is the table and
// where the data ends, which is all the layout needs.
//
//   [CHUNK_TYPE_DATA, length][data of entry 0][data of entry 1]...
//   [CHUNK_TYPE_FILE_TABLE, length][entry 0][entry 1]...
//
// An archive without entries is the empty data chunk alone: a file table
// holds at least one entry.

struct archive_layout {
    uint64_t data_end = CHUNK_HEADER_SIZE; // the data chunk's header comes first
    std::vector<uint8_t> table;            // the file table's payload
    std::vector<file_entry> entries;       // in table order
};

// Whether the archive can hold `name`: at most NAME_CHARS_MAX characters.
// add_entry and add_shared_entry check it first; a packer that must refuse a
// long name before anything else about its file asks here.
bool name_fits(std::string_view name);

enum class add_entry_result {
    added,
    name_too_long,     // more than NAME_CHARS_MAX characters
    archive_too_large, // the archive would reach ARCHIVE_SIZE_LIMIT
};

// Adds an entry whose `packed_length` bytes of data are the next in the data
// chunk; the caller writes them out when this says `added`, and not
// otherwise. `entry` gets the entry as the table holds it.
add_entry_result add_entry(archive_layout* layout, uint32_t crc, uint32_t unpacked_length,
                           uint32_t packed_length, std::string_view name, file_entry* entry);

// Adds an entry that shares the data of `shared`, an entry added before.
add_entry_result add_shared_entry(archive_layout* layout, const file_entry& shared,
                                  std::string_view name);

// The data chunk's header, with the length of the data added so far.
void data_chunk_header(const archive_layout& layout, uint8_t header[CHUNK_HEADER_SIZE]);

// What follows the data: the file table chunk, or nothing when there is no
// entry.
std::vector<uint8_t> file_table_chunk(const archive_layout& layout);

// The whole archive's size as it stands.
uint64_t archive_size(const archive_layout& layout);
