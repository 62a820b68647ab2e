// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/archive_reader.h"
#include "pack/archive_layout.h"

// The packer's layout, read back by the reader every tool uses: what one
// writes, the other must find, and the size limit must hold at its edge.

namespace {

using bytes = std::vector<uint8_t>;

// Builds the archive in the packer's order: the data chunk header, whose length comes from the
// layout, then the data bytes, then the file table chunk.
bytes assemble(const archive_layout& layout, const bytes& data) {
    bytes archive(CHUNK_HEADER_SIZE);
    data_chunk_header(layout, archive.data());
    archive.insert(archive.end(), data.begin(), data.end());
    const bytes table = file_table_chunk(layout);
    archive.insert(archive.end(), table.begin(), table.end());
    return archive;
}

TEST(ArchiveLayout, WhatItLaysOutReadsBack) {
    archive_layout layout;
    bytes data;
    file_entry first;
    // Each entry's data goes at the layout's current data end, so the test appends the data bytes
    // in the same order that the entries are added.
    ASSERT_EQ(add_entry(&layout, 0x11223344, 5, 5, "a\\one", &first), add_entry_result::added);
    data.insert(data.end(), {'h', 'e', 'l', 'l', 'o'});
    file_entry second;
    // Unpacked 9, packed 3: a compressed entry whose three packed bytes are "xyz".
    ASSERT_EQ(add_entry(&layout, 0xABCDEF01, 9, 3, "two", &second), add_entry_result::added);
    data.insert(data.end(), {'x', 'y', 'z'});
    // A shared entry reuses first's CRC, lengths and data offset under a new name and adds no
    // data, which is why "copy" reads back "hello".
    ASSERT_EQ(add_shared_entry(&layout, first, "copy"), add_entry_result::added);
    // Data starts right after the data chunk's header, and the second entry follows the first
    // entry's 5 bytes.
    EXPECT_EQ(first.data_offset, CHUNK_HEADER_SIZE);
    EXPECT_EQ(second.data_offset, CHUNK_HEADER_SIZE + 5);

    const bytes archive = assemble(layout, data);
    // archive_size must predict the assembled size exactly: the chunk header, 8 data bytes and the
    // table chunk.
    EXPECT_EQ(archive.size(), archive_size(layout));
    archive_reader reader = start_reading(archive.data(), static_cast<uint32_t>(archive.size()));
    archive_entry entry;
    struct expected {
        uint32_t crc, unpacked, packed;
        std::string name, data;
    };
    const std::vector<expected> want = {{0x11223344, 5, 5, "a\\one", "hello"},
                                        {0xABCDEF01, 9, 3, "two", "xyz"},
                                        {0x11223344, 5, 5, "copy", "hello"}};
    for (const expected& w : want) {
        SCOPED_TRACE(w.name);
        ASSERT_EQ(next_file_entry(&reader, &entry), reader_step::entry);
        EXPECT_EQ(entry.header.crc, w.crc);
        EXPECT_EQ(entry.header.unpacked_length, w.unpacked);
        EXPECT_EQ(entry.header.packed_length, w.packed);
        // The stored name length counts the terminator, so "two" stores 4.
        EXPECT_EQ(entry.header.name_length, w.name.size() + 1);
        EXPECT_EQ(std::string(entry.name), w.name);
        ASSERT_TRUE(entry.data_in_archive);
        EXPECT_EQ(std::string(entry.data.begin(), entry.data.end()), w.data);
        // The terminator is stored as 0, scrambled.
        EXPECT_EQ(entry.stored_name.back(), name_key(w.crc));
    }
    EXPECT_EQ(next_file_entry(&reader, &entry), reader_step::end);
}

TEST(ArchiveLayout, NoEntriesIsTheEmptyDataChunkAlone) {
    const archive_layout layout;
    // With no entries, no file table chunk is written at all.
    EXPECT_TRUE(file_table_chunk(layout).empty());
    EXPECT_EQ(archive_size(layout), CHUNK_HEADER_SIZE);
    const bytes archive = assemble(layout, {});
    // The chunk type, then a zero length, each as a little-endian 32-bit word: 8 bytes in all.
    EXPECT_EQ(archive, (bytes{CHUNK_TYPE_DATA, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(ArchiveLayout, RefusesWhatTheFormatCannotHoldAndKeepsTheLayout) {
    archive_layout layout;
    file_entry entry;
    const std::string longest(NAME_CHARS_MAX, 'n');
    // A name one character over NAME_CHARS_MAX is refused as name_too_long, for a shared entry
    // just as for a new one.
    EXPECT_EQ(add_entry(&layout, 1, 1, 1, longest + "n", &entry), add_entry_result::name_too_long);
    EXPECT_EQ(add_shared_entry(&layout, {}, longest + "n"), add_entry_result::name_too_long);

    // Data chunk header, data, table header, one entry with a 1-character
    // name: one byte below the limit fits, the limit itself does not.
    const uint64_t fixed = 2 * CHUNK_HEADER_SIZE + file_entry_size(1);
    // most is the largest data length that leaves the archive one byte under the limit, since
    // fixed plus most equals ARCHIVE_SIZE_LIMIT minus 1.
    const uint32_t most = static_cast<uint32_t>(ARCHIVE_SIZE_LIMIT - 1 - fixed);
    // With most plus 1, the archive would reach the limit itself, so the entry is refused.
    EXPECT_EQ(add_entry(&layout, 1, most + 1, most + 1, "f", &entry),
              add_entry_result::archive_too_large);
    // A refused entry leaves the layout as it was: no entries, and data_end still just past the
    // data chunk header.
    EXPECT_TRUE(layout.entries.empty());
    EXPECT_EQ(layout.data_end, CHUNK_HEADER_SIZE);
    ASSERT_EQ(add_entry(&layout, 1, most, most, "f", &entry), add_entry_result::added);
    EXPECT_EQ(archive_size(layout), ARCHIVE_SIZE_LIMIT - 1);
    // A shared entry adds no data, but its table entry still counts.
    EXPECT_EQ(add_shared_entry(&layout, entry, "g"), add_entry_result::archive_too_large);
    EXPECT_EQ(layout.entries.size(), 1u);
}

} // namespace
