// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "common/block_format.h"
#include "tests/support/archive_shapes.h"
#include "tests/support/block_bytes.h"
#include "tests/support/listing_line.h"
#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

using tree = std::map<std::string, std::string>;

constexpr int COMPLETE = 0, INCOMPLETE = 1, DAMAGED = 2, CANNOT_START = 255;

constexpr uint32_t DATA = FIRST_CHUNK_DATA;

uint32_t length_of(const bytes& b) {
    return static_cast<uint32_t>(b.size());
}

// An archive file, and an empty directory to extract into that lies a few
// levels down inside a fence directory: a name that climbs out of the output
// directory leaves something in the fence.
struct scratch : scratch_dir {
    fs::path archive = root / "archive.bin";
    fs::path fence = root / "fence";
    fs::path out = fence / "1" / "2" / "out";
    scratch() { fs::create_directories(out); }
    void write_archive(const bytes& content) const {
        write_file(archive, std::string(content.begin(), content.end()));
    }
    // What the fence holds besides the output directory and the ones above it.
    std::vector<std::string> outside_out() const {
        std::vector<std::string> stray;
        for (const auto& [path, content] : tree_of(fence)) {
            const bool nest = path == "1" || path == "1/2" || path == "1/2/out";
            if (!nest && path.rfind("1/2/out/", 0) != 0) stray.push_back(path);
        }
        return stray;
    }
};

program_run run_unchunk(const std::vector<std::string>& args, const fs::path& cwd,
                        uint64_t address_space_limit = 0) {
    return run_program("unchunk", args, cwd, {.address_space = address_space_limit});
}

const bytes& shape(const std::string& name) {
    const bytes* archive = find_archive_shape(name);
    if (archive == nullptr) throw std::invalid_argument("no archive shape " + name);
    return *archive;
}

// What unchunk must make of one archive shape.
struct extract_case {
    std::string shape;
    std::string listing;
    tree expected;
    int status;
    std::function<void(const fs::path&)> prepare = nullptr;
};

// Where an extractor that let "/x" or "\\x" through would write: beyond the
// fence's reach, so looked at by name, and removed again if it appeared.
const fs::path ROOTED_NAME = "/x";

void check(const extract_case& c) {
    SCOPED_TRACE(c.shape);
    scratch s;
    s.write_archive(shape(c.shape));
    if (c.prepare) c.prepare(s.out);
    const bool rooted_name_was_there = fs::exists(ROOTED_NAME);
    const program_run r = run_unchunk({s.archive.string()}, s.out);
    if (!rooted_name_was_there && fs::exists(ROOTED_NAME)) {
        ADD_FAILURE() << ROOTED_NAME << " was written";
        fs::remove(ROOTED_NAME);
    }
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.listing);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(tree_of(s.out), c.expected);
    EXPECT_EQ(s.outside_out(), std::vector<std::string>{});
}

