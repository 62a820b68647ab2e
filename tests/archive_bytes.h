// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/archive_format.h"

// Archives written out byte by byte, so that every field can be set to any
// value, well-formed or not.
using bytes = std::vector<uint8_t>;

inline void put_u32(bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Overwrites the word at `at`, to give a field a value its bytes do not bear out.
inline void set_u32(bytes& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

inline bytes chunk(uint32_t type, const bytes& payload) {
    bytes out;
    put_u32(out, type);
    put_u32(out, static_cast<uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

struct entry_fields {
    uint32_t crc;
    uint32_t data_offset;
    uint32_t unpacked_length;
    uint32_t packed_length;
    std::string name;     // stored with a terminator after it
    int name_length = -1; // stored length when not name.size() + 1
};

inline bytes file_entry(const entry_fields& e) {
    bytes plain(e.name.begin(), e.name.end());
    plain.push_back(0);
    const uint32_t name_length = e.name_length < 0 ? static_cast<uint32_t>(plain.size())
                                                   : static_cast<uint32_t>(e.name_length);
    plain.resize(name_length, 0);
    bytes out;
    put_u32(out, e.crc);
    put_u32(out, e.data_offset);
    put_u32(out, e.unpacked_length);
    put_u32(out, e.packed_length);
    put_u32(out, name_length);
    for (uint8_t b : plain) out.push_back(static_cast<uint8_t>(b ^ (e.crc & NAME_KEY_MASK)));
    return out;
}

inline bytes file_table(const std::vector<entry_fields>& entries) {
    bytes payload;
    for (const entry_fields& e : entries) {
        const bytes b = file_entry(e);
        payload.insert(payload.end(), b.begin(), b.end());
    }
    return chunk(CHUNK_TYPE_FILE_TABLE, payload);
}

inline bytes cat(std::initializer_list<bytes> parts) {
    bytes out;
    for (const bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline bytes text(const std::string& s) {
    return bytes(s.begin(), s.end());
}
