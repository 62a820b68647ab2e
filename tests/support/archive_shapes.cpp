// SPDX-License-Identifier: MIT
#include "tests/support/archive_shapes.h"

#include "common/block_format.h"
#include "tests/support/block_bytes.h"

namespace {

// The offset where the payload of an archive's first chunk begins; shapes that put one data chunk
// first point their entries here.
constexpr uint32_t DATA = FIRST_CHUNK_DATA;

// Chunks of any type but the file table's are skipped whole: entry data goes
// in the data chunk's type, and a few other types hold whatever.
bytes one_data_chunk(const std::string& content) {
    return chunk(CHUNK_TYPE_DATA, text(content));
}

// A file table chunk cut, or grown, to `length` bytes of payload, its length
// field saying so.
bytes with_payload_length(bytes table, size_t length) {
    // The resize cuts the payload or pads it with zeros, and the length field is made to match.
    table.resize(CHUNK_HEADER_SIZE + length);
    set_chunk_length(table, 0, static_cast<uint32_t>(length));
    return table;
}

void add_well_formed(std::vector<archive_shape>& shapes) {
    // A file table chunk nested inside other chunk types: an entry would come out of it only if
    // those chunks were read instead of skipped.
    const bytes entry_like = file_table({{0x11, 0, 3, 3, "ghost"}});
    const bytes stream = compressible_stream();
    const uint32_t stream_length = static_cast<uint32_t>(stream.size());
    const uint32_t compressible_length = static_cast<uint32_t>(COMPRESSIBLE.size());
    shapes.push_back(
        {"one_stored", cat({one_data_chunk("hello"), file_table({{1, DATA, 5, 5, "f"}})})});
    shapes.push_back({"only_other_chunks", cat({chunk(7, entry_like), chunk(0, {})})});
    shapes.push_back(
        {"other_chunks_skipped_whatever_they_hold",
         cat({one_data_chunk("onetwo"), chunk(3, entry_like),
              file_table({{0x101, DATA, 3, 3, "one"}}), chunk(0xFFFFFFFF, entry_like),
              file_table({{0x202, DATA + 3, 3, 3, "two"}}), chunk(9, text("trailing"))})});
    // Both crcs have a low byte of 0.
    shapes.push_back(
        {"crc_zero_and_low_byte_key",
         cat({one_data_chunk("xy"),
              file_table({{0, DATA, 1, 1, "zero"}, {0xABCDEF00, DATA + 1, 1, 1, "same"}})})});
    shapes.push_back(
        {"longest_name", cat({one_data_chunk("L"), file_table({{7, DATA, 1, 1, LONGEST_NAME}})})});
    // A name_length of 4 for "abcd" stores the four characters and no terminator.
    shapes.push_back({"name_without_terminator_loses_last_char",
                      cat({one_data_chunk("T"), file_table({{7, DATA, 1, 1, "abcd", 4}})})});
    shapes.push_back(
        {"early_zero_ends_the_name",
         cat({one_data_chunk("Z"), file_table({{7, DATA, 1, 1, std::string("ab\0cd", 5)}})})});
    // packed_length equals unpacked_length, so the entry is stored even though its bytes form a
    // valid stream.
    shapes.push_back({"stored_entry_that_reads_as_a_stream",
                      cat({chunk(CHUNK_TYPE_DATA, stream),
                           file_table({{9, DATA, stream_length, stream_length, "raw"}})})});
    shapes.push_back(
        {"compressed_entry",
         cat({chunk(CHUNK_TYPE_DATA, stream),
              file_table({{0xC0FFEE, DATA, compressible_length, stream_length, "c.txt"}})})});
    // No data chunk at all: a zero length needs no bytes.
    shapes.push_back({"empty_entry", file_table({{5, 0, 0, 0, "empty"}})});
    shapes.push_back({"data_offset_zero_reads_the_first_chunk_header",
                      cat({chunk(CHUNK_TYPE_DATA, {}),
                           file_table({{5, 0, CHUNK_HEADER_SIZE, CHUNK_HEADER_SIZE, "head"}})})});
    {
        // The table first, its entry's data in the chunk after it.
        const bytes table = file_table({{1, 0, 3, 3, "end"}});
        const uint32_t data_at = static_cast<uint32_t>(table.size()) + CHUNK_HEADER_SIZE;
        shapes.push_back({"data_ending_at_the_archive_end",
                          cat({file_table({{1, data_at, 3, 3, "end"}}), one_data_chunk("xyz")})});
    }
    shapes.push_back({"crc_not_checked",
                      cat({one_data_chunk("data"), file_table({{0xDEADBEEF, DATA, 4, 4, "f"}})})});
    shapes.push_back(
        {"nested_directories_made_then_reused",
         cat({one_data_chunk("cd"),
              file_table({{1, DATA, 1, 1, "a\\b\\c.txt"}, {2, DATA + 1, 1, 1, "a\\b\\d.txt"}})})});
    // Both files exist before the run, with longer content.
    shapes.push_back(
        {"existing_file_replaced",
         cat({one_data_chunk("new"), file_table({{1, DATA, 3, 3, "d\\f"}, {2, 0, 0, 0, "e"}})})});
}

void add_entries_passed_over(std::vector<archive_shape>& shapes) {
    // Each refused name is followed by an "after" entry on the same data byte, which shows the
    // walk goes on past it.
    for (const refused_name& r : REFUSED_NAMES)
        shapes.push_back({"refused_name_" + r.id,
                          cat({one_data_chunk("x"),
                               file_table({{1, DATA, 1, 1, r.name}, {2, DATA, 1, 1, "after"}})})});
    shapes.push_back(
        {"unsafe_names", cat({one_data_chunk("x"), file_table({{1, DATA, 1, 1, "..\\up"},
                                                               {1, DATA, 1, 1, "\\root"},
                                                               {1, DATA, 1, 1, "C:x"},
                                                               {1, DATA, 1, 1, "a/../../b"},
                                                               {1, DATA, 1, 1, "ok\\.."}})})});
    // A name_length of 0 stores no bytes at all, not even a terminator.
    shapes.push_back({"name_length_zero", file_table({{1, 0, 0, 0, "", 0}})});
    shapes.push_back({"name_ending_with_backslash_makes_directories_only",
                      file_table({{1, 0, 0, 0, "p\\q\\"}})});
    shapes.push_back(
        {"empty_file_three_directories_deep", file_table({{1, 0, 0, 0, "a\\b\\c\\d.txt"}})});
    shapes.push_back({"prefix_is_a_file",
                      cat({one_data_chunk("f"), file_table({{1, DATA, 1, 1, "a\\b"},
                                                            {1, 0, 0, 0, "a\\b\\c\\d.txt"}})})});
    shapes.push_back({"data_past_the_archive",
                      cat({one_data_chunk("abc"),
                           file_table({{1, 0x1000, 4, 4, "over"}, {2, DATA, 3, 3, "ok"}})})});
    shapes.push_back(
        {"offset_plus_length_wraps",
         cat({one_data_chunk("abc"), file_table({{1, 0xFFFFFFF0u, 0x20, 0x20, "w"}})})});
    shapes.push_back(
        {"packed_length_zero_gives_an_empty_file", file_table({{1, 0, 5, 0, "short"}})});
    {
        const bytes stream = compressible_stream();
        const uint32_t n = static_cast<uint32_t>(stream.size());
        shapes.push_back(
            {"short_stream_written_at_its_decoded_size",
             cat({chunk(CHUNK_TYPE_DATA, stream), file_table({{1, DATA, 30, n, "s"}})})});
    }
    {
        const bytes stream = good_then_damaged_stream();
        const uint32_t n = static_cast<uint32_t>(stream.size());
        shapes.push_back({"damaged_stream_keeps_the_good_blocks",
                          cat({chunk(CHUNK_TYPE_DATA, stream),
                               file_table({{1, DATA, 6, n, "d"}, {2, 0, 0, 0, "e"}})})});
    }
    // A first block that declares more than the entry, every flag of its
    // control word set, and a match header with offset 0.
    shapes.push_back(
        {"damaged_first_block",
         cat({chunk(CHUNK_TYPE_DATA, {0x01, 12, 30, 0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0, 0, 0, 0}),
              file_table({{1, DATA, 6, 12, "d"}, {2, 0, 0, 0, "e"}})})});
    {
        // A block whose stored size of 0 would hold it in place for ever.
        const bytes stream = {0x00, 0, 5, 1, 2, 3, 4, 5};
        const uint32_t n = static_cast<uint32_t>(stream.size());
        shapes.push_back({"stored_size_zero", cat({chunk(CHUNK_TYPE_DATA, stream),
                                                   file_table({{1, DATA, 5, n, "trap"}})})});
    }
    {
        const bytes stream = declared_4gib_stream();
        const uint32_t n = static_cast<uint32_t>(stream.size());
        // The entry's unpacked_length is 0xFFFFFFFF, just under 4 GiB, while its block is given a
        // size of 3 + 258 = 261.
        shapes.push_back(
            {DECLARED_4GIB_SHAPE, cat({chunk(CHUNK_TYPE_DATA, stream),
                                       file_table({{1, DATA, 0xFFFFFFFFu, n, "bomb"}})})});
    }
}

void add_structure_damage(std::vector<archive_shape>& shapes) {
    // Every tail comes after this well-formed prefix, so one good entry comes before each kind of
    // damage.
    const bytes good = good_start();
    // The header of a file table chunk, cut inside its length field.
    bytes header_cut = chunk(CHUNK_TYPE_FILE_TABLE, text("abcd"));
    // Keeps one byte of the length field.
    header_cut.resize(CHUNK_LENGTH_OFFSET + 1);
    // Claims 9 bytes of payload and holds 4.
    bytes past_end = one_data_chunk("abcd");
    set_chunk_length(past_end, 0, 9);
    const bytes table_cut = file_table({{2, 0, 0, 0, "cut"}});
    const bytes table_name_cut = file_table({{2, 0, 0, 0, "name"}});
    // A file table chunk's header one byte short.
    bytes header_one_short = chunk(CHUNK_TYPE_FILE_TABLE, text("abcd"));
    header_one_short.resize(CHUNK_HEADER_SIZE - 1);
    // An entry, then 5 stray bytes that cannot hold another one.
    const bytes with_leftover = cat({file_table({{2, 0, 0, 0, "n"}}), {1, 2, 3, 4, 5}});
    // Where the damage leaves bytes after it, a well-formed table follows that
    // the walk must not reach: it stops at the damage.
    const bytes later = file_table({{3, 0, 0, 0, "later"}});
    const std::pair<std::string, bytes> tails[] = {
        {"chunk_header_cut_short", header_cut},
        {"chunk_header_one_byte_short", header_one_short},
        {"chunk_past_archive_end", past_end},
        {"empty_file_table", cat({chunk(CHUNK_TYPE_FILE_TABLE, {}), later})},
        // The chunk ends where the entry's packed_length field would start.
        {"entry_header_past_chunk",
         cat({with_payload_length(table_cut, ENTRY_PACKED_LENGTH_OFFSET), later})},
        {"name_past_chunk",
         cat({with_payload_length(table_name_cut, table_name_cut.size() - CHUNK_HEADER_SIZE - 2),
              later})},
        // 136 characters and the terminator: one byte more than a name holds,
        // with an entry after it in the same table.
        {"name_length_137",
         cat({file_table({{2, 0, 0, 0, std::string(NAME_BUFFER_SIZE, 'x')}, {3, 0, 0, 0, "after"}}),
              later})},
        {"leftover_bytes_in_table",
         cat({with_payload_length(with_leftover, with_leftover.size() - CHUNK_HEADER_SIZE),
              later})},
    };
    // Each shape is good followed by one tail, named after that tail.
    for (const auto& [name, tail] : tails) shapes.push_back({name, cat({good, tail})});
}

} // namespace

