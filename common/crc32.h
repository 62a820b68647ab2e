// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>

// CRC-32 with the IEEE polynomial (reflected 0xEDB88320, initial and final
// value 0xFFFFFFFF): the one zip, gzip and PNG use.
uint32_t crc32_ieee(std::span<const uint8_t> bytes);
