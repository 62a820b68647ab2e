// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/archive_format.h"
#include "common/archive_reader.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/reference_crc32.h"
#include "tests/support/run_program.h"

// unchunk-pack --like under Windows' own rules: an entry's file is the one
// Windows opens for its name, whatever its case and whichever separator the
// name has, and the original, mapped while it is read, can be the archive
// its rename replaces. scripts/windows.sh runs this with the programs under
// test set to the Windows build.

namespace fs = std::filesystem;

namespace {

std::string without_cr(std::string text) {
    std::erase(text, '\r');
    return text;
}

// What a repacked entry must keep from its original when unchanged.
struct stored_entry {
    std::string name; // as stored, scrambled
    uint32_t crc;
    std::string data; // the packed bytes
    bool operator==(const stored_entry&) const = default;
};

std::vector<stored_entry> entries_of(const fs::path& archive) {
    const std::string bytes = read_file(archive);
    archive_reader reader = start_reading(reinterpret_cast<const uint8_t*>(bytes.data()),
                                          static_cast<uint32_t>(bytes.size()));
    std::vector<stored_entry> entries;
    archive_entry entry;
    while (next_file_entry(&reader, &entry) == reader_step::entry)
        entries.push_back({std::string(entry.stored_name.begin(), entry.stored_name.end()),
                           entry.header.crc, std::string(entry.data.begin(), entry.data.end())});
    EXPECT_EQ(reader.damage, archive_damage::none) << archive;
    return entries;
}

// The plain names of the entries whose stored name, CRC or data differ
// between the two archives, which hold as many entries.
std::vector<std::string> changed_entries(const fs::path& original, const fs::path& repacked) {
    const std::vector<stored_entry> before = entries_of(original);
    const std::vector<stored_entry> after = entries_of(repacked);
    EXPECT_EQ(before.size(), after.size());
    std::vector<std::string> changed;
    for (size_t i = 0; i < before.size() && i < after.size(); ++i)
        if (!(before[i] == after[i])) {
            std::string name = before[i].name;
            for (char& c : name) c = char(c ^ name_key(before[i].crc));
            changed.push_back(name.substr(0, name.find('\0')));
        }
    return changed;
}

// Stored entries, each name's bytes as given, their data in one chunk before
// the file table.
bytes stored_archive(const std::vector<std::pair<std::string, std::string>>& entries) {
    bytes data;
    std::vector<entry_fields> fields;
    for (const auto& [name, content] : entries) {
        const uint32_t length = static_cast<uint32_t>(content.size());
        fields.push_back({reference_crc32(content),
                          CHUNK_HEADER_SIZE + static_cast<uint32_t>(data.size()), length, length,
                          name});
        data.insert(data.end(), content.begin(), content.end());
    }
    return cat({chunk(CHUNK_TYPE_DATA, data), file_table(fields)});
}

void write_bytes(const fs::path& path, const bytes& content) {
    write_file(path, std::string(content.begin(), content.end()));
}

// Names that are one file on Windows: letters in either case, and '/' where
// '\' would be. Extraction leaves the last entry's content there, so that one
// is compared and the earlier ones are kept as they are, whatever the file
// holds; the file is found in the tree under any spelling of its name.
TEST(WindowsLike, EntriesNamingOneFileCompareTheLastAndKeepTheEarlier) {
    if (!programs_are_for_windows())
        GTEST_SKIP() << "needs the Windows programs: scripts/windows.sh runs this with "
                        "UNCHUNK_HOST=windows";
    scratch_dir s;
    write_bytes(s.root / "o.unchunk", stored_archive({{"A.txt", "upper"},
                                                      {"dir/f.txt", "slash"},
                                                      {"a.txt", "lower"},
                                                      {"DIR\\F.TXT", "back"},
                                                      {"keep", "k"}}));
    fs::create_directories(s.root / "tree" / "Dir");
    write_file(s.root / "tree" / "A.TXT", "lower");
    write_file(s.root / "tree" / "Dir" / "f.txt", "back");
    write_file(s.root / "tree" / "keep", "k");

    const program_run same =
        run_program("unchunk-pack", {"-v", "--like", "o.unchunk", "same.unchunk", "tree"}, s.root);
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(without_cr(same.err), "kept 5, changed 0, added 0, dropped 0\n");
    EXPECT_TRUE(read_file(s.root / "same.unchunk") == read_file(s.root / "o.unchunk"));

    write_file(s.root / "tree" / "A.TXT", "edited");
    const program_run edited =
        run_program("unchunk-pack", {"-v", "--like", "o.unchunk", "new.unchunk", "tree"}, s.root);
    EXPECT_EQ(edited.status, 0) << edited.err;
    EXPECT_EQ(without_cr(edited.err), "changed a.txt\nkept 4, changed 1, added 0, dropped 0\n");
    EXPECT_EQ(changed_entries(s.root / "o.unchunk", s.root / "new.unchunk"),
              std::vector<std::string>{"a.txt"});
}

// Repacking in place: the original, mapped while it is read and compared,
// is let go before the new archive's rename replaces it, which Windows
// refuses for a mapped file. Named in the code page, and as text with -e.
TEST(WindowsLike, RepacksTheOriginalInPlace) {
    if (!programs_are_for_windows())
        GTEST_SKIP() << "needs the Windows programs: scripts/windows.sh runs this with "
                        "UNCHUNK_HOST=windows";
    struct in_place_case {
        std::vector<std::string> encoding; // the options both programs take
        std::string archive;
        std::string edited; // a file under tree/
        std::string stored; // its name's bytes in the archive
    };
    // 表 is 0x95 0x5C in cp932.
    const in_place_case cases[] = {
        {{}, "é.unchunk", "é.txt", "\xe9.txt"},
        {{"-e", "cp932"}, "表.unchunk", "表.txt", "\x95\\.txt"},
    };
    for (const in_place_case& c : cases) {
        SCOPED_TRACE(c.archive);
        scratch_dir s;
        fs::create_directory(s.root / "tree");
        write_file(s.root / "tree" / c.edited, "before");
        write_file(s.root / "tree" / "other", "other");
        std::vector<std::string> pack = c.encoding;
        if (!c.encoding.empty()) pack.push_back("--allow-5c-trail");
        pack.insert(pack.end(), {"-q", c.archive, "tree"});
        ASSERT_EQ(run_program("unchunk-pack", pack, s.root).status, 0);
        fs::copy_file(s.root / c.archive, s.root / "before.unchunk");

        write_file(s.root / "tree" / c.edited, "after");
        std::vector<std::string> repack = c.encoding;
        repack.insert(repack.end(), {"-v", "--like", c.archive, c.archive, "tree"});
        const program_run r = run_program("unchunk-pack", repack, s.root);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(without_cr(r.err).ends_with("\nkept 1, changed 1, added 0, dropped 0\n"))
            << r.err;
        // The archive replaced, no temporary file left beside it.
        std::set<std::string> beside;
        for (const auto& e : fs::directory_iterator(s.root)) beside.insert(e.path().filename());
        EXPECT_EQ(beside, (std::set<std::string>{"before.unchunk", c.archive, "tree"}));
        EXPECT_EQ(changed_entries(s.root / "before.unchunk", s.root / c.archive),
                  std::vector<std::string>{c.stored});

        std::vector<std::string> extract = c.encoding;
        extract.insert(extract.end(), {"-d", "out", c.archive});
        EXPECT_EQ(run_program("unchunk", extract, s.root).status, 0);
        EXPECT_EQ(tree_of(s.root / "out"), tree_of(s.root / "tree"));
    }
}

} // namespace

