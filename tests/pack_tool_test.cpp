#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/encode_corpus.h"
#include "tests/encode_round_trip_check.h"
#include "tests/run_program.h"

namespace fs = std::filesystem;

namespace {

using bytes = std::vector<uint8_t>;

uint32_t u32_at(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(s.at(at + i))) << (8 * i);
    return v;
}

// Bit by bit, apart from the packer's table-driven one.
uint32_t reference_crc(const std::string& s) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const char c : s) {
        crc ^= uint8_t(c);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

struct archive_entry {
    uint32_t crc, data_offset, unpacked_length, packed_length;
    std::string name;
};

// Reads the container and checks its invariants; the test fails on any breach.
std::vector<archive_entry> read_archive(const std::string& archive) {
    std::vector<archive_entry> entries;
    size_t at = 0;
    while (at < archive.size()) {
        EXPECT_LE(at + 8, archive.size());
        const uint32_t type = u32_at(archive, at), length = u32_at(archive, at + 4);
        at += 8;
        EXPECT_LE(at + length, archive.size());
        if (type == 1) {
            EXPECT_GT(length, 0u) << "a file table chunk holds at least one entry";
            const size_t end = at + length;
            while (at < end) {
                archive_entry e{u32_at(archive, at),
                                u32_at(archive, at + 4),
                                u32_at(archive, at + 8),
                                u32_at(archive, at + 12),
                                {}};
                const uint32_t name_length = u32_at(archive, at + 16);
                EXPECT_GE(name_length, 1u);
                EXPECT_LE(name_length, 136u);
                for (uint32_t i = 0; i + 1 < name_length; ++i)
                    e.name += char(uint8_t(archive.at(at + 20 + i)) ^ uint8_t(e.crc));
                EXPECT_EQ(uint8_t(archive.at(at + 20 + name_length - 1)), uint8_t(e.crc));
                EXPECT_LE(uint64_t(e.data_offset) + e.packed_length, archive.size());
                entries.push_back(e);
                at += 20 + name_length;
            }
            EXPECT_EQ(at, end);
        } else {
            at += length;
        }
    }
    EXPECT_EQ(at, archive.size());
    return entries;
}

// Regular files under `dir` in the packer's order: each directory's entries
// by byte order of name, depth first; names joined by backslashes.
void expected_files(const fs::path& dir, const std::string& prefix,
                    std::vector<std::pair<std::string, fs::path>>& out) {
    std::vector<fs::path> children;
    for (const auto& e : fs::directory_iterator(dir)) children.push_back(e.path());
    std::sort(children.begin(), children.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().string() < b.filename().string();
    });
    for (const fs::path& child : children) {
        const std::string name = prefix + child.filename().string();
        if (fs::is_symlink(child)) continue;
        if (fs::is_directory(child))
            expected_files(child, name + "\\", out);
        else if (fs::is_regular_file(child))
            out.push_back({name, child});
    }
}

std::map<std::string, std::string> files_under(const fs::path& dir) {
    std::map<std::string, std::string> tree;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) tree[fs::relative(e.path(), dir).string()] = read_file(e.path());
    return tree;
}

void make_random_tree(const fs::path& root, uint32_t seed) {
    const std::pair<const char*, size_t> files[] = {{"empty", 0},
                                                    {"a.txt", 12},
                                                    {"a-b", 11},
                                                    {"a/b/c.dat", 131072},
                                                    {"a/b/c2.dat", 131073},
                                                    {"a/zz", 1000},
                                                    {"b/deep/er/still/x", 262144},
                                                    {"b/deep/y", 393216},
                                                    {"b/mixed", 1 << 20},
                                                    {"c/run", 300000},
                                                    {"c/noise", 70000},
                                                    {"c/tiny", 3},
                                                    {"c/with space", 4096}};
    const content_kind kinds[] = {content_kind::text, content_kind::binary, content_kind::runs,
                                  content_kind::noise, content_kind::mixed};
    uint32_t i = 0;
    for (const auto& [name, size] : files) {
        fs::create_directories((root / name).parent_path());
        const bytes content = make_content(kinds[(i + seed) % 5], size, seed * 100 + i);
        write_file(root / name, std::string(content.begin(), content.end()));
        ++i;
    }
}

