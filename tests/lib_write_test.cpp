// SPDX-License-Identifier: MIT
// The library's writer: the same files added in unchunk-pack's order with the
// same options make unchunk-pack's archive, byte for byte, whether it goes to
// a path or to the caller's function; and what it makes reads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/archive_check.h"
#include "tests/support/run_program.h"
#include "unchunk.h"

namespace fs = std::filesystem;

namespace {

struct tree_entry {
    std::string path; // '/' between its directories
    std::string content;
};

std::string text_lines(int count, int period) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "line " + std::to_string(i % period) + " of many\n";
    return text;
}

std::string noise(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        seed = seed * 1664525u + 1013904223u;
        c = char(seed >> 24);
    }
    return bytes;
}

// Files that take every path through the writer: compressed, stored because
// they do not compress, shared with an earlier copy, empty, more than one
// block; "dir" before "dir.txt", as the packer lists a directory's names.
std::vector<tree_entry> plain_tree() {
    const std::string text = text_lines(600, 41);
    return {{"a.txt", text},
            {"b.bin", noise(3000, 1)},
            {"copy.txt", text},
            {"dir/big.txt", text_lines(12000, 997)},
            {"dir/empty", ""},
            {"dir/sub/c.txt", text.substr(200) + "tail"},
            {"dir.txt", noise(40, 2) + text},
            {"z", "zz"}};
}

std::vector<tree_entry> japanese_tree() {
    const std::string text = text_lines(300, 13);
    return {{"かな.txt", text}, {"日本/ファイル.txt", text}, {"日本/紙", noise(500, 3)}};
}

std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> parts;
    for (size_t at = 0;;) {
        const size_t slash = path.find('/', at);
        parts.push_back(path.substr(at, slash - at));
        if (slash == std::string::npos) return parts;
        at = slash + 1;
    }
}

// unchunk-pack's order: each directory's names in byte order, depth first.
std::vector<tree_entry> in_pack_order(std::vector<tree_entry> tree) {
    std::sort(tree.begin(), tree.end(), [](const tree_entry& a, const tree_entry& b) {
        return components(a.path) < components(b.path);
    });
    return tree;
}

void make_tree(const fs::path& root, const std::vector<tree_entry>& tree) {
    for (const tree_entry& e : tree) {
        fs::create_directories((root / e.path).parent_path());
        write_file(root / e.path, e.content);
    }
}

// The caller's content handed over a few hundred bytes at a time.
struct piecewise_source {
    const std::string& content;
    size_t at = 0;
};

int64_t read_pieces(void* context, void* buffer, size_t capacity) {
    auto& source = *static_cast<piecewise_source*>(context);
    const size_t count = std::min({capacity, size_t(777), source.content.size() - source.at});
    std::memcpy(buffer, source.content.data() + source.at, count);
    source.at += count;
    return int64_t(count);
}

// The archive's pieces as the writer hands them over, at their offsets.
int collect(void* context, uint64_t offset, const void* bytes, size_t count) {
    auto& image = *static_cast<std::string*>(context);
    if (image.size() < offset + count) image.resize(offset + count);
    std::memcpy(image.data() + offset, bytes, count);
    return 0;
}

struct option_case {
    std::string name;
    std::vector<std::string> pack_args;
    std::vector<std::pair<int, int64_t>> settings;
    const char* encoding;
    std::vector<tree_entry> tree;
};

// Adds the tree's entries in the packer's order, every other one through a
// read function, and finishes; the test fails at the first status not OK.
void write_entries(unchunk_writer* w, const option_case& c) {
    for (const auto& [option, value] : c.settings)
        ASSERT_EQ(unchunk_writer_set(w, option, value), UNCHUNK_OK) << option;
    ASSERT_EQ(unchunk_writer_set_name_encoding(w, c.encoding), UNCHUNK_OK);
    bool from_read = false;
    for (const tree_entry& e : in_pack_order(c.tree)) {
        piecewise_source source{e.content};
        const int status =
            from_read ? unchunk_writer_add_from(w, e.path.c_str(), read_pieces, &source)
                      : unchunk_writer_add(w, e.path.c_str(), e.content.data(), e.content.size());
        ASSERT_EQ(status, UNCHUNK_OK) << e.path;
        from_read = !from_read;
    }
    ASSERT_EQ(unchunk_writer_finish(w), UNCHUNK_OK);
}

