// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

struct file_entry {
    uint32_t crc;
    uint32_t data_offset;
    uint32_t unpacked_length;
    uint32_t packed_length;
};

// Bytes that an entry named `name` takes in a file table chunk.
uint32_t file_entry_size(std::string_view name);

// Appends the entry's header and its name, terminated and scrambled with the
// low byte of its crc. The name must be at most NAME_LENGTH_MAX bytes.
void append_file_entry(std::vector<uint8_t>& table, const file_entry& entry, std::string_view name);