std::string listing_line(const archive_entry& e) {
    char line[256];
    std::snprintf(line, sizeof line, "crc=%#8.8x len=%u/%u name='%s'\n", e.crc, e.unpacked_length,
                  e.packed_length, e.name.c_str());
    return line;
}

TEST(PackTool, RoundTripsRandomTreesThroughUnchunk) {
    scratch_dir s;
    const fs::path tree = s.root / "tree";
    make_random_tree(tree, 3);
    std::vector<std::pair<std::string, fs::path>> expected;
    expected_files(tree, "", expected);

    const std::vector<std::vector<std::string>> option_sets = {
        {},
        {"--level", "1"},
        {"--seed", "1"},
        {"--seed", "2", "--level", "2"},
        {"--seed", "3", "--block-size", "70000"},
        {"--block-size", "131072"},
        {"--store"}};
    for (const auto& options : option_sets) {
        std::string label;
        for (const std::string& o : options) label += o + " ";
        const fs::path archive = s.root / "t.unchunk";
        std::vector<std::string> args = options;
        args.insert(args.end(), {archive.string(), tree.string()});
        const program_run pack = run_program("unchunk-pack", args, s.root);
        ASSERT_EQ(pack.status, 0) << label << pack.err;
        EXPECT_EQ(pack.err, "");

        const std::string image = read_file(archive);
        const std::vector<archive_entry> entries = read_archive(image);
        ASSERT_EQ(entries.size(), expected.size()) << label;
        std::string expected_listing;
        walk_counts counts;
        for (size_t i = 0; i < entries.size(); ++i) {
            const archive_entry& e = entries[i];
            const std::string content = read_file(expected[i].second);
            EXPECT_EQ(e.name, expected[i].first);
            EXPECT_EQ(e.unpacked_length, content.size());
            EXPECT_EQ(e.crc, reference_crc(content)) << e.name;
            const std::string data = image.substr(e.data_offset, e.packed_length);
            if (e.packed_length == e.unpacked_length) {
                EXPECT_EQ(data, content) << e.name;
            } else {
                EXPECT_LT(e.packed_length, e.unpacked_length) << e.name;
                EXPECT_EQ(check_round_trip(bytes(content.begin(), content.end()),
                                           bytes(data.begin(), data.end()), counts),
                          "")
                    << label << e.name;
            }
            if (options == std::vector<std::string>{"--store"}) {
                EXPECT_EQ(e.packed_length, e.unpacked_length) << e.name;
            }
            expected_listing += listing_line(e);
        }

        const fs::path out = s.root / "out";
        fs::remove_all(out);
        fs::create_directory(out);
        const program_run extract = run_program("unchunk", {archive.string()}, out);
        EXPECT_EQ(extract.status, 0) << label << extract.err;
        EXPECT_EQ(extract.out, expected_listing) << label;
        EXPECT_TRUE(files_under(out) == files_under(tree)) << label;
    }
}

// Nothing of an archive, finished or not, may remain after a refusal.
void expect_refused(const scratch_dir& s, const fs::path& tree, const std::string& culprit) {
    const program_run r = run_program("unchunk-pack", {"t.unchunk", tree.string()}, s.root);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(culprit), std::string::npos) << r.err;
    for (const auto& e : fs::directory_iterator(s.root))
        EXPECT_EQ(e.path().filename().string().rfind("t.unchunk", 0), std::string::npos)
            << e.path();
}

TEST(PackTool, RefusesWhatTheArchiveCannotHold) {
    {
        // "d\" and 134 more characters: one over the longest name.
        scratch_dir s;
        fs::create_directories(s.root / "tree" / "d");
        const std::string file = std::string(134, 'n');
        write_file(s.root / "tree" / "d" / file, "x");
        expect_refused(s, s.root / "tree", file);
    }
    {
        scratch_dir s;
        fs::create_directories(s.root / "tree");
        write_file(s.root / "tree" / "a", "small");
        const fs::path big = s.root / "tree" / "big";
        write_file(big, "");
        fs::resize_file(big, uint64_t{1} << 32); // sparse: takes no disk space
        expect_refused(s, s.root / "tree", "big");
    }
}

