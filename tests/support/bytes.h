// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// Byte strings as the tests write them out: built piece by piece, with
// little-endian words where a format field needs one.
using bytes = std::vector<uint8_t>;

// Appends `v` as a little-endian 32-bit word.
inline void put_u32(bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline bytes cat(std::initializer_list<bytes> parts) {
    bytes out;
    for (const bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline bytes text(const std::string& s) {
    return bytes(s.begin(), s.end());
}

// `s` as lower-case hexadecimal, two digits a byte, as --json's name_hex.
inline std::string lower_hex(const std::string& s) {
    static const char DIGITS[] = "0123456789abcdef";
    std::string out;
    for (const char c : s) {
        out += DIGITS[static_cast<uint8_t>(c) >> 4];
        out += DIGITS[static_cast<uint8_t>(c) & 15];
    }
    return out;
}