std::vector<extract_case> well_formed_cases() {
    const bytes stream = compressible_stream();
    const uint32_t n = length_of(stream);
    const uint32_t c = static_cast<uint32_t>(COMPRESSIBLE.size());
    return {
        {"one_stored", listing_line(1, 5, 5, "f"), {{"f", "hello"}}, COMPLETE},
        {"only_other_chunks", "", {}, COMPLETE},
        {"other_chunks_skipped_whatever_they_hold",
         listing_line(0x101, 3, 3, "one") + listing_line(0x202, 3, 3, "two"),
         {{"one", "one"}, {"two", "two"}},
         COMPLETE},
        // A crc of 0 is printed without 0x, as printf's '#' flag has it.
        {"crc_zero_and_low_byte_key",
         "crc=00000000 len=1/1 name='zero'\n" + listing_line(0xABCDEF00, 1, 1, "same"),
         {{"zero", "x"}, {"same", "y"}},
         COMPLETE},
        {"longest_name", listing_line(7, 1, 1, LONGEST_NAME), {{LONGEST_NAME, "L"}}, COMPLETE},
        {"name_without_terminator_loses_last_char",
         listing_line(7, 1, 1, "abc"),
         {{"abc", "T"}},
         COMPLETE},
        {"early_zero_ends_the_name", listing_line(7, 1, 1, "ab"), {{"ab", "Z"}}, COMPLETE},
        {"stored_entry_that_reads_as_a_stream",
         listing_line(9, n, n, "raw"),
         {{"raw", std::string(stream.begin(), stream.end())}},
         COMPLETE},
        {"compressed_entry",
         listing_line(0xC0FFEE, c, n, "c.txt"),
         {{"c.txt", COMPRESSIBLE}},
         COMPLETE},
        {"empty_entry", listing_line(5, 0, 0, "empty"), {{"empty", ""}}, COMPLETE},
        {"data_offset_zero_reads_the_first_chunk_header",
         listing_line(5, CHUNK_HEADER_SIZE, CHUNK_HEADER_SIZE, "head"),
         {{"head", std::string("\x02\0\0\0\0\0\0\0", CHUNK_HEADER_SIZE)}},
         COMPLETE},
        {"data_ending_at_the_archive_end",
         listing_line(1, 3, 3, "end"),
         {{"end", "xyz"}},
         COMPLETE},
        {"crc_not_checked", listing_line(0xDEADBEEF, 4, 4, "f"), {{"f", "data"}}, COMPLETE},
        {"nested_directories_made_then_reused",
         listing_line(1, 1, 1, "a\\b\\c.txt") + listing_line(2, 1, 1, "a\\b\\d.txt"),
         {{"a", "<dir>"}, {"a/b", "<dir>"}, {"a/b/c.txt", "c"}, {"a/b/d.txt", "d"}},
         COMPLETE},
        // Nothing of the old content is left, also under an empty entry.
        {"existing_file_replaced",
         listing_line(1, 3, 3, "d\\f") + listing_line(2, 0, 0, "e"),
         {{"d", "<dir>"}, {"d/f", "new"}, {"e", ""}},
         COMPLETE,
         [](const fs::path& out) {
             fs::create_directory(out / "d");
             write_file(out / "d" / "f", "a much longer old content");
             write_file(out / "e", "old content");
         }},
        // Each directory on the way is made before the one inside it.
        {"empty_file_three_directories_deep",
         listing_line(1, 0, 0, "a\\b\\c\\d.txt"),
         {{"a", "<dir>"}, {"a/b", "<dir>"}, {"a/b/c", "<dir>"}, {"a/b/c/d.txt", ""}},
         COMPLETE},
    };
}

std::vector<extract_case> passed_over_cases() {
    std::vector<extract_case> cases;
    for (const refused_name& r : REFUSED_NAMES) {
        extract_case c{"refused_name_" + r.id,
                       listing_line(1, 1, 1, r.name) + listing_line(2, 1, 1, "after"),
                       {{"after", "x"}},
                       INCOMPLETE};
        if (r.name == "a/../x") {
            // With `a` there, writing a/../x would succeed: only the refusal keeps x out.
            c.prepare = [](const fs::path& out) { fs::create_directory(out / "a"); };
            c.expected["a"] = "<dir>";
        }
        cases.push_back(c);
    }
    const auto listing_x = [](const std::string& name) { return listing_line(1, 1, 1, name); };
    cases.push_back({"unsafe_names",
                     listing_x("..\\up") + listing_x("\\root") + listing_x("C:x") +
                         listing_x("a/../../b") + listing_x("ok\\.."),
                     {},
                     INCOMPLETE});
    cases.push_back({"name_length_zero", listing_line(1, 0, 0, ""), {}, INCOMPLETE});
    cases.push_back({"name_ending_with_backslash_makes_directories_only",
                     listing_line(1, 0, 0, "p\\q\\"),
                     {{"p", "<dir>"}, {"p/q", "<dir>"}},
                     INCOMPLETE});
    const std::string deep = listing_line(1, 0, 0, "a\\b\\c\\d.txt");
    cases.push_back({"empty_file_three_directories_deep",
                     deep,
                     {{"a", "<dir>"}, {"a/b", "file"}},
                     INCOMPLETE,
                     [](const fs::path& out) {
                         fs::create_directory(out / "a");
                         write_file(out / "a" / "b", "file");
                     }});
    cases.push_back({"empty_file_three_directories_deep",
                     deep,
                     {{"a", "<dir>"}, {"a/b", "<dir>"}, {"a/b/c", "file"}},
                     INCOMPLETE,
                     [](const fs::path& out) {
                         fs::create_directories(out / "a" / "b");
                         write_file(out / "a" / "b" / "c", "file");
                     }});
    cases.push_back({"prefix_is_a_file",
                     listing_line(1, 1, 1, "a\\b") + deep,
                     {{"a", "<dir>"}, {"a/b", "f"}},
                     INCOMPLETE});
    cases.push_back({"data_past_the_archive",
                     listing_line(1, 4, 4, "over") + listing_line(2, 3, 3, "ok"),
                     {{"ok", "abc"}},
                     INCOMPLETE});
    cases.push_back({"offset_plus_length_wraps", listing_line(1, 0x20, 0x20, "w"), {}, INCOMPLETE});
    cases.push_back({"packed_length_zero_gives_an_empty_file",
                     listing_line(1, 5, 0, "short"),
                     {{"short", ""}},
                     INCOMPLETE});
    cases.push_back({"short_stream_written_at_its_decoded_size",
                     listing_line(1, 30, length_of(compressible_stream()), "s"),
                     {{"s", COMPRESSIBLE}},
                     INCOMPLETE});
    // The good block's bytes are kept.
    cases.push_back({"damaged_stream_keeps_the_good_blocks",
                     listing_line(1, 6, length_of(good_then_damaged_stream()), "d") +
                         listing_line(2, 0, 0, "e"),
                     {{"d", "key"}, {"e", ""}},
                     INCOMPLETE});
    cases.push_back({"damaged_first_block",
                     listing_line(1, 6, 12, "d") + listing_line(2, 0, 0, "e"),
                     {{"d", ""}, {"e", ""}},
                     INCOMPLETE});
    cases.push_back(
        {"stored_size_zero", listing_line(1, 5, 8, "trap"), {{"trap", ""}}, INCOMPLETE});
    return cases;
}

