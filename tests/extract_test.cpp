#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "tests/archive_bytes.h"
#include "tests/payload_items.h"
#include "tests/run_program.h"

namespace fs = std::filesystem;

namespace {

using tree = std::map<std::string, std::string>;

constexpr int COMPLETE = 0, INCOMPLETE = 1, DAMAGED = 2, CANNOT_START = 255;

// Data chunks go first, so entry data starts right after the 8-byte chunk header.
constexpr uint32_t DATA = 8;

std::string listing(uint32_t crc, uint32_t unpacked, uint32_t packed, const std::string& name) {
    char line[400];
    std::snprintf(line, sizeof line, "crc=%#8.8x len=%u/%u name='%s'\n", crc, unpacked, packed,
                  name.c_str());
    return line;
}

// "abc" six times then "WXYZ": one literal run, one match, a literal tail.
const std::string COMPRESSIBLE = "abcabcabcabcabcabcWXYZ";
bytes compressible_stream() {
    std::vector<payload_item> items = literals({'a', 'b', 'c'});
    items.push_back(match(3, 3, 15));
    for (uint8_t c : {'W', 'X', 'Y', 'Z'}) items.push_back(lit(c));
    const bytes payload = encode_payload(items);
    bytes block = {0x01, static_cast<uint8_t>(3 + payload.size()), 22};
    block.insert(block.end(), payload.begin(), payload.end());
    return block;
}

// An archive file and an empty directory to extract into.
struct scratch : scratch_dir {
    fs::path archive = root / "archive.bin";
    fs::path out = root / "out";
    scratch() { fs::create_directory(out); }
    void write_archive(const bytes& content) const {
        write_file(archive, std::string(content.begin(), content.end()));
    }
};

program_run run_unchunk(const std::vector<std::string>& args, const fs::path& cwd,
                        uint64_t address_space_limit = 0) {
    return run_program("unchunk", args, cwd, address_space_limit);
}

struct extract_case {
    std::string name;
    bytes archive;
    std::string listing;
    tree expected;
    int status;
    std::function<void(const fs::path&)> prepare = nullptr;
};

void check(const extract_case& c) {
    SCOPED_TRACE(c.name);
    scratch s;
    s.write_archive(c.archive);
    if (c.prepare) c.prepare(s.out);
    const program_run r = run_unchunk({s.archive.string()}, s.out);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.listing);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(tree_of(s.out), c.expected);
}

TEST(ExtractCommandLine, FailuresBeforeTheWalkReturnMinusOneAndTouchNothing) {
    scratch s;
    s.write_archive(cat({chunk(2, text("hello")), file_table({{1, DATA, 5, 5, "f"}})}));
    fs::create_directory(s.root / "a_directory");
    write_file(s.root / "empty.bin", "");
    // A sparse file of 4 GiB whose first bytes are a whole archive: still refused.
    fs::copy_file(s.archive, s.root / "huge.bin");
    fs::resize_file(s.root / "huge.bin", uint64_t{1} << 32);
    const std::vector<std::vector<std::string>> argument_lists = {
        {},
        {s.archive.string(), s.archive.string()},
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
    // The archive itself is left as it was by a successful run.
    const std::string before = read_file(s.archive);
    EXPECT_EQ(run_unchunk({s.archive.string()}, s.out).status, COMPLETE);
    EXPECT_EQ(read_file(s.archive), before);
}

TEST(ExtractCommandLine, AListingThatCannotBeWrittenIsNoSuccess) {
    scratch s;
    s.write_archive(cat({chunk(2, text("hello")), file_table({{1, DATA, 5, 5, "f"}})}));
    const std::string command = "cd '" + s.out.string() + "' && '" +
                                program_path("unchunk").string() + "' '" + s.archive.string() +
                                "' >/dev/full";
    const int w = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(w));
    EXPECT_EQ(WEXITSTATUS(w), INCOMPLETE);
    EXPECT_EQ(read_file(s.out / "f"), "hello");
}

