// SPDX-License-Identifier: MIT
// The packer against a tree that changes while it is packed: each change is
// made at a fixed point through the packer's hook before each file is
// opened, on one thread, so that every run meets it at the same moment.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "pack/dedupe.h"
#include "pack/pack_archive.h"
#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

pack_options one_thread() {
    pack_options options;
    options.threads = 1;
    return options;
}

// The files the Linux unchunk extracts from `archive`.
std::map<std::string, std::string> extracted(const fs::path& archive, const fs::path& into) {
    fs::create_directories(into);
    const program_run r = run_linux_program("unchunk", {archive.string()}, into);
    EXPECT_EQ(r.status, 0) << r.err;
    return tree_of(into);
}

std::span<const uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

} // namespace

// Only the SHA-256 decides: contents whose cheap hash and size agree, as an
// attacker can arrange, are no copies unless their digests agree too.
TEST(PackDedupe, OnlyTheDigestMakesACopy) {
    const content_key first = key_of(bytes_of("the victim's content"));
    dedupe_index index;
    add_to_index(&index, first, 7);
    content_key forged = key_of(bytes_of("the attacker's bytes"));
    ASSERT_EQ(forged.size, first.size);
    forged.hash = first.hash;
    EXPECT_EQ(find_copy(index, forged), -1);
    EXPECT_EQ(find_copy(index, key_of(bytes_of("the victim's content"))), 7);
    content_key shorter = first;
    shorter.size -= 1;
    EXPECT_EQ(find_copy(index, shorter), -1);
}

// Equal files are stored once; a file changed on the disk after it was read
// is no copy of a later file that holds its new content: the archive holds
// what was read, and the later file gets data of its own.
TEST(PackDedupe, ComparesWhatWasReadNeverTheDiskAgain) {
    scratch_dir s;
    const fs::path tree = s.root / "tree";
    fs::create_directories(tree);
    write_file(tree / "a", "read first");
    write_file(tree / "b", "later bytes");
    write_file(tree / "c", "read first");
    pack_options options = one_thread();
    options.on_opened = [&](const std::string& path) {
        if (fs::path(path).filename() == "b") write_file(tree / "a", "later bytes");
    };
    const pack_report report =
        pack_archive((s.root / "t.unchunk").string(), tree.string(), options);
    ASSERT_EQ(report.error.code, pack_error_code::none) << pack_error_message(report.error);
    EXPECT_EQ(report.files, 3u);
    EXPECT_EQ(report.shared_files, 1u); // c, as a
    const std::map<std::string, std::string> expected = {
        {"a", "read first"}, {"b", "later bytes"}, {"c", "read first"}};
    EXPECT_EQ(extracted(s.root / "t.unchunk", s.root / "out"), expected);
}
