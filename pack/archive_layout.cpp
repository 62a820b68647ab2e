// SPDX-License-Identifier: MIT
#include "pack/archive_layout.h"

namespace {

// The one size check: everything so far, the new data and the new entry must
// stay below the limit, the file table's header included.
add_entry_result check_room(const archive_layout& layout, uint64_t new_data,
                            std::string_view name) {
    if (!name_fits(name)) return add_entry_result::name_too_long;
    // The data_end value already counts the data chunk's header, so the CHUNK_HEADER_SIZE added
    // here is the file table's own header. For example, the first entry of an empty layout is
    // checked as two chunk headers, plus its data, plus its table record.
    const uint64_t size = layout.data_end + new_data + CHUNK_HEADER_SIZE + layout.table.size() +
                          file_entry_size(name.size());
    // Reaching the limit exactly is refused as well.
    return size >= ARCHIVE_SIZE_LIMIT ? add_entry_result::archive_too_large
                                      : add_entry_result::added;
}

// The entry as the table holds it, its name_length counting the terminator.
file_entry append(archive_layout* layout, const file_entry& entry, std::string_view name) {
    file_entry stored = entry;
    // The added 1 counts the terminator that append_file_entry writes after the name's bytes.
    stored.name_length = static_cast<uint32_t>(name.size()) + 1;
    append_file_entry(layout->table, stored, name);
    // The entries list and the table grow together, so entries[i] describes the i-th record in the
    // table.
    layout->entries.push_back(stored);
    return stored;
}

} // namespace

bool name_fits(std::string_view name) {
    return name.size() <= NAME_CHARS_MAX;
}

add_entry_result add_entry(archive_layout* layout, uint32_t crc, uint32_t unpacked_length,
                           uint32_t packed_length, std::string_view name, file_entry* entry) {
    const add_entry_result room = check_room(*layout, packed_length, name);
    if (room != add_entry_result::added) return room;
    *entry = append(
        layout, {crc, static_cast<uint32_t>(layout->data_end), unpacked_length, packed_length, 0},
        name);
    // data_end moves only after the room check, so a refused entry leaves the layout as it was.
    // The offset stored above is data_end before this move, which is where the entry's first byte
    // lands.
    layout->data_end += packed_length;
    return add_entry_result::added;
}

add_entry_result add_shared_entry(archive_layout* layout, const file_entry& shared,
                                  std::string_view name) {
    // A shared entry adds no data, only a table record that copies the crc, offset and lengths of
    // `shared`.
    const add_entry_result room = check_room(*layout, 0, name);
    if (room == add_entry_result::added) append(layout, shared, name);
    return room;
}

void data_chunk_header(const archive_layout& layout, uint8_t header[CHUNK_HEADER_SIZE]) {
    // The length leaves out the header itself. For example, one entry of 100 bytes gives data_end
    // = CHUNK_HEADER_SIZE + 100, so the length is 100.
    write_chunk_header(
        header, {CHUNK_TYPE_DATA, static_cast<uint32_t>(layout.data_end - CHUNK_HEADER_SIZE)});
}

std::vector<uint8_t> file_table_chunk(const archive_layout& layout) {
    std::vector<uint8_t> chunk;
    // With no entries the vector is empty, and the archive ends after the data chunk.
    if (!layout.entries.empty()) append_chunk(chunk, CHUNK_TYPE_FILE_TABLE, layout.table);
    return chunk;
}

uint64_t archive_size(const archive_layout& layout) {
    // This matches file_table_chunk, which adds the table's header and payload only when some
    // entry exists.
    return layout.data_end + (layout.entries.empty() ? 0 : CHUNK_HEADER_SIZE + layout.table.size());
}
