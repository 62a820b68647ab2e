// SPDX-License-Identifier: MIT
#include "extract/extract_archive.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "common/u32le.h"
#include "decompress/decode_stream.h"
#include "extract/platform.h"
#include "extract/safe_name.h"
#include "extract/write_output_file.h"

namespace {

struct file_entry {
    uint32_t crc;
    uint32_t data_offset;
    uint32_t unpacked_length;
    uint32_t packed_length;
    uint32_t name_length;
};

file_entry read_file_entry(const uint8_t* p) {
    return {read_u32le(p + ENTRY_CRC_OFFSET), read_u32le(p + ENTRY_DATA_OFFSET_OFFSET),
            read_u32le(p + ENTRY_UNPACKED_LENGTH_OFFSET),
            read_u32le(p + ENTRY_PACKED_LENGTH_OFFSET), read_u32le(p + ENTRY_NAME_LENGTH_OFFSET)};
}

// Unscrambles the name into `name`; the terminator's place always gets a 0.
void unscramble_name(const uint8_t* scrambled, uint32_t name_length, uint8_t name_key,
                     char name[NAME_BUFFER_SIZE]) {
    for (uint32_t i = 0; i < name_length; ++i) name[i] = static_cast<char>(scrambled[i] ^ name_key);
    name[name_length == 0 ? 0 : name_length - 1] = '\0';
}

// Writes one entry's content; true only when the whole of it reached its file.
bool extract_entry(const uint8_t* archive, uint32_t length, const file_entry& entry,
                   const char* name, stream_state* state) {
    if (!is_safe_name(name)) return false;
    if (uint64_t{entry.data_offset} + entry.packed_length > length) return false;
    const uint8_t* const data = archive + entry.data_offset;
    if (entry.packed_length == entry.unpacked_length)
        return write_output_file(name, data, entry.unpacked_length);

    if (state == nullptr) return false;
    // Sized by what the blocks can decode to, not by the declared length alone:
    // a few bytes of stream that claim 4 GiB get a buffer of a few bytes.
    const uint32_t capacity = static_cast<uint32_t>(
        std::min<uint64_t>(entry.unpacked_length, stream_decoded_bound(data, entry.packed_length)));
    // One spare byte keeps the allocation non-empty for an entry of length 0.
    uint8_t* const output = static_cast<uint8_t*>(std::malloc(size_t{capacity} + 1));
    if (output == nullptr) return false;
    advise_huge_pages(output, capacity);
    const decode_result decoded = decode_stream(state, output, capacity, data, entry.packed_length);
    const bool written = write_output_file(name, output, decoded.count);
    std::free(output);
    return written && !decoded.damaged && decoded.count == entry.unpacked_length;
}

} // namespace

extract_status extract_archive(const uint8_t* archive, uint32_t length) {
    stream_state* const state = static_cast<stream_state*>(std::malloc(STREAM_STATE_SIZE));
    char name[NAME_BUFFER_SIZE];
    // A name shown on a terminal must not drive it; a file or a pipe gets the
    // name's bytes as they are.
    const bool to_terminal = standard_output_is_terminal();
    char shown[NAME_BUFFER_SIZE];
    extract_status status = EXTRACT_COMPLETE;
    uint32_t cursor = 0;

    while (cursor < length) {
        const uint32_t archive_remaining = length - cursor;
        if (archive_remaining < CHUNK_HEADER_SIZE) {
            status = EXTRACT_DAMAGED;
            break;
        }
        const uint32_t chunk_type = read_u32le(archive + cursor + CHUNK_TYPE_OFFSET);
        const uint32_t chunk_length = read_u32le(archive + cursor + CHUNK_LENGTH_OFFSET);
        cursor += CHUNK_HEADER_SIZE;
        if (chunk_length > archive_remaining - CHUNK_HEADER_SIZE ||
            (chunk_type == CHUNK_TYPE_FILE_TABLE && chunk_length == 0)) {
            status = EXTRACT_DAMAGED;
            break;
        }
        if (chunk_type != CHUNK_TYPE_FILE_TABLE) {
            cursor += chunk_length;
            continue;
        }

        uint32_t chunk_remaining = chunk_length;
        while (chunk_remaining > 0) {
            if (chunk_remaining < FILE_ENTRY_HEADER_SIZE) break;
            const file_entry entry = read_file_entry(archive + cursor);
            if (entry.name_length > NAME_BUFFER_SIZE ||
                entry.name_length > chunk_remaining - FILE_ENTRY_HEADER_SIZE)
                break;
            cursor += FILE_ENTRY_HEADER_SIZE;
            unscramble_name(archive + cursor, entry.name_length,
                            static_cast<uint8_t>(entry.crc & NAME_KEY_MASK), name);
            cursor += entry.name_length;
            chunk_remaining -= FILE_ENTRY_HEADER_SIZE + entry.name_length;

            std::printf("crc=%#8.8x len=%u/%u name='%s'\n", entry.crc, entry.unpacked_length,
                        entry.packed_length, to_terminal ? terminal_safe_name(name, shown) : name);
            if (!extract_entry(archive, length, entry, name, state)) status = EXTRACT_INCOMPLETE;
        }
        if (chunk_remaining > 0) {
            status = EXTRACT_DAMAGED;
            break;
        }
    }
    std::free(state);
    return status;
}