std::vector<extract_case> structure_damage_cases() {
    const std::string good_listing = listing_line(1, 1, 1, "good");
    const tree good = {{"good", "g"}};
    std::vector<extract_case> cases;
    for (const char* name :
         {"chunk_header_cut_short", "chunk_header_one_byte_short", "chunk_past_archive_end",
          "empty_file_table", "entry_header_past_chunk", "name_past_chunk", "name_length_137"})
        cases.push_back({name, good_listing, good, DAMAGED});
    // The entry before the stray bytes is listed and written.
    cases.push_back({"leftover_bytes_in_table",
                     good_listing + listing_line(2, 0, 0, "n"),
                     {{"good", "g"}, {"n", ""}},
                     DAMAGED});
    return cases;
}

TEST(ExtractCommandLine, FailuresBeforeTheWalkReturnMinusOneAndTouchNothing) {
    scratch s;
    s.write_archive(shape("one_stored"));
    fs::create_directory(s.root / "a_directory");
    write_file(s.root / "empty.bin", "");
    // A sparse file of 4 GiB whose first bytes are a whole archive: still refused.
    fs::copy_file(s.archive, s.root / "huge.bin");
    fs::resize_file(s.root / "huge.bin", ARCHIVE_SIZE_LIMIT);
    const std::vector<std::vector<std::string>> argument_lists = {
        {(s.root / "missing.bin").string()},
        {(s.root / "a_directory").string()},
        {(s.root / "empty.bin").string()},
        {(s.root / "huge.bin").string()},
    };
    for (const auto& args : argument_lists) {
        SCOPED_TRACE(testing::PrintToString(args));
        const program_run r = run_unchunk(args, s.out);
        EXPECT_EQ(r.status, CANNOT_START);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(tree_of(s.out).empty());
    }
    // Without an argument, only the one line of usage.
    const program_run bare = run_unchunk({}, s.out);
    EXPECT_EQ(bare.status, CANNOT_START);
    EXPECT_EQ(bare.out, "");
    EXPECT_EQ(bare.err, "usage: unchunk [OPTION...] ARCHIVE [PATTERN...]\n");
    EXPECT_TRUE(tree_of(s.out).empty());
    // The archive itself is left as it was by a successful run.
    const std::string before = read_file(s.archive);
    EXPECT_EQ(run_unchunk({s.archive.string()}, s.out).status, COMPLETE);
    EXPECT_EQ(read_file(s.archive), before);
}

