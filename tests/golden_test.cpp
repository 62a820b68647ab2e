// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "tests/support/archive_check.h"
#include "tests/support/listing_line.h"
#include "tests/support/reference_crc32.h"
#include "tests/support/run_program.h"

// The sample archive, packed once and kept, extracted by today's unchunk must
// give back the tree it was packed from. A round trip cannot see the encoder
// and the decoder drift the same way; a fixed archive can.

namespace fs = std::filesystem;

namespace {

const fs::path EXAMPLES = fs::path(UNCHUNK_SOURCE_DIR) / "examples";

// Every regular file under `dir` by its path relative to it, '/'-separated.
std::map<std::string, std::string> files_under(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            files[fs::relative(e.path(), dir).generic_string()] = read_file(e.path());
    return files;
}

TEST(Golden, SampleArchiveExtractsToTheExampleTree) {
    const fs::path archive = EXAMPLES / "sample.unchunk";
    const std::map<std::string, std::string> tree = files_under(EXAMPLES / "tree");
    ASSERT_FALSE(tree.empty());

    const std::string image = read_file(archive);
    const checked_archive contents =
        check_archive({reinterpret_cast<const uint8_t*>(image.data()), image.size()});
    EXPECT_EQ(contents.breaches, std::vector<std::string>{});

    scratch_dir s;
    const program_run r = run_program("unchunk", {archive.string()}, s.root);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");

    const std::map<std::string, std::string> extracted = files_under(s.root);
    for (const auto& [path, content] : tree) {
        const auto found = extracted.find(path);
        if (found == extracted.end()) {
            ADD_FAILURE() << path << ": missing from the extracted tree";
            continue;
        }
        EXPECT_TRUE(found->second == content)
            << path << ": " << found->second.size() << " bytes extracted, " << content.size()
            << " in the tree, first difference at byte "
            << std::mismatch(found->second.begin(), found->second.end(), content.begin(),
                             content.end())
                       .first -
                   found->second.begin();
    }
    for (const auto& [path, content] : extracted)
        EXPECT_EQ(tree.count(path), 1u) << path << ": extracted but not in the tree";

    // The listing, byte for byte: a line for each file in the archive's order,
    // with the crc of its content worked out here, its length, and its packed
    // length as the archive holds it. A crc of 0 (the empty file's) is printed
    // without 0x.
    std::string expected_listing;
    for (const listed_entry& e : contents.entries) {
        std::string path = e.name;
        std::replace(path.begin(), path.end(), '\\', '/');
        const auto file = tree.find(path);
        if (file == tree.end()) {
            ADD_FAILURE() << e.name << ": in the archive but not in the tree";
            continue;
        }
        expected_listing +=
            listing_line(reference_crc32(file->second), static_cast<uint32_t>(file->second.size()),
                         e.packed_length, e.name);
    }
    EXPECT_EQ(contents.entries.size(), tree.size());
    EXPECT_EQ(r.out, expected_listing);
}

} // namespace
