// SPDX-License-Identifier: MIT
#include "pack/repack_write.h"

#include <algorithm>
#include <cassert>
#include <optional>

#include "pack/archive_output.h"

namespace {

constexpr size_t NONE = SIZE_MAX;

// Bytes of the original copied as they are: [old_start, old_end) now at
// new_start. Whatever lay there lies at the same distance from new_start.
struct piece {
    uint64_t old_start;
    uint64_t old_end;
    uint64_t new_start;
};

// New data written once and shared by the entries whose data shared
// `offset` and `length` in the original and whose new data is equal.
struct written_data {
    uint32_t offset;
    uint32_t length;
    uint32_t crc;
    uint32_t unpacked_length;
    std::vector<uint8_t> bytes;
    uint64_t at;
};

struct patch {
    uint64_t at;
    std::vector<uint8_t> bytes;
};

// Where each entry's data lies in the original, and where it can stay.
struct data_places {
    std::vector<size_t> chunk_of;                   // per entry: its data's chunk, or NONE
    std::vector<std::vector<size_t>> chunk_entries; // per chunk: the entries whose data is in it
    std::vector<size_t> detached;                   // entries whose data lies nowhere it can stay
    std::vector<size_t> homeless;                   // changed entries that had no data
    size_t home = NONE;       // the last chunk holding data: new data with no place goes there
    size_t last_table = NONE; // the last file table chunk
    bool needs_tail = false;  // a data chunk of its own, before the last file table
};

struct writer {
    const repack_plan& plan;
    const original_archive& original;
    const std::string& archive_path;
    pack_report& report;
    archive_output out;
    uint64_t pos = 0;
    std::vector<piece> pieces = {};
    std::vector<file_entry> headers = {};       // the new entries, in the original's order
    std::vector<bool> placed = {};              // data_offset of headers[i] set
    std::vector<file_entry> added_headers = {}; // and the added ones
    std::vector<patch> patches = {};
    std::vector<std::pair<size_t, uint64_t>> tables = {}; // chunk (NONE: the added one), where
    data_places places = {};
    // What a chunk's writing uses while it reads the original, here rather
    // than in its frame (see repack_writing).
    std::vector<written_data> written = {};
    std::vector<std::pair<std::pair<uint32_t, uint32_t>, uint64_t>> copied = {};
    std::vector<size_t> order = {};
    std::vector<uint8_t> table = {};
    std::vector<uint8_t> table_chunk = {};
};

bool write_failed(writer& w) {
    w.report.error = host_error(pack_error_code::cannot_write, w.archive_path);
    return false;
}

bool put(writer& w, std::span<const uint8_t> bytes) {
    if (w.pos + bytes.size() >= ARCHIVE_SIZE_LIMIT) {
        w.report.error = path_error(pack_error_code::archive_too_large, w.archive_path);
        return false;
    }
    if (!append(&w.out, bytes)) return write_failed(w);
    w.pos += bytes.size();
    return true;
}

// The original's bytes pass through memory of ours in pieces, not straight
// from its mapping to a write: should the original shrink underfoot, the
// copy faults where the fault guard catches it, rather than the write
// failing with an error that would blame the new archive.
constexpr size_t COPY_PIECE = size_t{256} << 10;

bool put_original(writer& w, uint64_t start, uint64_t end) {
    for (uint64_t at = start; at < end; at += COPY_PIECE) {
        const size_t n = size_t(std::min<uint64_t>(COPY_PIECE, end - at));
        if (!put(w, w.original.bytes.subspan(size_t(at), n))) return false;
    }
    return true;
}

bool copy_original(writer& w, uint64_t start, uint64_t end) {
    w.pieces.push_back({start, end, w.pos});
    return put_original(w, start, end);
}

bool has_data(const archive_entry& entry) {
    return entry.data_in_archive && entry.header.packed_length > 0;
}

// The chunk whose payload holds all of [offset, offset + length), when it is
// not a file table; NONE otherwise.
size_t holding_chunk(const std::vector<original_chunk>& chunks, uint64_t offset, uint64_t length) {
    auto after =
        std::upper_bound(chunks.begin(), chunks.end(), offset,
                         [](uint64_t at, const original_chunk& c) { return at < c.offset; });
    if (after == chunks.begin()) return NONE;
    const original_chunk& chunk = *(after - 1);
    if (is_file_table(chunk) || offset < payload_start(chunk) ||
        offset + length > payload_end(chunk))
        return NONE;
    return size_t(after - 1 - chunks.begin());
}

data_places find_places(const repack_plan& plan) {
    const original_archive& o = plan.original;
    data_places places;
    places.chunk_of.assign(o.entries.size(), NONE);
    places.chunk_entries.resize(o.chunks.size());
    for (size_t c = 0; c < o.chunks.size(); ++c)
        if (is_file_table(o.chunks[c])) places.last_table = c;
    for (size_t i = 0; i < o.entries.size(); ++i) {
        const archive_entry& entry = o.entries[i];
        if (!has_data(entry)) {
            if (plan.fates[i] == entry_fate::changed) places.homeless.push_back(i);
            continue;
        }
        const size_t c =
            holding_chunk(o.chunks, entry.header.data_offset, entry.header.packed_length);
        places.chunk_of[i] = c;
        if (c != NONE) {
            places.chunk_entries[c].push_back(i);
            places.home = std::max(places.home == NONE ? 0 : places.home, c);
        } else if (plan.fates[i] != entry_fate::dropped) {
            places.detached.push_back(i);
        }
    }
    const bool homeless_data = !places.homeless.empty() || !plan.added.empty();
    places.needs_tail = !places.detached.empty() || (places.home == NONE && homeless_data);
    return places;
}

void set_data(file_entry* header, const entry_data& data, uint64_t at) {
    header->crc = data.crc;
    header->data_offset = uint32_t(at);
    header->unpacked_length = data.unpacked_length;
    header->packed_length = uint32_t(data.bytes.size());
}

// Writes changed entry `i`'s new data, or shares data written before for an
// entry that shared its place and now has the same data.
bool place_changed(writer& w, size_t i, std::vector<written_data>& written) {
    entry_data data;
    if (!w.plan.changed_data(i, &data, &w.report.error)) return false;
    const file_entry& old = w.original.entries[i].header;
    for (const written_data& d : written)
        if (d.offset == old.data_offset && d.length == old.packed_length && d.crc == data.crc &&
            d.unpacked_length == data.unpacked_length && d.bytes == data.bytes) {
            set_data(&w.headers[i], data, d.at);
            w.placed[i] = true;
            return true;
        }
    const uint64_t at = w.pos;
    if (!put(w, data.bytes)) return false;
    set_data(&w.headers[i], data, at);
    w.placed[i] = true;
    written.push_back({old.data_offset, old.packed_length, data.crc, data.unpacked_length,
                       std::move(data.bytes), at});
    return true;
}

bool place_added(writer& w) {
    for (size_t i = 0; i < w.plan.added.size(); ++i) {
        entry_data data;
        if (!w.plan.added_data(i, &data, &w.report.error)) return false;
        file_entry header{};
        set_data(&header, data, w.pos);
        header.name_length = uint32_t(w.plan.added[i].name.size()) + 1;
        if (!put(w, data.bytes)) return false;
        w.added_headers.push_back(header);
    }
    return true;
}

// New data that has no place of its own: changed entries that had no data,
// then the added entries.
bool place_homeless(writer& w, const data_places& places) {
    w.written.clear();
    for (size_t i : places.homeless)
        if (!place_changed(w, i, w.written)) return false;
    return place_added(w);
}

// A chunk's header now, its length patched in once its payload is written.
uint64_t start_chunk(writer& w, uint32_t type, bool* ok) {
    const uint64_t at = w.pos;
    uint8_t header[CHUNK_HEADER_SIZE];
    write_chunk_header(header, {type, 0});
    *ok = put(w, header);
    return at;
}

void end_chunk(writer& w, uint64_t at, uint32_t type) {
    std::vector<uint8_t> header(CHUNK_HEADER_SIZE);
    write_chunk_header(header.data(), {type, uint32_t(w.pos - at - CHUNK_HEADER_SIZE)});
    w.patches.push_back({at, std::move(header)});
}

// The entries' data that lay across chunks or in a file table.
bool write_tail(writer& w, const data_places& places) {
    bool ok = false;
    const uint64_t at = start_chunk(w, CHUNK_TYPE_DATA, &ok);
    if (!ok) return false;
    std::vector<written_data>& written = w.written;
    auto& copied = w.copied;
    written.clear();
    copied.clear();
    for (size_t i : places.detached) {
        const file_entry& old = w.original.entries[i].header;
        if (w.plan.fates[i] == entry_fate::changed) {
            if (!place_changed(w, i, written)) return false;
            continue;
        }
        const std::pair<uint32_t, uint32_t> region{old.data_offset, old.packed_length};
        const auto same = std::find_if(copied.begin(), copied.end(),
                                       [&](const auto& c) { return c.first == region; });
        w.headers[i].data_offset = uint32_t(same != copied.end() ? same->second : w.pos);
        w.placed[i] = true;
        if (same != copied.end()) continue;
        copied.push_back({region, w.pos});
        if (!put_original(w, old.data_offset, uint64_t{old.data_offset} + old.packed_length))
            return false;
    }
    if (places.home == NONE && !place_homeless(w, places)) return false;
    end_chunk(w, at, CHUNK_TYPE_DATA);
    return true;
}

// A chunk that holds entries' data: the bytes between the data as they are,
// each run of overlapping data kept where an unchanged entry still has it,
// the new data of the changed ones after it.
bool write_data_chunk(writer& w, size_t c, const data_places& places) {
    const original_chunk& chunk = w.original.chunks[c];
    bool ok = false;
    const uint64_t at = start_chunk(w, chunk.header.type, &ok);
    if (!ok) return false;
    std::vector<size_t>& order = w.order;
    order = places.chunk_entries[c];
    const auto& entries = w.original.entries;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const file_entry &x = entries[a].header, &y = entries[b].header;
        return std::pair(x.data_offset, x.packed_length) <
               std::pair(y.data_offset, y.packed_length);
    });
    uint64_t cursor = payload_start(chunk);
    for (size_t first = 0; first < order.size();) {
        const uint64_t start = entries[order[first]].header.data_offset;
        uint64_t end = start + entries[order[first]].header.packed_length;
        size_t last = first + 1;
        while (last < order.size() && entries[order[last]].header.data_offset < end) {
            end = std::max<uint64_t>(end, uint64_t{entries[order[last]].header.data_offset} +
                                              entries[order[last]].header.packed_length);
            ++last;
        }
        if (!copy_original(w, cursor, start)) return false;
        const bool still_used =
            std::any_of(order.begin() + first, order.begin() + last,
                        [&](size_t i) { return w.plan.fates[i] == entry_fate::kept; });
        if (still_used && !copy_original(w, start, end)) return false;
        w.written.clear();
        for (size_t k = first; k < last; ++k)
            if (w.plan.fates[order[k]] == entry_fate::changed &&
                !place_changed(w, order[k], w.written))
                return false;
        cursor = end;
        first = last;
    }
    if (!copy_original(w, cursor, payload_end(chunk))) return false;
    if (c == places.home && !place_homeless(w, places)) return false;
    end_chunk(w, at, chunk.header.type);
    return true;
}

