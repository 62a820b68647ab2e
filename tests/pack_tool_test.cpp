// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/archive_format.h"
#include "common/block_format.h"
#include "tests/support/archive_check.h"
#include "tests/support/encode_corpus.h"
#include "tests/support/listing_line.h"
#include "tests/support/reference_crc32.h"
#include "tests/support/round_trip_check.h"
#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

using bytes = std::vector<uint8_t>;

// The archive's entries; the test fails on any breach of the container's rules.
std::vector<listed_entry> read_entries(const std::string& image) {
    // The image is checked against the container's rules, and its entries are listed in archive
    // order.
    const checked_archive checked =
        check_archive({reinterpret_cast<const uint8_t*>(image.data()), image.size()});
    // EXPECT rather than ASSERT, so the entries are still returned and the caller's own checks
    // still run after a breach.
    EXPECT_EQ(checked.breaches, std::vector<std::string>{});
    return checked.entries;
}

// Regular files under `dir` in the packer's order: each directory's entries
// by byte order of name, depth first; names joined by backslashes.
void expected_files(const fs::path& dir, const std::string& prefix,
                    std::vector<std::pair<std::string, fs::path>>& out) {
    // Children are gathered and sorted first because directory_iterator yields them in no set
    // order; std::string's < compares bytes, so at the random tree's root "a" sorts before "a-b"
    // ('-' is 0x2d), "a-b" before "a.txt" ('.' is 0x2e), and "a.txt" before "b", "c" and "empty",
    // which puts a\b\c.dat first.
    std::vector<fs::path> children;
    for (const auto& e : fs::directory_iterator(dir)) children.push_back(e.path());
    std::sort(children.begin(), children.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().string() < b.filename().string();
    });
    for (const fs::path& child : children) {
        const std::string name = prefix + child.filename().string();
        // The link test comes before is_directory, which follows links; without it a link to a
        // directory would be walked and its files listed twice.
        if (fs::is_symlink(child)) continue;
        // A directory adds its name and a backslash to the prefix of everything below it, so
        // "a/b/c.dat" is expected as "a\b\c.dat".
        if (fs::is_directory(child))
            expected_files(child, name + "\\", out);
        else if (fs::is_regular_file(child))
            out.push_back({name, child});
    }
}

// Maps each regular file's path relative to `dir` to its content, so two trees compare equal only
// with the same names and the same bytes; directories themselves are not compared.
std::map<std::string, std::string> files_under(const fs::path& dir) {
    std::map<std::string, std::string> tree;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) tree[fs::relative(e.path(), dir).string()] = read_file(e.path());
    return tree;
}

