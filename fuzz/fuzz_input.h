// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

// The fuzz input read front to back: parameters first, the rest as data. A
// field cut short by the end of the input reads its missing bytes as 0, so
// every input, however short, means something.
struct fuzz_input {
    const uint8_t* data;
    size_t size;
};

inline uint64_t take_number(fuzz_input& in, size_t width) {
    uint64_t value = 0;
    for (size_t i = 0; i < width && in.size > 0; ++i) {
        value |= uint64_t{in.data[0]} << (8 * i);
        ++in.data;
        --in.size;
    }
    return value;
}

inline uint32_t take_u32(fuzz_input& in) {
    return static_cast<uint32_t>(take_number(in, 4));
}
inline uint8_t take_u8(fuzz_input& in) {
    return static_cast<uint8_t>(take_number(in, 1));
}
