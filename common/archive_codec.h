// SPDX-License-Identifier: MIT
#pragma once

#include <cassert>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/archive_format.h"

// The container's records as bytes and back: the one place that knows where
// each field of a chunk header and of a file entry lies. Readers, the packer,
// the tests, the benchmarks and the fuzz targets all go through here.

struct chunk_header {
    uint32_t type;
    uint32_t length; // payload bytes after the header
};

// A file entry's five header words; the name follows them in the archive.
struct file_entry {
    uint32_t crc;
    uint32_t data_offset; // from the archive's first byte
    uint32_t unpacked_length;
    uint32_t packed_length;
    uint32_t name_length; // stored name bytes, the terminator's place included
};

// Reads CHUNK_HEADER_SIZE bytes at `p`.
chunk_header read_chunk_header(const uint8_t* p);
// Writes CHUNK_HEADER_SIZE bytes at `p`.
void write_chunk_header(uint8_t* p, const chunk_header& header);

// Reads FILE_ENTRY_HEADER_SIZE bytes at `p`.
file_entry read_file_entry(const uint8_t* p);
// Writes FILE_ENTRY_HEADER_SIZE bytes at `p`.
void write_file_entry(uint8_t* p, const file_entry& entry);

// The byte every name byte of the entry is XORed with.
inline uint8_t name_key(uint32_t crc) {
    return static_cast<uint8_t>(crc & NAME_KEY_MASK);
}

// An entry is stored when its two lengths are equal; any other is compressed.
inline bool is_stored(const file_entry& entry) {
    return entry.packed_length == entry.unpacked_length;
}

// The plain name of `name_length` (at most NAME_BUFFER_SIZE) stored bytes,
// terminated: the terminator's place gets a 0 whatever it held, so a name
// stored without one loses its last character, and a name_length of 0 gives
// the empty name.
void unscramble_name(const uint8_t* stored, uint32_t name_length, uint8_t key,
                     char name[NAME_BUFFER_SIZE]);
// Stores `count` plain bytes scrambled with `key`; XOR is its own inverse, so
// this also gives back the plain bytes of a stored name, terminator and all.
void scramble_name(const uint8_t* plain, uint32_t count, uint8_t key, uint8_t* stored);

// Bytes an entry with a name of `name_chars` characters takes in its file
// table, the terminator included.
inline uint64_t file_entry_size(uint64_t name_chars) {
    return FILE_ENTRY_HEADER_SIZE + name_chars + 1;
}

// The two below are inline so that the code of the C++ library's containers
// reaches only the programs that append, not the extractor.

// Appends a chunk: its header, then `payload`.
inline void append_chunk(std::vector<uint8_t>& out, uint32_t type,
                         std::span<const uint8_t> payload) {
    const size_t at = out.size();
    out.resize(at + CHUNK_HEADER_SIZE);
    write_chunk_header(out.data() + at, {type, static_cast<uint32_t>(payload.size())});
    out.insert(out.end(), payload.begin(), payload.end());
}

// Appends a well-formed file entry for `name` (at most NAME_CHARS_MAX
// characters): `entry`'s first four words, a name_length that counts the
// terminator, and the name scrambled with its terminator.
inline void append_file_entry(std::vector<uint8_t>& table, const file_entry& entry,
                              std::string_view name) {
    assert(name.size() <= NAME_CHARS_MAX);
    const uint32_t name_length = static_cast<uint32_t>(name.size()) + 1;
    const size_t at = table.size();
    table.resize(at + file_entry_size(name.size()));
    uint8_t* p = table.data() + at;
    file_entry header = entry;
    header.name_length = name_length;
    write_file_entry(p, header);
    p += FILE_ENTRY_HEADER_SIZE;
    const uint8_t key = name_key(entry.crc);
    scramble_name(reinterpret_cast<const uint8_t*>(name.data()), name_length - 1, key, p);
    p[name_length - 1] = key; // the terminator, 0, scrambled
}
