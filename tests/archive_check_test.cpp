// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/archive_check.h"
#include "tests/support/archive_shapes.h"

// The strict check stands between the packer's tests and every breach of the
// container: it must name each one the walk stops on, and the ones the walk
// tolerates but no packer may write, and nothing in a well-formed archive.

namespace {

checked_archive check_shape(const std::string& name) {
    const bytes* archive = find_archive_shape(name);
    if (archive == nullptr) throw std::invalid_argument("no archive shape " + name);
    return check_archive(*archive);
}

TEST(ArchiveCheck, ReadsWellFormedArchivesWithoutBreaches) {
    for (const char* name : {"one_stored", "only_other_chunks", "longest_name", "compressed_entry",
                             "empty_entry", "nested_directories_made_then_reused"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(check_shape(name).breaches, std::vector<std::string>{});
    }
    const checked_archive two = check_shape("other_chunks_skipped_whatever_they_hold");
    EXPECT_EQ(two.breaches, std::vector<std::string>{});
    ASSERT_EQ(two.entries.size(), 2u);
    const listed_entry& second = two.entries[1];
    EXPECT_EQ(second.crc, 0x202u);
    EXPECT_EQ(second.data_offset, FIRST_CHUNK_DATA + 3);
    EXPECT_EQ(second.unpacked_length, 3u);
    EXPECT_EQ(second.packed_length, 3u);
    EXPECT_EQ(second.name, "two");
    EXPECT_EQ(check_shape("longest_name").entries.at(0).name, LONGEST_NAME);
}

TEST(ArchiveCheck, NamesEveryBreach) {
    const struct {
        std::string shape;
        std::string breach; // what the one breach line says
    } cases[] = {
        // The walk stops at these.
        {"chunk_header_cut_short", "a chunk header runs past the archive's end"},
        {"chunk_header_one_byte_short", "a chunk header runs past the archive's end"},
        {"chunk_past_archive_end", "a chunk runs past the archive's end"},
        {"empty_file_table", "a file table chunk holds no entry"},
        {"entry_header_past_chunk", "an entry header runs past its file table"},
        {"name_past_chunk", "a name runs past its file table"},
        {"name_length_137", "a name is longer than the format allows"},
        {"leftover_bytes_in_table", "an entry header runs past its file table"},
        // The walk goes on past these.
        {"name_without_terminator_loses_last_char", "a name without its terminator"},
        {"early_zero_ends_the_name", "a name with a zero before its terminator"},
        {"name_length_zero", "a name length of 0 leaves no terminator"},
        {"data_past_the_archive", "the data of 'over' runs past the archive's end"},
        {"offset_plus_length_wraps", "the data of 'w' runs past the archive's end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        const std::vector<std::string> breaches = check_shape(c.shape).breaches;
        ASSERT_EQ(breaches.size(), 1u) << testing::PrintToString(breaches);
        EXPECT_NE(breaches[0].find(c.breach), std::string::npos) << breaches[0];
    }
    // The entries before a breach are still read, named as the walk names them.
    const checked_archive cut = check_shape("name_without_terminator_loses_last_char");
    ASSERT_EQ(cut.entries.size(), 1u);
    EXPECT_EQ(cut.entries[0].name, "abc");
    EXPECT_EQ(check_shape("early_zero_ends_the_name").entries.at(0).name, "ab");
    EXPECT_EQ(check_shape("leftover_bytes_in_table").entries.size(), 2u);
}

} // namespace
