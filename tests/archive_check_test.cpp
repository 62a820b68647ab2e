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

TEST(ArchiveCheck, ReadsWellFormedArchivesWithoutProblems) {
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
    for (const char* name :
         {// The walk stops at these.
          "chunk_header_cut_short", "chunk_past_archive_end", "empty_file_table",
          "entry_header_past_chunk", "name_past_chunk", "name_length_137",
          "leftover_bytes_in_table",
          // The walk goes on past these.
          "name_without_terminator_loses_last_char", "early_zero_ends_the_name", "name_length_zero",
          "data_past_the_archive", "offset_plus_length_wraps"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(check_shape(name).breaches.empty());
    }
    // The entries before a breach are still read, named as the walk names them.
    const checked_archive cut = check_shape("name_without_terminator_loses_last_char");
    ASSERT_EQ(cut.entries.size(), 1u);
    EXPECT_EQ(cut.entries[0].name, "abc");
    EXPECT_EQ(check_shape("early_zero_ends_the_name").entries.at(0).name, "ab");
    EXPECT_EQ(check_shape("leftover_bytes_in_table").entries.size(), 2u);
}

} // namespace
