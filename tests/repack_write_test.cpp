// SPDX-License-Identifier: MIT
// The repacking's writer on archives of every shape the container allows:
// data shared, overlapping, across chunks, in the file tables; chunks of
// other types between the tables; entries kept, changed and dropped.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "common/crc32.h"
#include "pack/repack_write.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/run_program.h"

namespace {

// A chunk type that never holds an entry's data here: copied as it is.
constexpr uint32_t OTHER = 7;

// Holds the single random source that every draw in the test takes from, so one fixed seed repeats
// the same archives and plans in the same order. below(n) returns a value in [0, n), and 0 when n
// is 0, so an empty range draws nothing instead of taking a remainder by zero.
struct shape_maker {
    std::mt19937 rng;
    uint32_t below(uint32_t n) { return n == 0 ? 0 : uint32_t(rng() % n); }
};

// A random well-formed archive.
bytes random_archive(shape_maker& m) {
    // A chunk before its bytes are laid out: a file table carries entries, and any other type
    // carries raw payload. The entries' data fields stay zero until every chunk's place in the
    // archive is known.
    struct chunk_draft {
        uint32_t type;
        bytes payload;
        std::vector<entry_fields> entries;
    };
    std::vector<chunk_draft> drafts;
    // One to six chunks are drawn.
    const uint32_t count = 1 + m.below(6);
    for (uint32_t c = 0; c < count; ++c) {
        // The test drafts is empty only when count is 1, since each pass pushes one draft; a lone
        // chunk is therefore always a file table.
        const uint32_t kind = c == count - 1 && drafts.empty() ? 2 : m.below(3);
        chunk_draft s{kind == 0   ? CHUNK_TYPE_DATA
                      : kind == 1 ? OTHER
                                  : CHUNK_TYPE_FILE_TABLE,
                      {},
                      {}};
        // A table gets one to four entries, each with a random first field below 2^31 and a name
        // made of one to three copies of 'a', 'b' or 'c'; the offset and length fields are filled
        // further down.
        if (kind == 2) {
            for (uint32_t e = 1 + m.below(4); e > 0; --e)
                s.entries.push_back({m.below(1u << 31), 0, 0, 0,
                                     std::string(1 + m.below(3), char('a' + m.below(3)))});
        } else {
            // Data chunks get up to 39 random bytes and other-type chunks up to 11; either may be
            // empty.
            for (uint32_t b = m.below(kind == 0 ? 40 : 12); b > 0; --b)
                s.payload.push_back(uint8_t(m.below(256)));
        }
        drafts.push_back(s);
    }
    // When every draw was a data or other chunk, one table holding a single entry named "t" is
    // appended, so every archive has at least one table.
    if (std::none_of(drafts.begin(), drafts.end(),
                     [](const chunk_draft& s) { return s.type == CHUNK_TYPE_FILE_TABLE; }))
        drafts.push_back({CHUNK_TYPE_FILE_TABLE, {}, {{1, 0, 0, 0, "t"}}});
    // Where each chunk's payload lies, which the entries' sizes decide.
    std::vector<std::pair<uint32_t, uint32_t>> payloads;
    // Each chunk's payload span is [start, end), counted from the start of the archive, after its
    // header. With header size H, a first chunk of 10 payload bytes spans [H, H+10) and the next
    // payload begins at 2H+10. A table's size is taken from its entries' encoded bytes before
    // their offsets are set, so this layout holds only while an entry's encoded size does not
    // depend on those values.
    uint32_t total = 0;
    for (const chunk_draft& s : drafts) {
        uint32_t size = uint32_t(s.payload.size());
        for (const entry_fields& e : s.entries) size += uint32_t(entry_bytes(e).size());
        payloads.push_back({total + CHUNK_HEADER_SIZE, total + CHUNK_HEADER_SIZE + size});
        total += CHUNK_HEADER_SIZE + size;
    }
    // Every region drawn so far, for later entries to share exactly or to overlap.
    std::vector<std::pair<uint32_t, uint32_t>> regions;
    for (chunk_draft& s : drafts)
        for (entry_fields& e : s.entries) {
            uint32_t at = 0, length = 0;
            // how 0 or 1 places the data inside a data chunk, 2 shares an earlier region, 3
            // overlaps one shifted by a byte, and anything else lands anywhere. A case whose
            // condition fails, such as a non-data chunk or no earlier region, falls to "anywhere".
            const uint32_t how = m.below(6);
            const uint32_t c = m.below(uint32_t(drafts.size()));
            if (how <= 1 && drafts[c].type == CHUNK_TYPE_DATA) { // in a data chunk
                // The start may equal the payload's end, which gives an empty region. For a
                // payload at [H, H+10), at is drawn from H to H+10 and the length from 0 to
                // H+10-at.
                at = payloads[c].first + m.below(payloads[c].second - payloads[c].first + 1);
                length = m.below(payloads[c].second - at + 1);
            } else if (how == 2 && !regions.empty()) { // shared
                std::tie(at, length) = regions[m.below(uint32_t(regions.size()))];
            } else if (how == 3 && !regions.empty()) { // overlapping another
                std::tie(at, length) = regions[m.below(uint32_t(regions.size()))];
                // The start moves one byte on but never past the archive's end, and the length is
                // cut so the region still ends inside the archive.
                at = std::min(at + 1, total);
                length = std::min(length, total - at);
            } else { // anywhere: across chunks, in a table, or nothing
                // At most 30 bytes, and never past the archive's end, so the region may straddle
                // chunks, fall in a table or be empty.
                at = m.below(total + 1);
                length = m.below(std::min(total - at, 30u) + 1);
            }
            // Chunks of the other type hold no data, so that they stay as they are.
            for (size_t k = 0; k < drafts.size(); ++k)
                if (drafts[k].type == OTHER && at >= payloads[k].first &&
                    at + length <= payloads[k].second)
                    length = 0;
            regions.push_back({at, length});
            e.data_offset = at;
            e.packed_length = length;
            // Half the time the unpacked length equals the packed one; otherwise it is 1 to 9
            // bytes larger.
            e.unpacked_length = m.below(2) ? length : length + 1 + m.below(9);
        }
    // Chunks are concatenated in draft order, which is the order the payload spans above assumed.
    bytes archive;
    for (const chunk_draft& s : drafts) {
        const bytes c =
            s.type == CHUNK_TYPE_FILE_TABLE ? file_table(s.entries) : chunk(s.type, s.payload);
        archive.insert(archive.end(), c.begin(), c.end());
    }
    return archive;
}

// Changed data equal for entries that shared data half the time, so that
// the sharing again is met.
entry_data new_data(const archive_entry& e, size_t i) {
    // Entries with the same region get the same text when their indexes share parity. Their
    // unpacked length also matches when both or neither index is a multiple of 3. For example,
    // indexes 1 and 7 on one region yield identical data, so the writer meets new data that can be
    // shared again.
    const std::string text = "new " + std::to_string(e.header.data_offset) + " " +
                             std::to_string(e.header.packed_length) + (i % 2 ? "" : " odd");
    entry_data data;
    data.bytes.assign(text.begin(), text.end());
    data.crc = crc32_ieee(data.bytes);
    data.unpacked_length = uint32_t(text.size()) + (i % 3 == 0 ? 5 : 0);
    return data;
}

// XORs every stored byte with the value name_key gives for the entry's CRC. Names therefore
// compare as text even though a changed entry's CRC, and with it its stored bytes, differ.
std::string plain_name(const archive_entry& e) {
    std::string plain;
    for (uint8_t b : e.stored_name) plain += char(b ^ name_key(e.header.crc));
    return plain;
}

// The chunks of the other type and the file tables, in order, as bytes.
std::vector<std::string> fixed_chunks(std::span<const uint8_t> archive,
                                      const original_archive& read) {
    // Other-type chunks are recorded as their full bytes, header through payload end. Tables are
    // recorded only as the marker "table", since their contents are rewritten. What is compared is
    // which chunks appear and in what order.
    std::vector<std::string> fixed;
    for (const original_chunk& c : read.chunks)
        if (c.header.type == OTHER)
            fixed.emplace_back(archive.begin() + c.offset, archive.begin() + payload_end(c));
        else if (is_file_table(c))
            fixed.emplace_back("table");
    return fixed;
}

// True when the entry's data lies wholly inside one non-table chunk's payload, or is empty. The
// sum is taken in 64 bits so a large offset plus length cannot wrap. Only when every entry is kept
// and passes this does the test expect a byte-for-byte copy.
bool lies_in_a_chunk(const original_archive& o, const archive_entry& e) {
    for (const original_chunk& c : o.chunks)
        if (!is_file_table(c) && e.header.data_offset >= payload_start(c) &&
            uint64_t{e.header.data_offset} + e.header.packed_length <= payload_end(c))
            return true;
    return e.header.packed_length == 0;
}

// Writes the plan into a unique file inside a fresh scratch directory and returns its bytes. The
// calls go in order: start writing, write, end writing, close. The path is handed over as writable
// characters, and the test then reads that same path back. The file is read before the scratch
// directory is removed on return.
std::string write_plan(const repack_plan& plan) {
    scratch_dir s;
    std::string path = (s.root / "out.XXXXXX").string();
    host_file file;
    EXPECT_TRUE(create_unique_file(path.data(), &file));
    pack_report report;
    repack_writing* writing = start_repack_writing();
    EXPECT_TRUE(write_repacked(file, "out", plan, writing, &report))
        << pack_error_message(report.error);
    end_repack_writing(writing);
    close_file(file);
    return read_file(path);
}

} // namespace

