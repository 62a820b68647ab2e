// SPDX-License-Identifier: MIT
#include "pack/repack_write.h"

#include <algorithm>
#include <cassert>
#include <optional>

#include "pack/repack_writer.h"

namespace {} // namespace

// Sets a cannot_write error naming the new archive and returns false, so a caller can end with
// `return write_failed(w)`.
bool write_failed(writer& w) {
    w.report.error = host_error(pack_error_code::cannot_write, w.archive_path);
    return false;
}

// Every offset in the new archive is taken from w.pos, and pos moves only after the bytes are
// appended. The limit test uses >=, so reaching the limit exactly is refused: with pos at LIMIT -
// 10, a 10-byte write fails. On either failure pos stays where it was.
bool put(writer& w, std::span<const uint8_t> bytes) {
    if (w.pos + bytes.size() >= ARCHIVE_SIZE_LIMIT) {
        w.report.error = path_error(pack_error_code::archive_too_large, w.archive_path);
        return false;
    }
    if (!append(&w.out, bytes)) return write_failed(w);
    w.pos += bytes.size();
    return true;
}

namespace {

// The original's bytes pass through memory of ours in pieces, not straight
// from its mapping to a write: should the original shrink underfoot, the
// copy faults where the fault guard catches it, rather than the write
// failing with an error that would blame the new archive.
constexpr size_t COPY_PIECE = size_t{256} << 10;

// Copies the original's [start, end) in COPY_PIECE steps. For example, 600 KiB goes out as 256,
// 256 and 88 KiB. An empty or reversed range writes nothing. No piece is recorded here, so callers
// that use this directly must set the moved offsets themselves.
bool put_original(writer& w, uint64_t start, uint64_t end) {
    for (uint64_t at = start; at < end; at += COPY_PIECE) {
        const size_t n = size_t(std::min<uint64_t>(COPY_PIECE, end - at));
        if (!put(w, w.original.bytes.subspan(size_t(at), n))) return false;
    }
    return true;
}

// The piece is recorded at the current pos before the bytes go out, so new_start is where
// old_start lands; place_kept later moves unchanged entries' offsets by it. An empty range is
// recorded too.
bool copy_original(writer& w, uint64_t start, uint64_t end) {
    w.pieces.push_back({start, end, w.pos});
    return put_original(w, start, end);
}

// An entry that is flagged as outside the archive, or that has zero packed length, has no region
// to keep or copy.
bool has_data(const archive_entry& entry) {
    return entry.data_in_archive && entry.header.packed_length > 0;
}

// The chunk whose payload holds all of [offset, offset + length), when it is
// not a file table; NONE otherwise.
size_t holding_chunk(const std::vector<original_chunk>& chunks, uint64_t offset, uint64_t length) {
    // Chunks must be sorted by offset. upper_bound finds the first chunk that starts after
    // `offset`, so the one before it is the only candidate. For chunks at 0, 100 and 300, offset
    // 150 selects the chunk at 100.
    auto after =
        std::upper_bound(chunks.begin(), chunks.end(), offset,
                         [](uint64_t at, const original_chunk& c) { return at < c.offset; });
    // The data begins before the first chunk.
    if (after == chunks.begin()) return NONE;
    const original_chunk& chunk = *(after - 1);
    // The data lies in a chunk header, runs past the payload, or sits in a file table, so the
    // entry counts as detached. The sum is 64-bit and cannot wrap.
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
    places.table_entries.assign(o.chunks.size(), {0, 0});
    // The highest-index file table wins.
    for (size_t c = 0; c < o.chunks.size(); ++c)
        if (is_file_table(o.chunks[c])) places.last_table = c;
    // A table's entries follow one another.
    for (size_t i = 0; i < o.entries.size(); ++i) {
        // Entries of one table are taken to be contiguous. second == 0 marks a table not yet seen,
        // and a table with no entries keeps {0, 0}.
        auto& range = places.table_entries[o.entry_table[i]];
        if (range.second == 0) range.first = i;
        range.second = i + 1;
    }
    for (size_t i = 0; i < o.entries.size(); ++i) {
        const archive_entry& entry = o.entries[i];
        // A kept or dropped entry without data needs nothing. A changed one still needs somewhere
        // to put its new data.
        if (!has_data(entry)) {
            if (plan.fates[i] == entry_fate::changed) places.homeless.push_back(i);
            continue;
        }
        const size_t c =
            holding_chunk(o.chunks, entry.header.data_offset, entry.header.packed_length);
        places.chunk_of[i] = c;
        if (c != NONE) {
            places.chunk_entries[c].push_back(i);
            // home becomes the highest chunk index holding any entry's data, including data of
            // dropped entries.
            places.home = std::max(places.home == NONE ? 0 : places.home, c);
        } else if (plan.fates[i] != entry_fate::dropped) {
            places.detached.push_back(i);
        }
    }
    const bool homeless_data = !places.homeless.empty() || !plan.added.empty();
    // A tail is needed for detached data, or for new data when no chunk can host it.
    places.needs_tail = !places.detached.empty() || (places.home == NONE && homeless_data);
    return places;
}

// Offset and packed length are narrowed to the 32-bit header fields.
void set_data(file_entry* header, const entry_data& data, uint64_t at) {
    header->crc = data.crc;
    header->data_offset = uint32_t(at);
    header->unpacked_length = data.unpacked_length;
    header->packed_length = uint32_t(data.bytes.size());
}

// Writes changed entry `i`'s new data, or shares data written before for an
// entry that shared its place and now has the same data.
bool place_changed(writer& w, size_t i, std::vector<written_data>& written) {
    // An error from changed_data is left in report.error. Sharing needs both the same old region
    // and identical new data, so entries that shared in the original stay apart when their new
    // data differs. The scan over `written` is linear; callers clear it to limit sharing to one
    // run.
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
    // Taken before put, which advances pos.
    const uint64_t at = w.pos;
    if (!put(w, data.bytes)) return false;
    set_data(&w.headers[i], data, at);
    w.placed[i] = true;
    // The bytes are moved into `written` after set_data has already read their size.
    written.push_back({old.data_offset, old.packed_length, data.crc, data.unpacked_length,
                       std::move(data.bytes), at});
    return true;
}

// Added entries are written in plan order and never share data. Each header's offset is the pos
// just before its bytes.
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
    // Cleared so homeless data cannot share with the previous run's data. Two homeless entries can
    // still share when their old offset, length and new data all match.
    w.written.clear();
    for (size_t i : places.homeless)
        if (!place_changed(w, i, w.written)) return false;
    return place_added(w);
}

