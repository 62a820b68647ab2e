// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/archive_codec.h"
#include "common/archive_reader.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/archive_shapes.h"
#include "tests/support/guarded_region.h"

// The container reader of common/archive_reader.h, in process: what it hands
// over for each entry, and where and why it stops. Every image ends flush
// against an inaccessible page, so a read past the archive faults.

namespace {

constexpr uint32_t DATA = FIRST_CHUNK_DATA;

// An entry as handed over, its spans turned into offsets and copies, since
// the image they point into is gone once the reading is done.
struct read_entry {
    uint32_t index;
    uint32_t offset;
    file_entry header;
    std::string name;
    bytes stored_name;
    bool data_in_archive;
    size_t data_at; // from the image's first byte; 0 for no data
    bytes data;
};

struct reading {
    std::vector<read_entry> entries;
    reader_step last;
    archive_damage damage;
    reader_step after_last; // one more call once the reading has stopped
};

reading read_image(const bytes& image) {
    const guarded_region region(image.size());
    const uint8_t* const archive = place_at_tail(region, image);
    archive_reader reader = start_reading(archive, static_cast<uint32_t>(image.size()));
    reading r;
    archive_entry e;
    while ((r.last = next_file_entry(&reader, &e)) == reader_step::entry) {
        r.entries.push_back({e.index, e.offset, e.header, e.name,
                             bytes(e.stored_name.begin(), e.stored_name.end()), e.data_in_archive,
                             e.data.empty() ? 0 : static_cast<size_t>(e.data.data() - archive),
                             bytes(e.data.begin(), e.data.end())});
    }
    r.damage = reader.damage;
    r.after_last = next_file_entry(&reader, &e);
    return r;
}

std::vector<std::string> names_of(const reading& r) {
    std::vector<std::string> names;
    for (const read_entry& e : r.entries) names.push_back(e.name);
    return names;
}

const bytes& shape(const std::string& name) {
    const bytes* archive = find_archive_shape(name);
    if (archive == nullptr) throw std::invalid_argument("no archive shape " + name);
    return *archive;
}

TEST(ArchiveReader, StopsAtEachDamageAfterTheEntriesBeforeIt) {
    struct damage_case {
        std::string name;
        bytes image;
        archive_damage damage;
        std::vector<std::string> names; // the entries before the damage
    };
    std::vector<damage_case> cases = {
        {"chunk_past_archive_end",
         shape("chunk_past_archive_end"),
         archive_damage::chunk_past_end,
         {"good"}},
        {"chunk_length_ffffffff",
         [] {
             bytes b = chunk(CHUNK_TYPE_DATA, text("abcd"));
             set_chunk_length(b, 0, 0xFFFFFFFFu);
             return b;
         }(),
         archive_damage::chunk_past_end,
         {}},
        {"empty_file_table", shape("empty_file_table"), archive_damage::empty_file_table, {"good"}},
        {"entry_header_past_chunk",
         shape("entry_header_past_chunk"),
         archive_damage::entry_header_cut,
         {"good"}},
        {"leftover_bytes_in_table",
         shape("leftover_bytes_in_table"),
         archive_damage::entry_header_cut,
         {"good", "n"}},
        {"name_length_137", shape("name_length_137"), archive_damage::name_too_long, {"good"}},
        {"name_past_chunk", shape("name_past_chunk"), archive_damage::name_past_chunk, {"good"}},
    };
    // Every length short of a chunk header, from 1 to 7 bytes.
    for (size_t left = 1; left < CHUNK_HEADER_SIZE; ++left) {
        bytes cut = chunk(CHUNK_TYPE_FILE_TABLE, text("abcd"));
        cut.resize(left);
        cases.push_back({"chunk_header_of_" + std::to_string(left) + "_bytes",
                         cat({good_start(), cut}),
                         archive_damage::chunk_header_cut,
                         {"good"}});
    }
    for (const damage_case& c : cases) {
        SCOPED_TRACE(c.name);
        const reading r = read_image(c.image);
        EXPECT_EQ(r.last, reader_step::damaged);
        EXPECT_EQ(r.damage, c.damage);
        EXPECT_EQ(names_of(r), c.names);
        EXPECT_EQ(r.after_last, reader_step::damaged) << "the reading went on after the damage";
    }
}

TEST(ArchiveReader, HandsOverEachEntryWithItsPlaceAndItsData) {
    const bytes data = chunk(CHUNK_TYPE_DATA, text("helloworld"));
    const bytes first_table =
        file_table({{0x1234, DATA, 5, 5, "a"}, {0x55AA, DATA + 5, 9, 5, "b\\c"}});
    const bytes image = cat({data, first_table, file_table({{7, 0, 0, 0, "empty"}})});
    const reading r = read_image(image);
    EXPECT_EQ(r.last, reader_step::end);
    EXPECT_EQ(r.damage, archive_damage::none);
    EXPECT_EQ(r.after_last, reader_step::end);
    ASSERT_EQ(r.entries.size(), 3u);

    const uint32_t table = static_cast<uint32_t>(data.size()) + CHUNK_HEADER_SIZE;
    const read_entry& a = r.entries[0];
    EXPECT_EQ(a.index, 0u);
    EXPECT_EQ(a.offset, table);
    EXPECT_EQ(a.name, "a");
    const file_entry want_a = {0x1234, DATA, 5, 5, 2};
    EXPECT_EQ(a.header.crc, want_a.crc);
    EXPECT_EQ(a.header.data_offset, want_a.data_offset);
    EXPECT_EQ(a.header.unpacked_length, want_a.unpacked_length);
    EXPECT_EQ(a.header.packed_length, want_a.packed_length);
    EXPECT_EQ(a.header.name_length, want_a.name_length);
    // The name as stored: each byte, the terminator's 0 too, XORed with the crc's low byte.
    EXPECT_EQ(a.stored_name, (bytes{'a' ^ 0x34, 0x34}));
    EXPECT_TRUE(a.data_in_archive);
    EXPECT_EQ(a.data_at, DATA);
    EXPECT_EQ(a.data, text("hello"));

    const read_entry& b = r.entries[1];
    EXPECT_EQ(b.index, 1u);
    EXPECT_EQ(b.offset, table + file_entry_size(1));
    EXPECT_EQ(b.name, "b\\c");
    EXPECT_EQ(b.header.unpacked_length, 9u);
    EXPECT_EQ(b.header.packed_length, 5u);
    EXPECT_EQ(b.data_at, DATA + 5);
    EXPECT_EQ(b.data, text("world"));

    // The next table's entry, counted on from the first table's.
    const read_entry& empty = r.entries[2];
    EXPECT_EQ(empty.index, 2u);
    EXPECT_EQ(empty.offset, table + first_table.size());
    EXPECT_EQ(empty.name, "empty");
    EXPECT_TRUE(empty.data_in_archive);
    EXPECT_TRUE(empty.data.empty());
}

TEST(ArchiveReader, DataOutsideTheArchiveIsFlaggedAndNotHandedOver) {
    const bytes data = chunk(CHUNK_TYPE_DATA, text("abc"));
    // Its data chunk is the archive's last chunk here, so the archive ends at
    // the table's end: put the table first.
    const uint32_t table_size = CHUNK_HEADER_SIZE + 4 * static_cast<uint32_t>(file_entry_size(1));
    const uint32_t end = table_size + static_cast<uint32_t>(data.size());
    const bytes table = file_table({{1, end - 3, 3, 3, "e"},
                                    {2, end - 3, 4, 4, "p"},
                                    {3, 0xFFFFFFF0u, 0x20, 0x20, "w"},
                                    {4, end, 0, 0, "z"}});
    ASSERT_EQ(table.size(), table_size);
    const reading r = read_image(cat({table, data}));
    ASSERT_EQ(r.entries.size(), 4u);
    // Ends at the archive's last byte.
    EXPECT_TRUE(r.entries[0].data_in_archive);
    EXPECT_EQ(r.entries[0].data, text("abc"));
    // One byte past it.
    EXPECT_FALSE(r.entries[1].data_in_archive);
    EXPECT_TRUE(r.entries[1].data.empty());
    // Offset and length wrap around 32 bits to a small sum.
    EXPECT_FALSE(r.entries[2].data_in_archive);
    EXPECT_TRUE(r.entries[2].data.empty());
    // No bytes, right at the end.
    EXPECT_TRUE(r.entries[3].data_in_archive);
    EXPECT_EQ(r.last, reader_step::end);
}

TEST(ArchiveReader, SkipsAChunkOfAnotherTypeWhateverItHolds) {
    const bytes entry_like = file_table({{0x11, 0, 3, 3, "ghost"}});
    const bytes image =
        cat({chunk(0, entry_like), chunk(CHUNK_TYPE_DATA, entry_like), chunk(3, {}),
             chunk(0xFFFFFFFFu, entry_like), chunk(CHUNK_TYPE_DATA, {0xFF, 0xFF, 0xFF}),
             file_table({{5, 0, 0, 0, "real"}}), chunk(9, text("trailing"))});
    const reading r = read_image(image);
    EXPECT_EQ(r.last, reader_step::end);
    EXPECT_EQ(names_of(r), std::vector<std::string>{"real"});
    EXPECT_EQ(r.entries.at(0).index, 0u);
}

TEST(ArchiveReader, ANameEndsAtItsTerminatorsPlaceWhateverItHolds) {
    const struct {
        std::string name;
        uint32_t crc;
        std::string plain; // the name_length bytes, unscrambled
        std::string read_as;
    } cases[] = {
        {"terminator_d", 7, "abcd", "abc"},
        {"terminator_ff", 7, "abc\xFF", "abc"},
        // Stored as 0, but 'a' once unscrambled.
        {"terminator_stored_as_0", 0x61, "abca", "abc"},
        {"zero_before_the_terminator", 7, std::string("ab\0cd\0", 6), "ab"},
        {"name_length_0", 7, "", ""},
        {"name_length_1", 7, "a", ""},
        {"longest", 7, LONGEST_NAME + '\0', LONGEST_NAME},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const entry_fields entry = {c.crc, 0, 0, 0, c.plain, static_cast<int>(c.plain.size())};
        const reading r = read_image(file_table({entry, {8, 0, 0, 0, "next"}}));
        ASSERT_EQ(r.entries.size(), 2u);
        EXPECT_EQ(r.entries[0].name, c.read_as);
        EXPECT_EQ(r.entries[0].stored_name.size(), c.plain.size());
        // The next entry starts right after name_length stored bytes.
        EXPECT_EQ(r.entries[1].name, "next");
    }
}

} // namespace