TEST(RepackWrite, EveryShapeKeepsItsEntriesNamesChunksAndSharing) {
    // The fixed seed makes every round reproducible, and SCOPED_TRACE names the failing round.
    shape_maker m{std::mt19937(20261215)};
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE(round);
        const bytes archive = random_archive(m);
        original_archive o;
        ASSERT_TRUE(read_original(archive, &o));
        // Fates are pushed one per original entry, in entry order, so fates[i] belongs to
        // o.entries[i].
        repack_plan plan{o, {}, {}, {}, {}};
        bool all_stay = true;
        for (const archive_entry& e : o.entries) {
            // Rolls 0 to 4 keep an entry, 5 to 7 change it and 8 to 9 drop it.
            const uint32_t roll = m.below(10);
            plan.fates.push_back(roll < 5   ? entry_fate::kept
                                 : roll < 8 ? entry_fate::changed
                                            : entry_fate::dropped);
            all_stay = all_stay && plan.fates.back() == entry_fate::kept && lies_in_a_chunk(o, e);
        }
        // Adds zero to two entries, counting down, so two added entries are named "added2" then
        // "added1".
        for (uint32_t a = m.below(3); a > 0; --a)
            plan.added.push_back({"added" + std::to_string(a)});
        plan.changed_data = [&o](size_t i, entry_data* data, pack_error*) {
            *data = new_data(o.entries[i], i);
            return true;
        };
        plan.added_data = [&plan](size_t i, entry_data* data, pack_error*) {
            const std::string& name = plan.added[i].name;
            data->bytes.assign(name.begin(), name.end());
            data->crc = crc32_ieee(data->bytes);
            data->unpacked_length = uint32_t(name.size());
            return true;
        };
        const std::string written = write_plan(plan);
        const std::span<const uint8_t> out(reinterpret_cast<const uint8_t*>(written.data()),
                                           written.size());
        original_archive r;
        ASSERT_TRUE(read_original(out, &r)) << archive_damage_text(r.damage);
        // With nothing changed, dropped or added, and all data inside chunks, the output must
        // equal the input exactly.
        if (all_stay && plan.added.empty()) {
            EXPECT_EQ(bytes(out.begin(), out.end()), archive);
        }

        // The same entries in the same order, the added ones last.
        std::vector<size_t> staying;
        for (size_t i = 0; i < o.entries.size(); ++i)
            if (plan.fates[i] != entry_fate::dropped) staying.push_back(i);
        ASSERT_EQ(r.entries.size(), staying.size() + plan.added.size());
        // The first kept entry with a given non-empty region records its new offset. emplace
        // returns the existing slot, so any later entry with that region must land at the same
        // offset, which proves the sharing survived.
        std::map<std::pair<uint32_t, uint32_t>, uint32_t> kept_at;
        // Changed entries must share only when both their old region and their new length and
        // bytes agree.
        std::map<std::tuple<uint32_t, uint32_t, uint32_t, bytes>, uint32_t> changed_at;
        for (size_t k = 0; k < staying.size(); ++k) {
            const archive_entry& before = o.entries[staying[k]];
            const archive_entry& after = r.entries[k];
            ASSERT_TRUE(after.data_in_archive) << k;
            EXPECT_EQ(plain_name(after), plain_name(before)) << k;
            const std::pair<uint32_t, uint32_t> region{before.header.data_offset,
                                                       before.header.packed_length};
            const uint32_t at = after.header.data_offset;
            if (plan.fates[staying[k]] == entry_fate::kept) {
                EXPECT_EQ(after.header.crc, before.header.crc);
                EXPECT_EQ(after.header.unpacked_length, before.header.unpacked_length);
                EXPECT_EQ(bytes(after.data.begin(), after.data.end()),
                          bytes(before.data.begin(), before.data.end()));
                if (region.second > 0) {
                    EXPECT_EQ(kept_at.emplace(region, at).first->second, at);
                }
            } else {
                const entry_data expected = new_data(before, staying[k]);
                EXPECT_EQ(after.header.crc, expected.crc);
                EXPECT_EQ(after.header.unpacked_length, expected.unpacked_length);
                EXPECT_EQ(bytes(after.data.begin(), after.data.end()), expected.bytes);
                if (region.second > 0) {
                    const auto key = std::tuple(region.first, region.second,
                                                expected.unpacked_length, expected.bytes);
                    EXPECT_EQ(changed_at.emplace(key, at).first->second, at);
                }
            }
        }
        // Each added entry's stored name reads as its plan name followed by one zero byte.
        for (size_t a = 0; a < plan.added.size(); ++a)
            EXPECT_EQ(plain_name(r.entries[staying.size() + a]),
                      plan.added[a].name + std::string(1, '\0'));
        // Other chunks where they stood between the tables; a table whose
        // entries all left goes with them.
        std::vector<std::string> expected = fixed_chunks(archive, o);
        std::vector<std::string> got = fixed_chunks(out, r);
        std::vector<std::string> expected_kept;
        // c walks every original chunk and t walks the fixed chunks in step. A table none of whose
        // entries stay is dropped, unless it is the last table and entries are being added, since
        // added entries go last. Other-type chunks are always expected back.
        for (size_t c = 0, t = 0; c < o.chunks.size(); ++c) {
            if (o.chunks[c].header.type != OTHER && !is_file_table(o.chunks[c])) continue;
            if (is_file_table(o.chunks[c])) {
                bool stays = false;
                for (size_t i = 0; i < o.entries.size(); ++i)
                    stays =
                        stays || (o.entry_table[i] == c && plan.fates[i] != entry_fate::dropped);
                const bool last =
                    std::none_of(o.chunks.begin() + long(c) + 1, o.chunks.end(),
                                 [](const original_chunk& x) { return is_file_table(x); });
                if (!stays && !(last && !plan.added.empty())) {
                    ++t;
                    continue;
                }
            }
            expected_kept.push_back(expected[t++]);
        }
        EXPECT_EQ(got, expected_kept);
    }
}