TEST(ExtractWalk, ListsAndWritesWellFormedArchives) {
    const bytes entry_like = file_table({{0x11, 0, 3, 3, "ghost"}});
    const bytes stream = compressible_stream();
    const uint32_t stream_length = static_cast<uint32_t>(stream.size());
    const std::string long_name(135, 'n');
    const extract_case cases[] = {
        {"only_other_chunks", cat({chunk(7, entry_like), chunk(0, {})}), "", {}, COMPLETE},
        {"other_chunks_skipped_whatever_they_hold",
         cat({chunk(2, text("onetwo")), chunk(3, entry_like),
              file_table({{0x101, DATA, 3, 3, "one"}}), chunk(0xFFFFFFFF, entry_like),
              file_table({{0x202, DATA + 3, 3, 3, "two"}}), chunk(9, text("trailing"))}),
         listing(0x101, 3, 3, "one") + listing(0x202, 3, 3, "two"),
         {{"one", "one"}, {"two", "two"}},
         COMPLETE},
        {"crc_zero_and_low_byte_key",
         cat({chunk(2, text("xy")),
              file_table({{0, DATA, 1, 1, "zero"}, {0xABCDEF00, DATA + 1, 1, 1, "same"}})}),
         listing(0, 1, 1, "zero") + listing(0xABCDEF00, 1, 1, "same"),
         {{"zero", "x"}, {"same", "y"}},
         COMPLETE},
        {"longest_name",
         cat({chunk(2, text("L")), file_table({{7, DATA, 1, 1, long_name}})}),
         listing(7, 1, 1, long_name),
         {{long_name, "L"}},
         COMPLETE},
        {"name_without_terminator_loses_last_char",
         cat({chunk(2, text("T")), file_table({{7, DATA, 1, 1, "abcd", 4}})}),
         listing(7, 1, 1, "abc"),
         {{"abc", "T"}},
         COMPLETE},
        {"early_zero_ends_the_name",
         cat({chunk(2, text("Z")), file_table({{7, DATA, 1, 1, std::string("ab\0cd", 5)}})}),
         listing(7, 1, 1, "ab"),
         {{"ab", "Z"}},
         COMPLETE},
        {"stored_entry_that_reads_as_a_stream",
         cat({chunk(2, stream), file_table({{9, DATA, stream_length, stream_length, "raw"}})}),
         listing(9, stream_length, stream_length, "raw"),
         {{"raw", std::string(stream.begin(), stream.end())}},
         COMPLETE},
        {"compressed_entry",
         cat({chunk(2, stream), file_table({{0xC0FFEE, DATA, 22, stream_length, "c.txt"}})}),
         listing(0xC0FFEE, 22, stream_length, "c.txt"),
         {{"c.txt", COMPRESSIBLE}},
         COMPLETE},
        {"empty_entry",
         file_table({{5, 0, 0, 0, "empty"}}),
         listing(5, 0, 0, "empty"),
         {{"empty", ""}},
         COMPLETE},
        {"data_offset_zero_reads_the_first_chunk_header",
         cat({chunk(2, {}), file_table({{5, 0, 8, 8, "head"}})}),
         listing(5, 8, 8, "head"),
         {{"head", std::string("\x02\0\0\0\0\0\0\0", 8)}},
         COMPLETE},
        {"data_ending_at_the_archive_end",
         cat({file_table({{1, 40, 3, 3, "end"}}), chunk(2, text("xyz"))}),
         listing(1, 3, 3, "end"),
         {{"end", "xyz"}},
         COMPLETE},
        {"crc_not_checked",
         cat({chunk(2, text("data")), file_table({{0xDEADBEEF, DATA, 4, 4, "f"}})}),
         listing(0xDEADBEEF, 4, 4, "f"),
         {{"f", "data"}},
         COMPLETE},
        {"nested_directories_made_then_reused",
         cat({chunk(2, text("cd")),
              file_table({{1, DATA, 1, 1, "a\\b\\c.txt"}, {2, DATA + 1, 1, 1, "a\\b\\d.txt"}})}),
         listing(1, 1, 1, "a\\b\\c.txt") + listing(2, 1, 1, "a\\b\\d.txt"),
         {{"a", "<dir>"}, {"a/b", "<dir>"}, {"a/b/c.txt", "c"}, {"a/b/d.txt", "d"}},
         COMPLETE},
        {"existing_longer_file_replaced",
         cat({chunk(2, text("new")), file_table({{1, DATA, 3, 3, "d\\f"}})}),
         listing(1, 3, 3, "d\\f"),
         {{"d", "<dir>"}, {"d/f", "new"}},
         COMPLETE,
         [](const fs::path& out) {
             fs::create_directory(out / "d");
             write_file(out / "d" / "f", "a much longer old content");
         }},
    };
    for (const extract_case& c : cases) check(c);
}

