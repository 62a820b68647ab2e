// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

// The line unchunk lists an entry with, as README.md gives it: printf's
// "crc=%#8.8x len=%u/%u name='%s'\n", which writes a crc of 0 as 00000000,
// without 0x. The name goes in byte for byte.
std::string listing_line(uint32_t crc, uint32_t unpacked_length, uint32_t packed_length,
                         const std::string& name);
