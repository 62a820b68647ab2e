// SPDX-License-Identifier: MIT
#include "tests/support/listing_line.h"

#include <cstdio>

std::string listing_line(uint32_t crc, uint32_t unpacked_length, uint32_t packed_length,
                         const std::string& name) {
    char fields[64];
    // The fields before the name need at most 47 bytes, so the 64-byte buffer never truncates. The
    // name is appended after it, with no bound on its length.
    std::snprintf(fields, sizeof fields, "crc=%#8.8x len=%u/%u name='", crc, unpacked_length,
                  packed_length);
    return fields + name + "'\n";
}
