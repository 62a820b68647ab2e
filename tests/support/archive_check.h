// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// An archive held to every rule of a well-formed container, for the tests of
// the packer and of the sample archive: the entries that the reader of
// common/archive_reader.h hands over, and every breach a careful writer never
// makes, those the reader stops at and those it lets through.
struct listed_entry {
    uint32_t crc;
    uint32_t data_offset;
    uint32_t unpacked_length;
    uint32_t packed_length;
    std::string name; // unscrambled, up to its terminator
};

struct checked_archive {
    std::vector<listed_entry> entries;
    // One line per breach, with the byte where it was met; empty for a
    // well-formed archive. After a breach that leaves the rest of the archive
    // without a frame, the reading stops there.
    std::vector<std::string> breaches;
};

checked_archive check_archive(std::span<const uint8_t> image);