// A chunk's header now, its length patched in once its payload is written.
uint64_t start_chunk(writer& w, uint32_t type, bool* ok) {
    // The header goes out with length 0 and its position is returned. Each caller must pair this
    // with end_chunk once the payload is written.
    const uint64_t at = w.pos;
    uint8_t header[CHUNK_HEADER_SIZE];
    write_chunk_header(header, {type, 0});
    *ok = put(w, header);
    return at;
}

void end_chunk(writer& w, uint64_t at, uint32_t type) {
    std::vector<uint8_t> header(CHUNK_HEADER_SIZE);
    // The length counts the bytes after the header: with at = 1000 and pos = 1000 +
    // CHUNK_HEADER_SIZE + 500, it is 500. The header has already been streamed out, so it is
    // queued as a patch.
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
    // Changed entries get new data. Kept entries copy their original region once per identical
    // (offset, length), and later entries with that region reuse the first copy.
    for (size_t i : places.detached) {
        const file_entry& old = w.original.entries[i].header;
        if (w.plan.fates[i] == entry_fate::changed) {
            if (!place_changed(w, i, written)) return false;
            continue;
        }
        const std::pair<uint32_t, uint32_t> region{old.data_offset, old.packed_length};
        const auto same = std::find_if(copied.begin(), copied.end(),
                                       [&](const auto& c) { return c.first == region; });
        // Only data_offset moves; the other fields keep their original values.
        w.headers[i].data_offset = uint32_t(same != copied.end() ? same->second : w.pos);
        w.placed[i] = true;
        if (same != copied.end()) continue;
        copied.push_back({region, w.pos});
        // put_original records no piece, because the offset was set directly above. The 64-bit sum
        // keeps offset + length from wrapping.
        if (!put_original(w, old.data_offset, uint64_t{old.data_offset} + old.packed_length))
            return false;
    }
    // When no chunk holds data, homeless and added data follows the detached data here.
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
    // Sorting by (offset, length) brings overlapping regions next to each other so they merge into
    // runs.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const file_entry &x = entries[a].header, &y = entries[b].header;
        return std::pair(x.data_offset, x.packed_length) <
               std::pair(y.data_offset, y.packed_length);
    });
    // The header was written anew by start_chunk, so copying starts at the payload.
    uint64_t cursor = payload_start(chunk);
    for (size_t first = 0; first < order.size();) {
        const uint64_t start = entries[order[first]].header.data_offset;
        uint64_t end = start + entries[order[first]].header.packed_length;
        size_t last = first + 1;
        // Runs merge on strict overlap only. Entries [10,30), [20,50) and [60,70) give runs
        // [10,50) and [60,70), and a region starting exactly at `end` begins a new run.
        while (last < order.size() && entries[order[last]].header.data_offset < end) {
            end = std::max<uint64_t>(end, uint64_t{entries[order[last]].header.data_offset} +
                                              entries[order[last]].header.packed_length);
            ++last;
        }
        // The bytes between runs are kept as they are, recorded as a piece.
        if (!copy_original(w, cursor, start)) return false;
        const bool still_used =
            std::any_of(order.begin() + first, order.begin() + last,
                        [&](size_t i) { return w.plan.fates[i] == entry_fate::kept; });
        // A run whose entries are all changed or dropped is left out. Changed entries' new data
        // follows the run either way.
        if (still_used && !copy_original(w, start, end)) return false;
        // Sharing of new data is limited to entries within one run.
        w.written.clear();
        for (size_t k = first; k < last; ++k)
            if (w.plan.fates[order[k]] == entry_fate::changed &&
                !place_changed(w, order[k], w.written))
                return false;
        cursor = end;
        first = last;
    }
    // Bytes after the last run, up to the payload's end.
    if (!copy_original(w, cursor, payload_end(chunk))) return false;
    // The home chunk takes the homeless and added data at its end, inside its length.
    if (c == places.home && !place_homeless(w, places)) return false;
    end_chunk(w, at, chunk.header.type);
    return true;
}

} // namespace

