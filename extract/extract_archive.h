#pragma once

#include <cstdint>

// How a walk that started ended; it is the process's exit status.
enum extract_status : int {
    EXTRACT_COMPLETE = 0,   // every entry written in full
    EXTRACT_INCOMPLETE = 1, // the walk reached the end, but entries were passed over
    EXTRACT_DAMAGED = 2,    // the archive's structure is damaged; the walk stopped there
};

constexpr uint32_t CHUNK_HEADER_SIZE = 8;
constexpr uint32_t CHUNK_TYPE_FILE_TABLE = 1;
constexpr uint32_t FILE_ENTRY_HEADER_SIZE = 20;
constexpr uint32_t NAME_BUFFER_SIZE = 136;

// Walks the archive image once, front to back, printing one listing line per
// file entry and writing each entry under the current directory. Reads
// nothing outside [archive, archive + length).
extract_status extract_archive(const uint8_t* archive, uint32_t length);
