// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string_view>

// The CRC-32 an entry carries (reflected polynomial 0xEDB88320, initial and
// final value 0xFFFFFFFF), bit by bit, apart from the packer's table-driven one.
uint32_t reference_crc32(std::string_view content);
