// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The container read strictly, apart from the extractor's walk, for the tests
// and the benchmarks: the entries it holds, and every rule of a well-formed
// archive that its bytes break.
struct listed_entry {
    uint32_t crc;
    uint32_t data_offset;
    uint32_t unpacked_length;
    uint32_t packed_length;
    std::string name; // unscrambled, up to its terminator
};

struct archive_listing {
    std::vector<listed_entry> entries;
    // One line per breach, with the byte where it was met; empty for a
    // well-formed archive. After a breach that leaves the rest of a chunk or
    // of the archive without a frame, the reading stops there.
    std::vector<std::string> problems;
};

archive_listing read_archive(std::span<const uint8_t> image);
