// SPDX-License-Identifier: MIT
#include "tests/support/reference_crc32.h"

uint32_t reference_crc32(std::string_view content) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const char c : content) {
        crc ^= uint8_t(c);
        // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is XORed in without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}