TEST(ExtractCommandLine, AListingThatCannotBeWrittenIsNoSuccess) {
    scratch s;
    s.write_archive(shape("one_stored"));
    std::string command = "cd '" + s.out.string() + "' && ";
    for (const std::string& part : program_command("unchunk")) command += "'" + part + "' ";
    command += "'" + s.archive.string() + "' >/dev/full";
    const int w = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(w));
    EXPECT_EQ(WEXITSTATUS(w), INCOMPLETE);
    EXPECT_EQ(read_file(s.out / "f"), "hello");
}

TEST(ExtractWalk, ListsAndWritesWellFormedArchives) {
    for (const extract_case& c : well_formed_cases()) check(c);
}

TEST(ExtractWalk, EntriesThatCannotBeWrittenArePassedOverWithStatusOne) {
    for (const extract_case& c : passed_over_cases()) check(c);
}

#if !defined(__SANITIZE_ADDRESS__) // the sanitizer's shadow memory needs more address space
TEST(ExtractWalk, DeclaredLengthAloneDoesNotSizeTheOutput) {
    // 16 bytes of stream that claim 4 GiB, run with 256 MiB of address space:
    // the decodable bytes are still written, and the entry counts as short.
    if (programs_are_for_windows())
        GTEST_SKIP() << "an address-space cap would stop Wine itself before unchunk.exe runs; "
                        "the walk's sizing is the same code on both hosts";
    scratch s;
    s.write_archive(shape(DECLARED_4GIB_SHAPE));
    const program_run r = run_unchunk({s.archive.string()}, s.out, uint64_t{256} << 20);
    EXPECT_EQ(r.status, INCOMPLETE);
    EXPECT_EQ(r.out, listing_line(1, 0xFFFFFFFFu, length_of(declared_4gib_stream()), "bomb"));
    std::string expected;
    while (expected.size() < 261) expected += "xyz";
    EXPECT_EQ(tree_of(s.out), (tree{{"bomb", expected}}));
}
#endif

TEST(ExtractWalk, MemoryFollowsWhatIsDecodedNotWhatTheHeadersClaim) {
    // 8 MiB of payload whose header claims 512 MiB, damaged at its first
    // item: what the headers claim is paid for only up to a bound, so the
    // run stays far below the claim. The claim is within what 8 MiB could
    // decode to, so only the bound keeps the pages from being taken.
    if (programs_are_for_windows())
        GTEST_SKIP() << "the runner's own memory would be measured with the program's";
    constexpr uint32_t CLAIMED = 512u << 20;
    bytes payload = encode_payload({match(5, 3, 258)});
    payload.resize(8u << 20, 0xA5);
    ASSERT_GE(uint64_t{payload.size()} * MAX_BLOCK_EXPANSION, CLAIMED);
    const bytes stream = long_block(BLOCK_FLAG_COMPRESSED, payload, CLAIMED);
    const uint32_t n = static_cast<uint32_t>(stream.size());
    scratch s;
    s.write_archive(cat({chunk(CHUNK_TYPE_DATA, stream),
                         file_table({{1, FIRST_CHUNK_DATA, CLAIMED, n, "claim"}})}));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{s.archive.string()}, {"-q", s.archive.string()}}) {
        const program_run r = run_unchunk(args, s.out);
        EXPECT_EQ(r.status, INCOMPLETE) << args.size();
        EXPECT_GT(r.peak_resident_kib, 0u);
        // About 75 MiB here (the archive, and what is paid for ahead), with
        // room for a sanitizer's shadow; the claim itself would be 512 MiB.
        EXPECT_LT(r.peak_resident_kib, uint64_t{256} << 10) << args.size() << " arguments";
    }
}

TEST(ExtractWalk, StructureDamageStopsTheWalkWithStatusTwo) {
    for (const extract_case& c : structure_damage_cases()) check(c);
}

// The fuzzers start from every shape; each one needs a result stated here.
TEST(ExtractWalk, EveryArchiveShapeHasAnExpectedResult) {
    std::set<std::string> stated = {DECLARED_4GIB_SHAPE};
    for (const auto& cases : {well_formed_cases(), passed_over_cases(), structure_damage_cases()})
        for (const extract_case& c : cases) stated.insert(c.shape);
    for (const archive_shape& s : archive_shapes())
        EXPECT_TRUE(stated.count(s.name) == 1) << s.name << " has no expected result";
}

} // namespace
