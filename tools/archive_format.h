#pragma once

#include <cstdint>

constexpr uint32_t CHUNK_TYPE_FILE_TABLE = 1;
// Any other type is skipped by the extractor; ours holds the entries' data.
constexpr uint32_t CHUNK_TYPE_DATA = 2;
constexpr uint32_t CHUNK_HEADER_SIZE = 8;
constexpr uint32_t FILE_ENTRY_HEADER_SIZE = 20;
// The extractor's name buffer holds 136 bytes, the terminator included.
constexpr uint32_t NAME_LENGTH_MAX = 135;
// Every offset and length of the container is a 32-bit number.
constexpr uint64_t ARCHIVE_SIZE_LIMIT = uint64_t{1} << 32;