// The sizes include zero, a few bytes, exactly STREAM_WINDOW_SIZE and one byte past it, and files
// of several hundred KiB, with nesting up to four levels and a name with a space.
void make_random_tree(const fs::path& root, uint32_t seed) {
    const std::pair<const char*, size_t> files[] = {{"empty", 0},
                                                    {"a.txt", 12},
                                                    {"a-b", 11},
                                                    {"a/b/c.dat", STREAM_WINDOW_SIZE},
                                                    {"a/b/c2.dat", STREAM_WINDOW_SIZE + 1},
                                                    {"a/zz", 1000},
                                                    {"b/deep/er/still/x", 262144},
                                                    {"b/deep/y", 393216},
                                                    {"b/mixed", 1 << 20},
                                                    {"c/run", 300000},
                                                    {"c/noise", 70000},
                                                    {"c/tiny", 3},
                                                    {"c/with space", 4096}};
    // The kind cycles with (i + seed) % 5 and each file's content seed is seed * 100 + i, so with
    // seed 3 "empty" is noise with seed 300 and "a.txt" is mixed with seed 301.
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

// For each option set the tree is packed, each entry is checked against the files in the packer's
// order, its data is checked as stored or as a stream that decodes back, and the archive is
// extracted and compared with the tree.
TEST(PackTool, RoundTripsRandomTreesThroughUnchunk) {
    scratch_dir s;
    const fs::path tree = s.root / "tree";
    make_random_tree(tree, 3);
    std::vector<std::pair<std::string, fs::path>> expected;
    expected_files(tree, "", expected);

    // The empty set is the packer's defaults; the others vary level, seed and block size,
    // including a block of exactly STREAM_WINDOW_SIZE, and --store.
    const std::vector<std::vector<std::string>> option_sets = {
        {},
        {"--level", "1"},
        {"--seed", "1"},
        {"--seed", "2", "--level", "2"},
        {"--seed", "3", "--block-size", "70000"},
        {"--block-size", std::to_string(STREAM_WINDOW_SIZE)},
        {"--store"}};
    for (const auto& options : option_sets) {
        std::string label;
        for (const std::string& o : options) label += o + " ";
        // One archive path serves every option set, so each run replaces the previous run's
        // archive.
        const fs::path archive = s.root / "t.unchunk";
        std::vector<std::string> args = options;
        args.insert(args.end(), {archive.string(), tree.string()});
        const program_run pack = run_program("unchunk-pack", args, s.root);
        ASSERT_EQ(pack.status, 0) << label << pack.err;
        // No warnings are expected: the random tree holds only regular files and no empty
        // directory.
        EXPECT_EQ(pack.err, "");

        const std::string image = read_file(archive);
        const std::vector<listed_entry> entries = read_entries(image);
        ASSERT_EQ(entries.size(), expected.size()) << label;
        std::string expected_listing;
        stream_counts counts;
        // Entries are matched by index against the expected walk, so this also checks the packer's
        // order.
        for (size_t i = 0; i < entries.size(); ++i) {
            const listed_entry& e = entries[i];
            const std::string content = read_file(expected[i].second);
            EXPECT_EQ(e.name, expected[i].first);
            EXPECT_EQ(e.unpacked_length, content.size());
            EXPECT_EQ(e.crc, reference_crc32(content)) << e.name;
            const std::string data = image.substr(e.data_offset, e.packed_length);
            // Equal lengths mean the bytes are stored as they are, which covers the empty file (0
            // and 0); any other entry must be strictly smaller and decode back, with
            // check_round_trip returning "" on success.
            if (e.packed_length == e.unpacked_length) {
                EXPECT_EQ(data, content) << e.name;
            } else {
                EXPECT_LT(e.packed_length, e.unpacked_length) << e.name;
                EXPECT_EQ(check_round_trip(bytes(content.begin(), content.end()),
                                           bytes(data.begin(), data.end()), counts),
                          "")
                    << label << e.name;
            }
            // With --store every entry must be stored, never encoded.
            if (options == std::vector<std::string>{"--store"}) {
                EXPECT_EQ(e.packed_length, e.unpacked_length) << e.name;
            }
            // The expected listing is built in archive order, one line per entry, to match
            // unchunk's standard output.
            expected_listing += listing_line(e.crc, e.unpacked_length, e.packed_length, e.name);
        }

        const fs::path out = s.root / "out";
        // The output directory is emptied each time so files from an earlier extraction cannot
        // hide a missing one.
        fs::remove_all(out);
        fs::create_directory(out);
        const program_run extract = run_program("unchunk", {archive.string()}, out);
        EXPECT_EQ(extract.status, 0) << label << extract.err;
        EXPECT_EQ(extract.out, expected_listing) << label;
        // Compared with == inside EXPECT_TRUE, so a failure prints only the label.
        EXPECT_TRUE(files_under(out) == files_under(tree)) << label;
    }
}

// Nothing of an archive, finished or not, may remain after a refusal.
void expect_refused(const scratch_dir& s, const fs::path& tree, const std::string& culprit) {
    // The archive is named relative to s.root, where the packer runs, so the check below finds
    // anything it left there.
    const program_run r = run_program("unchunk-pack", {"t.unchunk", tree.string()}, s.root);
    EXPECT_EQ(r.status, 1);
    // A refusal is exactly one line on standard error, and that line names the offending file.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(culprit), std::string::npos) << r.err;
    // rfind(prefix, 0) is a prefix test: no name starting with "t.unchunk" may be left, neither
    // the archive nor a temporary file such as "t.unchunk.tmp-…".
    for (const auto& e : fs::directory_iterator(s.root))
        EXPECT_EQ(e.path().filename().string().rfind("t.unchunk", 0), std::string::npos)
            << e.path();
}

TEST(PackTool, RefusesWhatTheArchiveCannotHold) {
    {
        // "d\" and NAME_CHARS_MAX - 1 more characters: one over the longest name.
        scratch_dir s;
        fs::create_directories(s.root / "tree" / "d");
        // "d\" (2 bytes) plus NAME_CHARS_MAX - 1 bytes gives a stored name of NAME_CHARS_MAX + 1
        // bytes.
        const std::string file = std::string(NAME_CHARS_MAX - 1, 'n');
        write_file(s.root / "tree" / "d" / file, "x");
        expect_refused(s, s.root / "tree", file);
    }
    {
        scratch_dir s;
        fs::create_directories(s.root / "tree");
        write_file(s.root / "tree" / "a", "small");
        const fs::path big = s.root / "tree" / "big";
        write_file(big, "");
        // 2^32 bytes is one past what a 32-bit length can hold; the other file, "a", is small and
        // packable.
        fs::resize_file(big, uint64_t{1} << 32); // sparse: takes no disk space
        expect_refused(s, s.root / "tree", "big");
    }
}

// The walk's errors are found while the first files are already being packed;
// they still come before an error the packing meets in a file found earlier.
TEST(PackTool, AWalkErrorComesBeforeAnEarlierFilesError) {
    // The later file's name needs a backslash, which a Windows name cannot hold.
    if (programs_are_for_windows()) GTEST_SKIP() << "no backslash in a Windows name";
    scratch_dir s;
    fs::create_directories(s.root / "tree" / "a");
    // "a" sorts first and its file's stored name, "a\" plus NAME_CHARS_MAX bytes, is two bytes too
    // long; the 200 "b" files keep the walk busy before it reaches "z\x", which sorts last.
    write_file(s.root / "tree" / "a" / std::string(NAME_CHARS_MAX, 'n'), "x");
    for (int i = 0; i < 200; ++i) write_file(s.root / "tree" / ("b" + std::to_string(i)), "y");
    write_file(s.root / "tree" / "z\\x", "z");
    expect_refused(s, s.root / "tree", "backslash");
}

TEST(PackTool, TakesTheLongestName) {
    scratch_dir s;
    fs::create_directories(s.root / "tree" / "d");
    // "d\" plus NAME_CHARS_MAX - 2 bytes is exactly NAME_CHARS_MAX, the longest name allowed.
    write_file(s.root / "tree" / "d" / std::string(NAME_CHARS_MAX - 2, 'n'), "content");
    ASSERT_EQ(run_program("unchunk-pack", {"t.unchunk", "tree"}, s.root).status, 0);
    const std::vector<listed_entry> entries = read_entries(read_file(s.root / "t.unchunk"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name.size(), NAME_CHARS_MAX);
}

TEST(PackTool, SkipsLinksAndSpecialFilesWithAWarning) {
    scratch_dir s;
    const fs::path tree = s.root / "tree";
    fs::create_directories(tree / "dir");
    write_file(tree / "dir" / "real", "real content");
    // The link targets are relative to the link's own directory; together with the FIFO they make
    // three entries to skip, one warning line each.
    fs::create_symlink("real", tree / "dir" / "link");
    fs::create_directory_symlink("dir", tree / "dirlink");
    // Opening a FIFO for reading would wait for a writer, so the packer must skip it rather than
    // read it.
    ASSERT_EQ(mkfifo((tree / "fifo").c_str(), 0600), 0);
    const program_run r = run_program("unchunk-pack", {"t.unchunk", "tree"}, s.root);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 3) << r.err;
    for (const char* name : {"link", "dirlink", "fifo"})
        EXPECT_NE(r.err.find(name), std::string::npos);
    const std::vector<listed_entry> entries = read_entries(read_file(s.root / "t.unchunk"));
    ASSERT_EQ(entries.size(), 1u);
    // Only the real file is stored; had "dirlink" been followed, "dirlink\real" would appear too.
    EXPECT_EQ(entries[0].name, "dir\\real");
}

TEST(PackTool, UnreadableFileIsAnError) {
    // Permission bits do not stop root, so the file would be read and the refusal never happen.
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
    // Each case is malformed: missing or extra operands, an unknown option, values the packer must
    // reject (levels 0 and 6, block sizes 0 and 2^32, a negative or non-numeric seed, no threads,
    // a match price of 65), and an option with no value.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"a.unchunk"},
        {"a.unchunk", "tree", "extra"},
        {"--frobnicate", "a.unchunk", "tree"},
        {"--level", "0", "a.unchunk", "tree"},
        {"--level", "6", "a.unchunk", "tree"},
        {"--block-size", "0", "a.unchunk", "tree"},
        {"--block-size", "4294967296", "a.unchunk", "tree"},
        {"--seed", "-1", "a.unchunk", "tree"},
        {"--seed", "12x", "a.unchunk", "tree"},
        {"--threads", "0", "a.unchunk", "tree"},
        {"--match-price", "65", "a.unchunk", "tree"},
        {"a.unchunk", "tree", "--seed"}};
    for (const auto& args : cases) {
        const program_run r = run_program("unchunk-pack", args, s.root);
        // The argument count is the only label, and it does not tell every case apart.
        EXPECT_EQ(r.status, 2) << args.size();
        EXPECT_NE(r.err.find("usage: unchunk-pack"), std::string::npos);
        // A usage error must not create the archive.
        EXPECT_FALSE(fs::exists(s.root / "a.unchunk"));
    }
}