TEST(ExtractWalk, EntriesThatCannotBeWrittenArePassedOverWithStatusOne) {
    const auto refused = [](const std::string& name) {
        return extract_case{"refused " + name,
                            cat({chunk(2, text("x")),
                                 file_table({{1, DATA, 1, 1, name}, {2, DATA, 1, 1, "after"}})}),
                            listing(1, 1, 1, name) + listing(2, 1, 1, "after"),
                            {{"after", "x"}},
                            INCOMPLETE};
    };
    const bytes stream = compressible_stream();
    const uint32_t stream_length = static_cast<uint32_t>(stream.size());
    std::vector<extract_case> cases;
    for (const char* name : {"..", "..\\x", "a\\..\\..\\x", "a/../x", "../x", "a\\..", "\\x", "/x",
                             "\\", "C:x", "z:\\x", ""})
        cases.push_back(refused(name));
    cases.push_back({"name_length_zero",
                     file_table({{1, 0, 0, 0, "", 0}}),
                     listing(1, 0, 0, ""),
                     {},
                     INCOMPLETE});
    cases.push_back({"name_ending_with_backslash_makes_directories_only",
                     file_table({{1, 0, 0, 0, "p\\q\\"}}),
                     listing(1, 0, 0, "p\\q\\"),
                     {{"p", "<dir>"}, {"p/q", "<dir>"}},
                     INCOMPLETE});
    cases.push_back({"prefix_is_a_regular_file",
                     file_table({{1, 0, 0, 0, "a\\b\\c\\d.txt"}}),
                     listing(1, 0, 0, "a\\b\\c\\d.txt"),
                     {{"a", "<dir>"}, {"a/b", "file"}},
                     INCOMPLETE,
                     [](const fs::path& out) {
                         fs::create_directory(out / "a");
                         write_file(out / "a" / "b", "file");
                     }});
    cases.push_back({"directory_part_is_a_regular_file",
                     file_table({{1, 0, 0, 0, "a\\b\\c\\d.txt"}}),
                     listing(1, 0, 0, "a\\b\\c\\d.txt"),
                     {{"a", "<dir>"}, {"a/b", "<dir>"}, {"a/b/c", "file"}},
                     INCOMPLETE,
                     [](const fs::path& out) {
                         fs::create_directories(out / "a" / "b");
                         write_file(out / "a" / "b" / "c", "file");
                     }});
    cases.push_back({"data_past_the_archive",
                     cat({chunk(2, text("abc")),
                          file_table({{1, 0x1000, 4, 4, "over"}, {2, DATA, 3, 3, "ok"}})}),
                     listing(1, 4, 4, "over") + listing(2, 3, 3, "ok"),
                     {{"ok", "abc"}},
                     INCOMPLETE});
    cases.push_back({"offset_plus_length_wraps",
                     cat({chunk(2, text("abc")), file_table({{1, 0xFFFFFFF0u, 0x20, 0x20, "w"}})}),
                     listing(1, 0x20, 0x20, "w"),
                     {},
                     INCOMPLETE});
    cases.push_back({"packed_length_zero_gives_an_empty_file",
                     file_table({{1, 0, 5, 0, "short"}}),
                     listing(1, 5, 0, "short"),
                     {{"short", ""}},
                     INCOMPLETE});
    cases.push_back({"short_stream_written_at_its_decoded_size",
                     cat({chunk(2, stream), file_table({{1, DATA, 30, stream_length, "s"}})}),
                     listing(1, 30, stream_length, "s"),
                     {{"s", COMPRESSIBLE}},
                     INCOMPLETE});
    {
        // A good block, then a damaged one: the good block's bytes are kept.
        bytes damaged = {0x00, 6, 3, 'k', 'e', 'y', 0x01, 8, 3, 0x01, 0, 0, 0x80, 1 << 2};
        const uint32_t n = static_cast<uint32_t>(damaged.size());
        cases.push_back(
            {"damaged_stream_keeps_the_good_blocks",
             cat({chunk(2, damaged), file_table({{1, DATA, 6, n, "d"}, {2, 0, 0, 0, "e"}})}),
             listing(1, 6, n, "d") + listing(2, 0, 0, "e"),
             {{"d", "key"}, {"e", ""}},
             INCOMPLETE});
    }
    for (const extract_case& c : cases) check(c);
}