// 22 bytes: "abc" six times, then "WXYZ".
const std::string COMPRESSIBLE = "abcabcabcabcabcabcWXYZ";

bytes compressible_stream() {
    std::vector<payload_item> items = literals({'a', 'b', 'c'});
    items.push_back(match(3, 3, 15));
    for (uint8_t c : {'W', 'X', 'Y', 'Z'}) items.push_back(lit(c));
    // The block is given COMPRESSIBLE's size as its decoded length.
    return short_block(BLOCK_FLAG_COMPRESSED, encode_payload(items),
                       static_cast<uint32_t>(COMPRESSIBLE.size()));
}

bytes good_then_damaged_stream() {
    return {0x00, 6, 3, 'k', 'e', 'y', 0x01, 8, 3, 0x01, 0, 0, 0x80, 1 << 2};
}

bytes declared_4gib_stream() {
    // The block is given 3 + 258 = 261 as its decoded length.
    return compressed_block({lit('x'), lit('y'), lit('z'), match(5, 3, 258)}, 3 + 258);
}

// Each name here becomes a shape called refused_name_ followed by its id. The list mixes backslash
// and slash climbs, absolute paths, drive letters and the empty name.
const std::vector<refused_name> REFUSED_NAMES = {
    {"dot_dot", ".."},
    {"dot_dot_then_file", "..\\x"},
    {"climbs_back_past_the_start", "a\\..\\..\\x"},
    {"slash_separated_climb", "a/../x"},
    {"slash_separated_dot_dot_first", "../x"},
    {"ends_in_dot_dot", "a\\.."},
    {"starts_with_backslash", "\\x"},
    {"starts_with_slash", "/x"},
    {"backslash_alone", "\\"},
    {"drive_letter", "C:x"},
    {"drive_letter_with_path", "z:\\x"},
    {"empty", ""},
};

bytes good_start() {
    return cat({one_data_chunk("g"), file_table({{1, DATA, 1, 1, "good"}})});
}

// The shapes come in a fixed order: well-formed ones first, then entries that are passed over,
// then structure damage. Every call builds them afresh.
std::vector<archive_shape> archive_shapes() {
    std::vector<archive_shape> shapes;
    add_well_formed(shapes);
    add_entries_passed_over(shapes);
    add_structure_damage(shapes);
    return shapes;
}

const bytes* find_archive_shape(const std::string& name) {
    // Built once, on the first call. The pointers returned point into this static vector and stay
    // valid for the rest of the run.
    static const std::vector<archive_shape> shapes = archive_shapes();
    for (const archive_shape& s : shapes)
        if (s.name == name) return &s.archive;
    return nullptr;
}