// The archive, or --like's original, inside the tree and named in other
// case than the tree lists it: still its own name there, passed over without
// a word, where another name of it (a hard link) would be warned of.
TEST(WindowsLike, ArchiveNamedInOtherCaseIsPassedOverInTheTree) {
    if (!programs_are_for_windows())
        GTEST_SKIP() << "needs the Windows programs: scripts/windows.sh runs this with "
                        "UNCHUNK_HOST=windows";
    scratch_dir s;
    fs::create_directory(s.root / "tree");
    write_file(s.root / "tree" / "file", "content");
    ASSERT_EQ(run_program("unchunk-pack", {"-q", "tree/o.unchunk", "tree"}, s.root).status, 0);
    const std::vector<std::vector<std::string>> runs = {
        {"tree/O.UNCHUNK", "tree"},
        {"--like", "tree/O.UNCHUNK", "like.unchunk", "tree"},
    };
    for (const std::vector<std::string>& args : runs) {
        SCOPED_TRACE(args.front());
        const program_run r = run_program("unchunk-pack", args, s.root);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(without_cr(r.err), "");
    }
    // The tree's file, once, in both; the archive keeps whichever spelling
    // the file system gives it.
    std::vector<fs::path> archives;
    for (const auto& e : fs::directory_iterator(s.root / "tree"))
        if (e.path().filename() != "file") archives.push_back(e.path());
    ASSERT_EQ(archives.size(), 1u);
    EXPECT_EQ(entries_of(archives[0]).size(), 1u);
    EXPECT_TRUE(read_file(s.root / "like.unchunk") == read_file(archives[0]));
}