TEST(PackTool, TakesTheLongestName) {
    scratch_dir s;
    fs::create_directories(s.root / "tree" / "d");
    write_file(s.root / "tree" / "d" / std::string(133, 'n'), "content");
    ASSERT_EQ(run_program("unchunk-pack", {"t.unchunk", "tree"}, s.root).status, 0);
    const std::vector<archive_entry> entries = read_archive(read_file(s.root / "t.unchunk"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name.size(), 135u);
}

TEST(PackTool, SkipsLinksAndSpecialFilesWithAWarning) {
    scratch_dir s;
    const fs::path tree = s.root / "tree";
    fs::create_directories(tree / "dir");
    write_file(tree / "dir" / "real", "real content");
    fs::create_symlink("real", tree / "dir" / "link");
    fs::create_directory_symlink("dir", tree / "dirlink");
    ASSERT_EQ(mkfifo((tree / "fifo").c_str(), 0600), 0);
    const program_run r = run_program("unchunk-pack", {"t.unchunk", "tree"}, s.root);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 3) << r.err;
    for (const char* name : {"link", "dirlink", "fifo"})
        EXPECT_NE(r.err.find(name), std::string::npos);
    const std::vector<archive_entry> entries = read_archive(read_file(s.root / "t.unchunk"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "dir\\real");
}

TEST(PackTool, UnreadableFileIsAnError) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    scratch_dir s;
    fs::create_directories(s.root / "tree");
    write_file(s.root / "tree" / "secret", "x");
    fs::permissions(s.root / "tree" / "secret", fs::perms::none);
    expect_refused(s, s.root / "tree", "secret");
}

TEST(PackTool, BadUsageExitsTwoWithAUsageLine) {
    scratch_dir s;
    fs::create_directories(s.root / "tree");
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"a.unchunk"},
        {"a.unchunk", "tree", "extra"},
        {"--frobnicate", "a.unchunk", "tree"},
        {"--level", "0", "a.unchunk", "tree"},
        {"--level", "5", "a.unchunk", "tree"},
        {"--block-size", "0", "a.unchunk", "tree"},
        {"--block-size", "4294967296", "a.unchunk", "tree"},
        {"--seed", "-1", "a.unchunk", "tree"},
        {"--seed", "12x", "a.unchunk", "tree"},
        {"a.unchunk", "tree", "--seed"}};
    for (const auto& args : cases) {
        const program_run r = run_program("unchunk-pack", args, s.root);
        EXPECT_EQ(r.status, 2) << args.size();
        EXPECT_NE(r.err.find("usage: unchunk-pack"), std::string::npos);
        EXPECT_FALSE(fs::exists(s.root / "a.unchunk"));
    }
}

TEST(PackTool, EmptyTreeGivesAnArchiveThatListsNothing) {
    scratch_dir s;
    fs::create_directories(s.root / "tree" / "only" / "dirs");
    ASSERT_EQ(run_program("unchunk-pack", {"t.unchunk", "tree"}, s.root).status, 0);
    EXPECT_TRUE(read_archive(read_file(s.root / "t.unchunk")).empty());
    fs::create_directory(s.root / "out");
    const program_run r = run_program("unchunk", {"../t.unchunk"}, s.root / "out");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
}

TEST(PackTool, ReplacesAnArchiveInsideTheTreeWithoutPackingIt) {
    scratch_dir s;
    fs::create_directories(s.root / "tree");
    write_file(s.root / "tree" / "file", "content");
    write_file(s.root / "tree" / "t.unchunk", "an older archive");
    ASSERT_EQ(run_program("unchunk-pack", {"tree/t.unchunk", "tree"}, s.root).status, 0);
    const std::vector<archive_entry> entries =
        read_archive(read_file(s.root / "tree" / "t.unchunk"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "file");
    EXPECT_EQ(std::distance(fs::directory_iterator(s.root / "tree"), fs::directory_iterator{}), 2);
}

} // namespace
