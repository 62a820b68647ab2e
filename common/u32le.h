// SPDX-License-Identifier: MIT
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// Every multi-byte number of the format is a little-endian 32-bit word at any
// byte address. memcpy is the one portable unaligned access: it compiles to a
// single load or store, and it makes no aliasing promise, which matters because
// a match move loads bytes that overlap the ones it then stores.

inline uint32_t read_u32le(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return v;
}

inline void write_u32le(uint8_t* p, uint32_t v) {
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    std::memcpy(p, &v, sizeof v);
}
