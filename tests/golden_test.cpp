// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/archive_check.h"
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

    // One listing line per file, naming it, with its length.
    std::istringstream lines(r.out);
    std::map<std::string, int> listed;
    for (std::string line; std::getline(lines, line);) {
        unsigned crc = 0, unpacked = 0, packed = 0;
        char name[256] = {};
        ASSERT_EQ(std::sscanf(line.c_str(), "crc=%x len=%u/%u name='%255[^']'", &crc, &unpacked,
                              &packed, name),
                  4)
            << line;
        std::string path = name;
        std::replace(path.begin(), path.end(), '\\', '/');
        ++listed[path];
        ASSERT_EQ(tree.count(path), 1u) << line;
        EXPECT_EQ(unpacked, tree.at(path).size()) << line;
    }
    EXPECT_EQ(listed.size(), tree.size());
    for (const auto& [path, times] : listed)
        EXPECT_EQ(times, 1) << path << " listed more than once";
}

} // namespace
