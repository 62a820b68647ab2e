// SPDX-License-Identifier: MIT
#include "pack/original_archive.h"

bool read_original(std::span<const uint8_t> bytes, original_archive* original) {
    original->bytes = bytes;
    const uint32_t length = static_cast<uint32_t>(bytes.size());
    // The chunks by their headers, which the reader below checks again as it
    // reads the tables: where it finds damage, the list ends there too.
    for (uint32_t at = 0; length - at >= CHUNK_HEADER_SIZE;) {
        const chunk_header header = read_chunk_header(bytes.data() + at);
        if (header.length > length - at - CHUNK_HEADER_SIZE) break;
        original->chunks.push_back({at, header});
        at += CHUNK_HEADER_SIZE + header.length;
    }
    archive_reader reader = start_reading(bytes.data(), length);
    archive_entry entry;
    size_t table = 0;
    for (;;) {
        const reader_step step = next_file_entry(&reader, &entry);
        if (step == reader_step::end) return true;
        if (step == reader_step::damaged) {
            original->damage = reader.damage;
            return false;
        }
        while (!(is_file_table(original->chunks[table]) &&
                 entry.offset < payload_end(original->chunks[table])))
            ++table;
        original->entries.push_back(entry);
        original->entry_table.push_back(static_cast<uint32_t>(table));
    }
}