std::vector<option_case> option_cases() {
    return {
        {"default", {}, {}, nullptr, plain_tree()},
        {"level_1", {"-1"}, {{UNCHUNK_OPTION_LEVEL, 1}}, nullptr, plain_tree()},
        {"level_5", {"-5"}, {{UNCHUNK_OPTION_LEVEL, 5}}, nullptr, plain_tree()},
        {"store", {"--store"}, {{UNCHUNK_OPTION_STORE, 1}}, nullptr, plain_tree()},
        {"no_dedupe", {"--no-dedupe"}, {{UNCHUNK_OPTION_DEDUPE, 0}}, nullptr, plain_tree()},
        {"block_size",
         {"--block-size", "1000"},
         {{UNCHUNK_OPTION_BLOCK_SIZE, 1000}},
         nullptr,
         plain_tree()},
        {"match_price",
         {"-4", "--match-price", "30"},
         {{UNCHUNK_OPTION_LEVEL, 4}, {UNCHUNK_OPTION_MATCH_PRICE, 30}},
         nullptr,
         plain_tree()},
        {"cp932", {"-e", "cp932"}, {}, "cp932", japanese_tree()},
        {"empty", {}, {}, nullptr, {}},
    };
}

TEST(LibWrite, MakesUnchunkPacksArchiveByteForByte) {
    for (const option_case& c : option_cases()) {
        SCOPED_TRACE(c.name);
        scratch_dir s;
        fs::create_directory(s.root / "tree");
        make_tree(s.root / "tree", c.tree);
        std::vector<std::string> args = c.pack_args;
        args.insert(args.end(), {"packed.arc", "tree"});
        ASSERT_EQ(run_program("unchunk-pack", args, s.root).status, 0);
        const std::string packed = read_file(s.root / "packed.arc");

        unchunk_writer* w = nullptr;
        const fs::path path = s.root / "written.arc";
        ASSERT_EQ(unchunk_writer_open_path(path.string().c_str(), &w), UNCHUNK_OK);
        write_entries(w, c);
        unchunk_writer_free(w);
        EXPECT_TRUE(read_file(path) == packed);

        std::string image;
        ASSERT_EQ(unchunk_writer_open_callback(collect, &image, &w), UNCHUNK_OK);
        write_entries(w, c);
        unchunk_writer_free(w);
        EXPECT_TRUE(image == packed);
    }
}

// Entries in the order added, whatever their names' order: the reader finds
// each with its name as stored ('\' for '/'), and unchunk extracts each
// file's content.
TEST(LibWrite, CallbackArchiveReadsBack) {
    const std::vector<tree_entry> tree = {{"z/last", text_lines(100, 7)},
                                          {"a", noise(2000, 9)},
                                          {"m/n/o.txt", text_lines(100, 7)},
                                          {"empty", ""}};
    std::string image;
    unchunk_writer* w = nullptr;
    ASSERT_EQ(unchunk_writer_open_callback(collect, &image, &w), UNCHUNK_OK);
    for (const tree_entry& e : tree)
        ASSERT_EQ(unchunk_writer_add(w, e.path.c_str(), e.content.data(), e.content.size()),
                  UNCHUNK_OK);
    ASSERT_EQ(unchunk_writer_finish(w), UNCHUNK_OK);
    unchunk_writer_free(w);

    const checked_archive checked =
        check_archive({reinterpret_cast<const uint8_t*>(image.data()), image.size()});
    EXPECT_TRUE(checked.breaches.empty()) << checked.breaches.front();
    std::vector<std::string> names;
    for (const listed_entry& e : checked.entries) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"z\\last", "a", "m\\n\\o.txt", "empty"}));
    ASSERT_EQ(checked.entries.size(), tree.size());
    EXPECT_EQ(checked.entries[2].data_offset, checked.entries[0].data_offset); // shared

    scratch_dir s;
    write_file(s.root / "w.arc", image);
    fs::create_directory(s.root / "out");
    ASSERT_EQ(run_program("unchunk", {(s.root / "w.arc").string()}, s.root / "out").status, 0);
    const auto extracted = tree_of(s.root / "out");
    for (const tree_entry& e : tree) EXPECT_EQ(extracted.at(e.path), e.content) << e.path;
}

} // namespace