// The writer holds references, so it is emplaced later inside this caller-owned object rather than
// built in a frame.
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
    // emplace replaces any writer left from an earlier call with this object.
    writer& w = writing->w.emplace(writer{plan, o, archive_path, *report, start_output(file)});
    w.headers.reserve(o.entries.size());
    // Headers start as the original's; placing the data overwrites their data fields.
    for (const archive_entry& entry : o.entries) w.headers.push_back(entry.header);
    w.placed.assign(o.entries.size(), false);
    w.places = find_places(plan);
    const data_places& places = w.places;
    for (size_t c = 0; c < o.chunks.size(); ++c) {
        // The tail goes just before the last file table, so its data lands before that table's
        // chunk.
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
    // With no file table in the original, the tail goes at the end, and the added entries get a
    // table of their own.
    if (places.last_table == NONE) {
        if (places.needs_tail && !write_tail(w, places)) return false;
        if (!plan.added.empty()) {
            if (!reserve_table(w, NONE, true)) return false;
        }
    }
    // Everything must be flushed before place_kept and write_tables, which work from the recorded
    // pieces and patches.
    if (!flush(&w.out)) return write_failed(w);
    place_kept(w);
    if (!write_tables(w, places.last_table)) return false;
    // Surviving original entries plus added ones.
    report->files = size_t(std::count_if(plan.fates.begin(), plan.fates.end(),
                                         [](entry_fate f) { return f != entry_fate::dropped; })) +
                    plan.added.size();
    report->archive_bytes = w.pos;
    return true;
}
