// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// The archive container's numbers, for the walk that reads it and the packer
// that writes it. doc/format.md, "The container", describes the layout.

// Every offset and length of the container is a 32-bit number, so an archive
// is smaller than this.
constexpr uint64_t ARCHIVE_SIZE_LIMIT = uint64_t{1} << 32;

// A chunk: chunk_type, chunk_length, then chunk_length payload bytes.
constexpr uint32_t CHUNK_HEADER_SIZE = 8;
constexpr uint32_t CHUNK_TYPE_OFFSET = 0;
constexpr uint32_t CHUNK_LENGTH_OFFSET = 4;
// The only chunk type a reader looks inside; every other one is skipped by
// its length.
constexpr uint32_t CHUNK_TYPE_FILE_TABLE = 1;
// The chunk unchunk-pack puts the entries' data in. Readers skip it like any
// other chunk that is not a file table: entries reach their data by offset.
constexpr uint32_t CHUNK_TYPE_DATA = 2;

// A file entry in a file table chunk: five words, then name_length name bytes.
constexpr uint32_t FILE_ENTRY_HEADER_SIZE = 20;
constexpr uint32_t ENTRY_CRC_OFFSET = 0;
constexpr uint32_t ENTRY_DATA_OFFSET_OFFSET = 4;
constexpr uint32_t ENTRY_UNPACKED_LENGTH_OFFSET = 8;
constexpr uint32_t ENTRY_PACKED_LENGTH_OFFSET = 12;
constexpr uint32_t ENTRY_NAME_LENGTH_OFFSET = 16;

// The largest name_length: the stored name bytes, the terminator's place
// included, fit a buffer of this size.
constexpr uint32_t NAME_BUFFER_SIZE = 136;
// The most characters a name has, its terminator not counted.
constexpr uint32_t NAME_CHARS_MAX = NAME_BUFFER_SIZE - 1;

// Name bytes are XORed with the low byte of the entry's crc.
constexpr uint32_t NAME_KEY_MASK = 0xFF;

// Directory separator inside an entry's name, on every host.
constexpr char NAME_SEPARATOR = '\\';
