// SPDX-License-Identifier: MIT
#include "common/archive_codec.h"

#include <cassert>

#include "common/u32le.h"

// Converts chunk headers and file entries between their structs and the fixed little-endian layout
// named by the format's offset constants, and applies the XOR that scrambles names. Each write
// function stores the same fields at the same offsets its read counterpart loads, so writing a
// record and reading it back gives the same values. Callers must supply CHUNK_HEADER_SIZE or
// FILE_ENTRY_HEADER_SIZE bytes at the pointer.
chunk_header read_chunk_header(const uint8_t* p) {
    return {read_u32le(p + CHUNK_TYPE_OFFSET), read_u32le(p + CHUNK_LENGTH_OFFSET)};
}

void write_chunk_header(uint8_t* p, const chunk_header& header) {
    write_u32le(p + CHUNK_TYPE_OFFSET, header.type);
    write_u32le(p + CHUNK_LENGTH_OFFSET, header.length);
}

file_entry read_file_entry(const uint8_t* p) {
    return {read_u32le(p + ENTRY_CRC_OFFSET), read_u32le(p + ENTRY_DATA_OFFSET_OFFSET),
            read_u32le(p + ENTRY_UNPACKED_LENGTH_OFFSET),
            read_u32le(p + ENTRY_PACKED_LENGTH_OFFSET), read_u32le(p + ENTRY_NAME_LENGTH_OFFSET)};
}

void write_file_entry(uint8_t* p, const file_entry& entry) {
    write_u32le(p + ENTRY_CRC_OFFSET, entry.crc);
    write_u32le(p + ENTRY_DATA_OFFSET_OFFSET, entry.data_offset);
    write_u32le(p + ENTRY_UNPACKED_LENGTH_OFFSET, entry.unpacked_length);
    write_u32le(p + ENTRY_PACKED_LENGTH_OFFSET, entry.packed_length);
    write_u32le(p + ENTRY_NAME_LENGTH_OFFSET, entry.name_length);
}

void unscramble_name(const uint8_t* stored, uint32_t name_length, uint8_t key,
                     char name[NAME_BUFFER_SIZE]) {
    // Only a debug check: in a release build a longer name_length would write past the name
    // buffer, so callers must bound it first.
    assert(name_length <= NAME_BUFFER_SIZE);
    for (uint32_t i = 0; i < name_length; ++i) name[i] = static_cast<char>(stored[i] ^ key);
    // The last stored byte's place is overwritten with the terminator, so a name_length of 5
    // yields at most 4 characters. A name_length of 0 copies nothing and writes only name[0].
    name[name_length == 0 ? 0 : name_length - 1] = '\0';
}

void scramble_name(const uint8_t* plain, uint32_t count, uint8_t key, uint8_t* stored) {
    for (uint32_t i = 0; i < count; ++i) stored[i] = plain[i] ^ key;
}