#if !defined(__SANITIZE_ADDRESS__) // the sanitizer's shadow memory needs more address space
TEST(ExtractWalk, DeclaredLengthAloneDoesNotSizeTheOutput) {
    // 16 bytes of stream that claim 4 GiB, run with 256 MiB of address space:
    // the decodable bytes are still written, and the entry counts as short.
    const bytes payload = encode_payload({lit('x'), lit('y'), lit('z'), match(5, 3, 258)});
    bytes stream = {0x03};
    put_u32(stream, static_cast<uint32_t>(9 + payload.size()));
    put_u32(stream, 261);
    stream.insert(stream.end(), payload.begin(), payload.end());
    const uint32_t n = static_cast<uint32_t>(stream.size());
    scratch s;
    s.write_archive(cat({chunk(2, stream), file_table({{1, DATA, 0xFFFFFFFFu, n, "bomb"}})}));
    const program_run r = run_unchunk({s.archive.string()}, s.out, uint64_t{256} << 20);
    EXPECT_EQ(r.status, INCOMPLETE);
    EXPECT_EQ(r.out, listing(1, 0xFFFFFFFFu, n, "bomb"));
    std::string expected;
    while (expected.size() < 261) expected += "xyz";
    EXPECT_EQ(tree_of(s.out), (tree{{"bomb", expected}}));
}
#endif

TEST(ExtractWalk, StructureDamageStopsTheWalkWithStatusTwo) {
    const bytes good = cat({chunk(2, text("g")), file_table({{1, DATA, 1, 1, "good"}})});
    const std::string good_listing = listing(1, 1, 1, "good");
    bytes name_too_long = file_table({{2, 0, 0, 0, std::string(136, 'x')}});
    bytes entry_cut = file_table({{2, 0, 0, 0, "cut"}});
    entry_cut.resize(8 + 12);
    entry_cut[4] = 12;
    bytes name_cut = file_table({{2, 0, 0, 0, "name"}});
    name_cut.resize(name_cut.size() - 2);
    name_cut[4] = static_cast<uint8_t>(name_cut.size() - 8);
    bytes chunk_past_end = chunk(2, text("abcd"));
    chunk_past_end[4] = 9;
    const struct {
        std::string name;
        bytes tail;
    } cases[] = {
        {"chunk_header_cut_short", {1, 0, 0, 0, 4}},
        {"chunk_past_archive_end", chunk_past_end},
        {"empty_file_table", chunk(1, {})},
        {"entry_header_past_chunk", entry_cut},
        {"name_past_chunk", name_cut},
        {"name_length_137", name_too_long},
        {"leftover_bytes_in_table", cat({file_table({{2, 0, 0, 0, "n"}}), bytes{}})},
    };
    for (const auto& c : cases) {
        bytes tail = c.tail;
        std::string expected_listing = good_listing;
        tree expected = {{"good", "g"}};
        if (c.name == "leftover_bytes_in_table") {
            // An entry, then 5 stray bytes that cannot hold another one.
            tail = file_table({{2, 0, 0, 0, "n"}});
            tail.insert(tail.end(), {1, 2, 3, 4, 5});
            tail[4] = static_cast<uint8_t>(tail.size() - 8);
            expected_listing += listing(2, 0, 0, "n");
            expected["n"] = "";
        }
        check({c.name, cat({good, tail}), expected_listing, expected, DAMAGED});
    }
}

} // namespace