// A tree holding only directories packs to an archive with no entries, and extracting it prints
// nothing.
TEST(PackTool, EmptyTreeGivesAnArchiveThatListsNothing) {
    scratch_dir s;
    fs::create_directories(s.root / "tree" / "only" / "dirs");
    ASSERT_EQ(run_program("unchunk-pack", {"t.unchunk", "tree"}, s.root).status, 0);
    EXPECT_TRUE(read_entries(read_file(s.root / "t.unchunk")).empty());
    fs::create_directory(s.root / "out");
    // unchunk runs inside "out", hence the archive path through the parent directory.
    const program_run r = run_program("unchunk", {"../t.unchunk"}, s.root / "out");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
}

// The archive is written into the tree it packs, over an older file of the same name.
TEST(PackTool, ReplacesAnArchiveInsideTheTreeWithoutPackingIt) {
    scratch_dir s;
    fs::create_directories(s.root / "tree");
    write_file(s.root / "tree" / "file", "content");
    write_file(s.root / "tree" / "t.unchunk", "an older archive");
    ASSERT_EQ(run_program("unchunk-pack", {"tree/t.unchunk", "tree"}, s.root).status, 0);
    const std::vector<listed_entry> entries =
        read_entries(read_file(s.root / "tree" / "t.unchunk"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "file");
    // Two names remain in the tree, "file" and the new archive, so no temporary file is left
    // beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(s.root / "tree"), fs::directory_iterator{}), 2);
}

std::string text_of(content_kind kind, size_t size, uint32_t seed) {
    const bytes content = make_content(kind, size, seed);
    return std::string(content.begin(), content.end());
}

// Copies of compressible and of incompressible files, empty files, and files
// that are nearly copies: same size, one byte different, or one a prefix of
// the other; and two files of the same size whose contents differ but hash
// alike in the packer's search for copies (16 zero bytes, and the 16 bytes
// below for today's hash), which only the byte comparison tells apart.
constexpr size_t FILES_WITH_COPIES = 12;

void make_tree_with_copies(const fs::path& tree) {
    // text is 300000 bytes; changed differs only in the low bit of byte 150000, and the prefix
    // drops text's last byte.
    const std::string text = text_of(content_kind::text, 300000, 7);
    const std::string noise = text_of(content_kind::noise, 5000, 8);
    std::string changed = text;
    changed[150000] ^= 1;
    const std::string zeros(16, '\0');
    const std::string same_hash("\x01\0\0\0\0\0\0\0\x3d\x36\x6a\xa0\x66\x4e\x5d\x1e", 16);
    const std::pair<const char*, std::string> files[] = {
        {"a/text", text},       {"a/noise", noise},
        {"a/empty", ""},        {"b/text copy", text},
        {"b/empty too", ""},    {"b/noise copy", noise},
        {"c/changed", changed}, {"c/prefix", text.substr(0, 299999)},
        {"c/text again", text}, {"d/noise again", noise},
        {"e/zeros", zeros},     {"e/zeros hash", same_hash}};
    // Keeps FILES_WITH_COPIES in step with the table.
    static_assert(sizeof(files) / sizeof(files[0]) == FILES_WITH_COPIES);
    for (const auto& [name, content] : files) {
        fs::create_directories((tree / name).parent_path());
        write_file(tree / name, content);
    }
}

TEST(PackTool, StoresEqualFilesOnceAndExtractsEveryCopy) {
    scratch_dir s;
    const fs::path tree = s.root / "tree";
    make_tree_with_copies(tree);
    // Each of the two modes is packed with and without --no-dedupe, and the two archive sizes are
    // compared per mode.
    for (const std::string mode : {"", "--store"}) {
        std::map<std::string, size_t> archive_sizes;
        for (const std::string dedupe : {"", "--no-dedupe"}) {
            std::vector<std::string> args;
            // An empty mode or dedupe string stands for no option, so it adds no argument.
            for (const std::string& o : {mode, dedupe})
                if (!o.empty()) args.push_back(o);
            args.insert(args.end(), {"t.unchunk", "tree"});
            ASSERT_EQ(run_program("unchunk-pack", args, s.root).status, 0);
            const std::string image = read_file(s.root / "t.unchunk");
            archive_sizes[dedupe] = image.size();
            const std::vector<listed_entry> entries = read_entries(image);
            ASSERT_EQ(entries.size(), FILES_WITH_COPIES);

            // An entry shares data exactly when an earlier entry has the same
            // content, and then shares all of it.
            std::map<std::string, listed_entry> first_with;
            for (const listed_entry& e : entries) {
                // Stored names use backslashes; turning them into slashes finds the source file to
                // read.
                std::string path = e.name;
                std::replace(path.begin(), path.end(), '\\', '/');
                const std::string content = read_file(tree / path);
                EXPECT_EQ(e.crc, reference_crc32(content)) << e.name;
                // first_with is keyed by content, and emplace never replaces a key, so it keeps
                // the first entry seen with each content.
                const auto earlier = first_with.find(content);
                // With --no-dedupe the sharing branch is never taken, so copies fall through to
                // the check that they share nothing.
                if (earlier != first_with.end() && dedupe.empty()) {
                    EXPECT_EQ(e.data_offset, earlier->second.data_offset) << e.name;
                    EXPECT_EQ(e.packed_length, earlier->second.packed_length) << e.name;
                    EXPECT_EQ(e.unpacked_length, earlier->second.unpacked_length) << e.name;
                    EXPECT_EQ(e.crc, earlier->second.crc) << e.name;
                } else if (e.unpacked_length != 0) {
                    for (const auto& [other, entry] : first_with) {
                        if (entry.unpacked_length == 0) continue;
                        // An entry with new content, or any entry under --no-dedupe, must not
                        // start where an earlier non-empty entry's data starts.
                        EXPECT_NE(e.data_offset, entry.data_offset)
                            << e.name << " shares with " << entry.name;
                    }
                }
                first_with.emplace(content, e);
            }
            // --store holds even for entries whose data is shared.
            if (mode == "--store") {
                for (const listed_entry& e : entries)
                    EXPECT_EQ(e.packed_length, e.unpacked_length) << e.name;
            }

            fs::remove_all(s.root / "out");
            fs::create_directory(s.root / "out");
            const program_run r = run_program("unchunk", {"../t.unchunk"}, s.root / "out");
            EXPECT_EQ(r.status, 0) << r.err;
            // Every copy must come back, including entries that only point at shared data.
            EXPECT_TRUE(files_under(s.root / "out") == files_under(tree)) << mode << dedupe;
        }
        // The four later copies of text and noise take no data at all.
        EXPECT_LT(archive_sizes[""], archive_sizes["--no-dedupe"]) << mode;
    }
}

// The archive must be byte for byte the same whether one, two or three threads pack it.
TEST(PackTool, ArchiveIsTheSameForAnyNumberOfThreads) {
    scratch_dir s;
    const fs::path tree = s.root / "tree";
    make_random_tree(tree, 4);
    make_tree_with_copies(tree / "copies");
    // Enough small files to fill several batches of work.
    fs::create_directories(tree / "many");
    // 300 files of 100 to 11163 bytes (100 + 37 * 299), cycling through the five content kinds.
    for (uint32_t i = 0; i < 300; ++i)
        write_file(tree / "many" / ("f" + std::to_string(i)),
                   text_of(content_kind(i % 5), 100 + i * 37, i));
    // The seed's variation too: each stream's choices follow from the seed
    // alone, not from what the thread encoded before it.
    const std::vector<std::vector<std::string>> option_sets = {
        {"--level", "1"}, {"--level", "3"}, {"--seed", "5"}};
    for (const auto& options : option_sets) {
        const std::string label = options[0] + " " + options[1];
        std::string first;
        for (const std::string threads : {"1", "2", "3"}) {
            std::vector<std::string> args = options;
            args.insert(args.end(), {"--threads", threads, "t.unchunk", "tree"});
            const program_run r = run_program("unchunk-pack", args, s.root);
            ASSERT_EQ(r.status, 0) << r.err;
            const std::string image = read_file(s.root / "t.unchunk");
            if (first.empty())
                first = image;
            else
                EXPECT_TRUE(image == first) << label << ", " << threads << " threads";
        }
        // 13 files from make_random_tree plus 300 in "many" make 313, plus the 12 of the copies
        // tree.
        EXPECT_EQ(read_entries(first).size(), 313u + FILES_WITH_COPIES);
    }
}

TEST(PackTool, QuietSilencesWarningsAndVerboseSummarizes) {
    scratch_dir s;
    fs::create_directories(s.root / "tree");
    // Both files hold the same 40 bytes, so with the link's warning silenced the run expects 80
    // bytes in and one shared file.
    write_file(s.root / "tree" / "a", "some content, some content, some content");
    write_file(s.root / "tree" / "b", "some content, some content, some content");
    fs::create_symlink("a", s.root / "tree" / "link");
    const program_run quiet = run_program("unchunk-pack", {"--quiet", "t.unchunk", "tree"}, s.root);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    const program_run verbose =
        run_program("unchunk-pack", {"--quiet", "--verbose", "t.unchunk", "tree"}, s.root);
    EXPECT_EQ(verbose.status, 0);
    // The size is read after the verbose run, whose archive is the one its summary describes.
    const std::string size = std::to_string(fs::file_size(s.root / "t.unchunk"));
    // --verbose still prints its one summary line while --quiet keeps the link's warning off
    // standard error.
    EXPECT_EQ(std::count(verbose.err.begin(), verbose.err.end(), '\n'), 1) << verbose.err;
    EXPECT_NE(verbose.err.find("2 files (1 shared), 80 bytes in, " + size + " bytes out"),
              std::string::npos)
        << verbose.err;
}

// The packer is stopped while it works on a tree that takes it a while.
TEST(PackTool, InterruptRemovesTheUnfinishedArchive) {
    if (programs_are_for_windows()) GTEST_SKIP() << "POSIX signals";
    scratch_dir s;
    fs::create_directories(s.root / "tree");
    // Eight 4 MiB text files at level 5 with one thread keep the packer busy long enough to be
    // interrupted.
    for (uint32_t i = 0; i < 8; ++i)
        write_file(s.root / "tree" / ("f" + std::to_string(i)),
                   text_of(content_kind::text, 4 << 20, i));
    // 130 and 143 are 128 plus the usual numbers of SIGINT and SIGTERM; the packer must catch the
    // signal and exit with that status rather than die of it.
    for (const auto& [signal_number, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child uses _exit so it runs none of the parent's exit handlers; 99 and 98 tell a
        // failed chdir from a failed exec.
        if (child == 0) {
            if (chdir(s.root.c_str()) != 0) _exit(99);
            const std::string program = program_path("unchunk-pack").string();
            execl(program.c_str(), program.c_str(), "--level", "5", "--threads", "1", "t.unchunk",
                  "tree", static_cast<char*>(nullptr));
            _exit(98);
        }
        // Wait until the temporary archive exists, then stop the packer.
        bool started = false;
        // Polls about every millisecond, up to 2000 times, for the temporary file's prefix.
        for (int tries = 0; tries < 2000 && !started; ++tries) {
            for (const auto& e : fs::directory_iterator(s.root))
                started = started || e.path().filename().string().rfind("t.unchunk.tmp-", 0) == 0;
            if (!started) usleep(1000);
        }
        EXPECT_TRUE(started);
        // A further 100 ms so the signal arrives while packing is under way.
        usleep(100000);
        kill(child, signal_number);
        int wait_status = 0;
        ASSERT_EQ(waitpid(child, &wait_status, 0), child);
        // WIFEXITED fails if the signal killed the packer instead of being handled.
        ASSERT_TRUE(WIFEXITED(wait_status)) << "signal " << signal_number;
        EXPECT_EQ(WEXITSTATUS(wait_status), status);
        // Neither the temporary file nor a finished archive may remain.
        for (const auto& e : fs::directory_iterator(s.root))
            EXPECT_EQ(e.path().filename().string().rfind("t.unchunk", 0), std::string::npos)
                << e.path();
    }
}

// A full disk is one line of error and no archive. Needs a small file system
// to fill: a tmpfs, which only root may mount.
TEST(PackTool, FullDiskLeavesNoArchive) {
    // Mounting a tmpfs needs root, and the test uses POSIX tools.
    if (programs_are_for_windows() || geteuid() != 0) GTEST_SKIP() << "needs root to mount";
    scratch_dir s;
    const fs::path small = s.root / "small";
    fs::create_directories(small);
    // A 64 KiB tmpfs, which the test expects a 200000-byte file of noise content not to fit in.
    const std::string mount =
        "mount -t tmpfs -o size=64k tmpfs '" + small.string() + "' 2>/dev/null";
    // The test is skipped when the mount fails, e.g. in a container that forbids it.
    if (std::system(mount.c_str()) != 0) GTEST_SKIP() << "tmpfs cannot be mounted here";
    fs::create_directories(s.root / "tree");
    write_file(s.root / "tree" / "noise", text_of(content_kind::noise, 200000, 13));
    const program_run r =
        run_program("unchunk-pack", {(small / "t.unchunk").string(), "tree"}, s.root);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("No space left"), std::string::npos) << r.err;
    // The small file system must hold no trace of the archive, temporary or final.
    EXPECT_TRUE(fs::is_empty(small));
    // The tmpfs is unmounted so the scratch directory can be removed.
    EXPECT_EQ(std::system(("umount '" + small.string() + "'").c_str()), 0);
}

} // namespace
