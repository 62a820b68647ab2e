// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cassert>
#include <optional>

#include "pack/repack_writer.h"

namespace {

// The entries file table chunk `c` holds (none for NONE).
std::pair<size_t, size_t> entries_of(const writer& w, size_t c) {
    return c == NONE ? std::pair<size_t, size_t>{0, 0} : w.places.table_entries[c];
}

uint64_t table_size(const writer& w, size_t c, bool gets_added) {
    uint64_t size = 0;
    bool any = false;
    const auto [first, end] = entries_of(w, c);
    for (size_t i = first; i < end; ++i)
        if (w.plan.fates[i] != entry_fate::dropped) {
            size += FILE_ENTRY_HEADER_SIZE + w.original.entries[i].header.name_length;
            any = true;
        }
    if (gets_added)
        for (const added_entry& a : w.plan.added) {
            size += file_entry_size(a.name.size());
            any = true;
        }
    return any ? CHUNK_HEADER_SIZE + size : 0;
}

} // namespace

bool reserve_table(writer& w, size_t c, bool gets_added) {
    const uint64_t size = table_size(w, c, gets_added);
    if (size == 0) return true;
    w.tables.push_back({c, w.pos});
    return put(w, std::vector<uint8_t>(size_t(size), 0));
}

namespace {

// Where the original's byte `offset` now lies, if it was copied: in the
// first piece, in their order, that holds [offset, offset + length). The
// pieces never overlap, so in that order their ends never go back either,
// and the first piece to end at or past the range's end is the only one
// that can: a search, where a walk over every piece for every entry made a
// tree of 40,000 small files spend more than a second here.
std::optional<uint64_t> new_position(const writer& w, uint64_t offset, uint64_t length) {
    const auto p = std::lower_bound(
        w.pieces.begin(), w.pieces.end(), offset + length,
        [](const piece& candidate, uint64_t end) { return candidate.old_end < end; });
    if (p == w.pieces.end() || p->old_start > offset) return std::nullopt;
    return p->new_start + (offset - p->old_start);
}

} // namespace

// An entry without data has no bytes to follow: it keeps its offset where
// that still lies in the archive.
void place_kept(writer& w) {
    // An empty piece sorts before the one that starts where it lies.
    std::sort(w.pieces.begin(), w.pieces.end(), [](const piece& a, const piece& b) {
        return std::pair(a.old_start, a.old_end) < std::pair(b.old_start, b.old_end);
    });
    assert(std::is_sorted(w.pieces.begin(), w.pieces.end(),
                          [](const piece& a, const piece& b) { return a.old_end < b.old_end; }));
    for (size_t i = 0; i < w.headers.size(); ++i) {
        if (w.placed[i] || w.plan.fates[i] != entry_fate::kept) continue;
        const file_entry& old = w.original.entries[i].header;
        const std::optional<uint64_t> at = new_position(w, old.data_offset, old.packed_length);
        assert(at.has_value() || old.packed_length == 0);
        w.headers[i].data_offset =
            at ? uint32_t(*at) : (old.data_offset <= w.pos ? old.data_offset : 0);
    }
}

namespace {

void append_entry(std::vector<uint8_t>& table, const file_entry& header,
                  std::span<const uint8_t> stored_name, uint8_t old_key) {
    const size_t at = table.size();
    table.resize(at + FILE_ENTRY_HEADER_SIZE + stored_name.size());
    write_file_entry(table.data() + at, header);
    // The same plain bytes, whatever they are, under the new key.
    const uint8_t change = old_key ^ name_key(header.crc);
    for (size_t k = 0; k < stored_name.size(); ++k)
        table[at + FILE_ENTRY_HEADER_SIZE + k] = stored_name[k] ^ change;
}

// The names are read from the original: `payload` is the writer's.
void table_bytes(const writer& w, size_t c, std::vector<uint8_t>& payload) {
    const auto& entries = w.original.entries;
    const auto [first, end] = entries_of(w, c);
    for (size_t i = first; i < end; ++i)
        if (w.plan.fates[i] != entry_fate::dropped)
            append_entry(payload, w.headers[i], entries[i].stored_name,
                         name_key(entries[i].header.crc));
}

} // namespace

bool write_tables(writer& w, size_t last_table) {
    for (const auto& [c, at] : w.tables) {
        std::vector<uint8_t>& payload = w.table;
        payload.clear();
        if (c != NONE) table_bytes(w, c, payload);
        if (c == last_table || c == NONE)
            for (size_t i = 0; i < w.plan.added.size(); ++i)
                append_file_entry(payload, w.added_headers[i], w.plan.added[i].name);
        std::vector<uint8_t>& chunk = w.table_chunk;
        chunk.clear();
        append_chunk(chunk, CHUNK_TYPE_FILE_TABLE, payload);
        if (!write_at(w.out.file, at, chunk.data(), chunk.size())) return write_failed(w);
    }
    for (const patch& p : w.patches)
        if (!write_at(w.out.file, p.at, p.bytes.data(), p.bytes.size())) return write_failed(w);
    return true;
}