uint64_t table_size(const writer& w, size_t c, bool gets_added) {
    uint64_t size = 0;
    bool any = false;
    for (size_t i = 0; i < w.original.entries.size(); ++i)
        if (w.original.entry_table[i] == c && w.plan.fates[i] != entry_fate::dropped) {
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

// A file table's place, held with zeros until the offsets are known.
bool reserve_table(writer& w, size_t c, bool gets_added) {
    const uint64_t size = table_size(w, c, gets_added);
    if (size == 0) return true;
    w.tables.push_back({c, w.pos});
    return put(w, std::vector<uint8_t>(size_t(size), 0));
}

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

// The offsets of the unchanged entries, which moved with their bytes. An
// entry without data has no bytes to follow: it keeps its offset where that
// still lies in the archive.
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
    for (size_t i = 0; i < entries.size(); ++i)
        if (w.original.entry_table[i] == c && w.plan.fates[i] != entry_fate::dropped)
            append_entry(payload, w.headers[i], entries[i].stored_name,
                         name_key(entries[i].header.crc));
}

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

} // namespace

struct repack_writing {
    std::optional<writer> w;
};

repack_writing* start_repack_writing() {
    return new repack_writing;
}

void end_repack_writing(repack_writing* writing) {
    delete writing;
}

bool write_repacked(host_file file, const std::string& archive_path, const repack_plan& plan,
                    repack_writing* writing, pack_report* report) {
    const original_archive& o = plan.original;
    writer& w = writing->w.emplace(writer{plan, o, archive_path, *report, start_output(file)});
    w.headers.reserve(o.entries.size());
    for (const archive_entry& entry : o.entries) w.headers.push_back(entry.header);
    w.placed.assign(o.entries.size(), false);
    w.places = find_places(plan);
    const data_places& places = w.places;
    for (size_t c = 0; c < o.chunks.size(); ++c) {
        if (c == places.last_table && places.needs_tail && !write_tail(w, places)) return false;
        const original_chunk& chunk = o.chunks[c];
        bool ok = true;
        if (is_file_table(chunk))
            ok = reserve_table(w, c, c == places.last_table);
        else if (!places.chunk_entries[c].empty())
            ok = write_data_chunk(w, c, places);
        else
            ok = copy_original(w, chunk.offset, payload_end(chunk));
        if (!ok) return false;
    }
    if (places.last_table == NONE) {
        if (places.needs_tail && !write_tail(w, places)) return false;
        if (!plan.added.empty()) {
            w.tables.push_back({NONE, w.pos});
            if (!put(w, std::vector<uint8_t>(size_t(table_size(w, NONE, true)), 0))) return false;
        }
    }
    if (!flush(&w.out)) return write_failed(w);
    place_kept(w);
    if (!write_tables(w, places.last_table)) return false;
    report->files = size_t(std::count_if(plan.fates.begin(), plan.fates.end(),
                                         [](entry_fate f) { return f != entry_fate::dropped; })) +
                    plan.added.size();
    report->archive_bytes = w.pos;
    return true;
}
