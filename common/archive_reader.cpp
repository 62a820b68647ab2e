// SPDX-License-Identifier: MIT
#include "common/archive_reader.h"

namespace {

// Walks the archive one file entry per call, keeping all progress in archive_reader.
// next_file_entry skips chunks until it is inside a file table, then checks each length against
// the bytes left before it reads past them. Every structural fault goes through stop, which
// records the damage so that each later call returns damaged at once. archive_damage_text turns
// the recorded damage into words for a message.
reader_step stop(archive_reader* reader, archive_damage damage) {
    reader->damage = damage;
    return reader_step::damaged;
}

} // namespace

const char* archive_damage_text(archive_damage damage) {
    switch (damage) {
    case archive_damage::none:
        return "no damage";
    case archive_damage::chunk_header_cut:
        return "a chunk header runs past the archive's end";
    case archive_damage::chunk_past_end:
        return "a chunk runs past the archive's end";
    case archive_damage::empty_file_table:
        return "a file table chunk holds no entry";
    case archive_damage::entry_header_cut:
        return "an entry header runs past its file table";
    case archive_damage::name_too_long:
        return "a name is longer than the format allows";
    case archive_damage::name_past_chunk:
        return "a name runs past its file table";
    }
    // Reached only by a value outside the named enumerators.
    return "damaged structure";
}

reader_step next_file_entry(archive_reader* reader, archive_entry* entry) {
    if (reader->damage != archive_damage::none) return reader_step::damaged;
    // Chunks until one with an entry left in it.
    while (reader->chunk_remaining == 0) {
        if (reader->cursor >= reader->length) return reader_step::end;
        // The check above ensures cursor is below length here, so this subtraction cannot wrap.
        const uint32_t archive_remaining = reader->length - reader->cursor;
        if (archive_remaining < CHUNK_HEADER_SIZE)
            return stop(reader, archive_damage::chunk_header_cut);
        const chunk_header chunk = read_chunk_header(reader->archive + reader->cursor);
        reader->cursor += CHUNK_HEADER_SIZE;
        // Compared against the bytes left rather than cursor plus length, so a huge chunk.length
        // cannot wrap the 32-bit sum and pass.
        if (chunk.length > archive_remaining - CHUNK_HEADER_SIZE)
            return stop(reader, archive_damage::chunk_past_end);
        if (chunk.type != CHUNK_TYPE_FILE_TABLE) {
            reader->cursor += chunk.length;
            continue;
        }
        if (chunk.length == 0) return stop(reader, archive_damage::empty_file_table);
        reader->chunk_remaining = chunk.length;
    }

    if (reader->chunk_remaining < FILE_ENTRY_HEADER_SIZE)
        return stop(reader, archive_damage::entry_header_cut);
    const uint8_t* const at = reader->archive + reader->cursor;
    const file_entry header = read_file_entry(at);
    // Checked first, so unscramble_name's NAME_BUFFER_SIZE bound holds before any name byte is
    // copied.
    if (header.name_length > NAME_BUFFER_SIZE) return stop(reader, archive_damage::name_too_long);
    if (header.name_length > reader->chunk_remaining - FILE_ENTRY_HEADER_SIZE)
        return stop(reader, archive_damage::name_past_chunk);

    entry->index = reader->entries_read++;
    entry->offset = reader->cursor;
    entry->header = header;
    entry->stored_name = {at + FILE_ENTRY_HEADER_SIZE, header.name_length};
    unscramble_name(entry->stored_name.data(), header.name_length, name_key(header.crc),
                    entry->name);
    // A 64-bit sum keeps data_offset 0xFFFFFFF0 plus packed_length 0x20 from wrapping to 0x10.
    // Data outside the archive is not damage: the entry is still returned, with empty data.
    entry->data_in_archive = uint64_t{header.data_offset} + header.packed_length <= reader->length;
    entry->data =
        entry->data_in_archive
            ? std::span<const uint8_t>(reader->archive + header.data_offset, header.packed_length)
            : std::span<const uint8_t>();
    const uint32_t entry_size = FILE_ENTRY_HEADER_SIZE + header.name_length;
    reader->cursor += entry_size;
    // The checks above keep entry_size within chunk_remaining. At zero, the next call moves on to
    // the following chunk.
    reader->chunk_remaining -= entry_size;
    return reader_step::entry;
}
