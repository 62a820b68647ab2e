// SPDX-License-Identifier: MIT
#include "pack/file_entry.h"

#include <cassert>

#include "common/archive_format.h"
#include "common/u32le.h"

uint32_t file_entry_size(std::string_view name) {
    // For example, the name "ab" takes FILE_ENTRY_HEADER_SIZE + 3 bytes, where the 3 includes the
    // terminator.
    return FILE_ENTRY_HEADER_SIZE + uint32_t(name.size()) + 1;
}

void append_file_entry(std::vector<uint8_t>& table, const file_entry& entry,
                       std::string_view name) {
    assert(name.size() <= NAME_LENGTH_MAX);
    const size_t at = table.size();
    table.resize(at + file_entry_size(name));
    uint8_t* p = table.data() + at;
    write_u32le(p, entry.crc);
    write_u32le(p + 4, entry.data_offset);
    write_u32le(p + 8, entry.unpacked_length);
    write_u32le(p + 12, entry.packed_length);
    // The stored length counts the terminator, agreeing with file_entry_size.
    write_u32le(p + 16, uint32_t(name.size()) + 1);
    const uint8_t key = uint8_t(entry.crc);
    p += FILE_ENTRY_HEADER_SIZE;
    // Each byte of the name is XORed with the crc's low byte, and XORing again with that key
    // restores it. The 0 terminator is stored as the key itself.
    for (const char c : name) *p++ = uint8_t(c) ^ key;
    *p = key; // the terminator, 0, scrambled
}
