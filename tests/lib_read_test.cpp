// SPDX-License-Identifier: MIT
// libunchunk's reading and extracting against the programs: every archive
// shape and packer-made archives read through the API give the entries and
// verdicts unchunk -t gives, and extracted give the tree unchunk gives.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/archive_reader.h"
#include "host/host.h"
#include "lib/api_reader.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/archive_shapes.h"
#include "tests/support/run_program.h"
#include "unchunk.h"

namespace fs = std::filesystem;

namespace {

using tree = std::map<std::string, std::string>;

// The archives every test runs over: each shape, and the packer's own.
struct named_archive {
    std::string name;
    std::string bytes;
};

std::string pseudo_random(size_t n, uint32_t seed) {
    std::string s(n, '\0');
    for (char& c : s) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 16);
    }
    return s;
}

// A tree of nested, empty, repeated, incompressible and many-block files,
// packed compressed and stored.
std::vector<named_archive> packed_archives() {
    scratch_dir s;
    const fs::path in = s.root / "in";
    fs::create_directories(in / "d" / "e");
    write_file(in / "a.txt", "hello");
    write_file(in / "empty", "");
    write_file(in / "d" / "big", std::string(100000, 'q') + pseudo_random(50000, 1));
    write_file(in / "d" / "e" / "same", "hello");
    write_file(in / "noise", pseudo_random(70000, 7));
    std::vector<named_archive> archives;
    for (const auto& [name, options] :
         std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"packed", {"--block-size", "4096"}}, {"packed_stored", {"--store"}}}) {
        std::vector<std::string> args = options;
        args.push_back(name);
        args.push_back("in");
        const program_run run = run_program("unchunk-pack", args, s.root);
        EXPECT_EQ(run.status, 0) << run.err;
        archives.push_back({name, read_file(s.root / name)});
    }
    return archives;
}

std::vector<named_archive> all_archives() {
    std::vector<named_archive> archives;
    for (const archive_shape& shape : archive_shapes())
        archives.push_back({shape.name, std::string(shape.archive.begin(), shape.archive.end())});
    for (named_archive& packed : packed_archives()) archives.push_back(std::move(packed));
    return archives;
}

const char* verdict_word(int status) {
    switch (status) {
    case UNCHUNK_OK:
        return "ok";
    case UNCHUNK_E_DATA_OUTSIDE:
        return "outside";
    case UNCHUNK_E_DAMAGED_STREAM:
        return "damaged";
    case UNCHUNK_E_SHORT_STREAM:
        return "short";
    case UNCHUNK_E_CHECKSUM:
        return "checksum_mismatch";
    default:
        return "unexpected status";
    }
}

int damage_code(archive_damage damage) {
    switch (damage) {
    case archive_damage::chunk_header_cut:
        return UNCHUNK_E_CHUNK_HEADER_CUT;
    case archive_damage::chunk_past_end:
        return UNCHUNK_E_CHUNK_PAST_END;
    case archive_damage::empty_file_table:
        return UNCHUNK_E_EMPTY_FILE_TABLE;
    case archive_damage::entry_header_cut:
        return UNCHUNK_E_ENTRY_HEADER_CUT;
    case archive_damage::name_too_long:
        return UNCHUNK_E_NAME_TOO_LONG;
    case archive_damage::name_past_chunk:
        return UNCHUNK_E_NAME_PAST_CHUNK;
    case archive_damage::none:
        break;
    }
    return UNCHUNK_END;
}

// How the reading of `archive` ends, as archive_reader tells it.
int reader_end(const std::string& archive) {
    archive_reader reader = start_reading(reinterpret_cast<const uint8_t*>(archive.data()),
                                          static_cast<uint32_t>(archive.size()));
    archive_entry entry;
    reader_step step;
    while ((step = next_file_entry(&reader, &entry)) == reader_step::entry) {
    }
    return damage_code(reader.damage);
}

std::string hex_of(const unsigned char* bytes, size_t length) {
    static const char DIGITS[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < length; ++i) {
        hex += DIGITS[bytes[i] >> 4];
        hex += DIGITS[bytes[i] & 0xF];
    }
    return hex;
}

bool is_utf8(const unsigned char* bytes, size_t length) {
    return is_utf8_text(reinterpret_cast<const char*>(bytes), length);
}

int collect(void* context, const void* bytes, size_t count) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(bytes), count);
    return 0;
}

// A reader on `path`, closed at scope end.
struct open_reader {
    unchunk_reader* reader = nullptr;
    explicit open_reader(const fs::path& path) {
        EXPECT_EQ(unchunk_open_path(path.c_str(), &reader), UNCHUNK_OK)
            << unchunk_host_error(nullptr);
    }
    ~open_reader() { unchunk_close(reader); }
};

// A directory held open, as a caller of the API hands it over.
struct held_dir {
    int fd;
    explicit held_dir(const fs::path& path) : fd(open(path.c_str(), O_RDONLY | O_DIRECTORY)) {
        EXPECT_GE(fd, 0);
    }
    ~held_dir() { close(fd); }
};

TEST(LibRead, EntriesContentAndVerdictsAreUnchunkTestsOwn) {
    for (const named_archive& a : all_archives()) {
        SCOPED_TRACE(a.name);
        scratch_dir s;
        write_file(s.root / "archive", a.bytes);
        const program_run tested = run_program("unchunk", {"-t", "--json", "archive"}, s.root);
        std::vector<nlohmann::json> records;
        size_t from = 0;
        for (size_t end; (end = tested.out.find('\n', from)) != std::string::npos; from = end + 1)
            records.push_back(nlohmann::json::parse(tested.out.substr(from, end - from)));

        open_reader r(s.root / "archive");
        ASSERT_NE(r.reader, nullptr);
        const unchunk_entry* e = nullptr;
        int step;
        size_t index = 0;
        while ((step = unchunk_next_entry(r.reader, &e)) == UNCHUNK_OK) {
            ASSERT_LT(index, records.size());
            const nlohmann::json& record = records[index++];
            EXPECT_EQ(e->index, record["index"]);
            EXPECT_EQ(hex_of(e->stored_name, e->stored_name_length), record["name_hex"]);
            EXPECT_EQ(e->crc, record["crc"]);
            EXPECT_EQ(e->size, record["size"]);
            EXPECT_EQ(e->packed_size, record["packed_size"]);
            EXPECT_EQ(e->data_offset, record["offset"]);
            EXPECT_EQ(e->method == UNCHUNK_METHOD_STORED ? "stored" : "compressed",
                      record["method"]);
            // Without an encoding a name is its bytes, when they are text.
            if (is_utf8(e->stored_name, e->stored_name_length)) {
                ASSERT_NE(e->name, nullptr);
                EXPECT_EQ(std::string(e->name),
                          std::string(reinterpret_cast<const char*>(e->stored_name),
                                      e->stored_name_length));
                EXPECT_EQ(e->name_status, UNCHUNK_OK);
            } else {
                EXPECT_EQ(e->name, nullptr);
                EXPECT_EQ(e->name_status, UNCHUNK_E_NAME_UNDECODABLE);
            }

            // Asked with no room first, told the room it takes.
            size_t size = 0;
            int read = unchunk_read_entry(r.reader, e, nullptr, 0, &size, UNCHUNK_CHECK_CRC);
            std::string whole;
            if (read == UNCHUNK_E_BUFFER) {
                whole.resize(size);
                read = unchunk_read_entry(r.reader, e, whole.data(), whole.size(), &size,
                                          UNCHUNK_CHECK_CRC);
                EXPECT_EQ(size, whole.size());
            }
            EXPECT_EQ(std::string(verdict_word(read)), record["result"]);
            std::string streamed;
            EXPECT_EQ(unchunk_stream_entry(r.reader, e, collect, &streamed, UNCHUNK_CHECK_CRC),
                      read);
            EXPECT_EQ(streamed, whole);

            // One byte short: told what it takes, and nothing written.
            if (size > 0) {
                std::string short_buffer(size - 1, '\x5A');
                size_t needed = 0;
                EXPECT_EQ(
                    unchunk_read_entry(r.reader, e, short_buffer.data(), size - 1, &needed, 0),
                    UNCHUNK_E_BUFFER);
                EXPECT_EQ(needed, size);
                EXPECT_EQ(short_buffer, std::string(size - 1, '\x5A'));
            }
        }
        EXPECT_EQ(index, records.size());
        EXPECT_EQ(step, reader_end(a.bytes));
        EXPECT_EQ(tested.status == 2, step != UNCHUNK_END);
        // The damage is said again by every later call.
        EXPECT_EQ(unchunk_next_entry(r.reader, &e), step);
    }
}

// What the one-argument form writes of each archive, extract_all writes
// under a directory it is handed, the process's own left where it is; and
// nothing lands beside that directory.
TEST(LibRead, ExtractAllWritesTheTreeUnchunkWrites) {
    for (const named_archive& a : all_archives()) {
        SCOPED_TRACE(a.name);
        scratch_dir s;
        write_file(s.root / "archive", a.bytes);
        fs::create_directories(s.root / "by_unchunk");
        fs::create_directories(s.root / "fence" / "1" / "out");
        const program_run run = run_program("unchunk", {"../archive"}, s.root / "by_unchunk");

        const fs::path before = fs::current_path();
        open_reader r(s.root / "archive");
        held_dir out(s.root / "fence" / "1" / "out");
        std::vector<int> statuses;
        const int status = unchunk_extract_all(
            r.reader, out.fd, UNCHUNK_KEEP_PARTIAL,
            [](void* context, const unchunk_entry*, int entry_status) {
                static_cast<std::vector<int>*>(context)->push_back(entry_status);
                return 0;
            },
            &statuses);
        EXPECT_EQ(fs::current_path(), before);
        EXPECT_EQ(tree_of(s.root / "fence" / "1" / "out"), tree_of(s.root / "by_unchunk"));
        EXPECT_EQ(tree_of(s.root / "fence").size(),
                  tree_of(s.root / "fence" / "1" / "out").size() + 2);
        // unchunk's status follows from the API's.
        const bool any_failed = status != UNCHUNK_OK;
        EXPECT_EQ(run.status != 0, any_failed);
        if (a.name.rfind("refused_name_", 0) == 0) {
            ASSERT_EQ(statuses.size(), 2u);
            EXPECT_EQ(statuses[0], UNCHUNK_E_NAME_REFUSED);
            EXPECT_EQ(statuses[1], UNCHUNK_OK);
            EXPECT_EQ(status, UNCHUNK_E_NAME_REFUSED);
        }
    }
}

// One entry at a time under each flag: a file standing at the name is
// replaced or kept; a damaged stream's good blocks are written only when
// asked for, and otherwise what stood there stays.
TEST(LibRead, ExtractEntryKeepsAndReplacesAsAsked) {
    struct extract_case {
        std::string shape;
        int flags;
        int status;
        std::string left; // in the file "d" or "f", which held "old"
    };
    const std::vector<extract_case> cases = {
        {"one_stored", 0, UNCHUNK_OK, "hello"},
        {"one_stored", UNCHUNK_KEEP_EXISTING, UNCHUNK_E_EXISTS, "old"},
        {"damaged_stream_keeps_the_good_blocks", 0, UNCHUNK_E_DAMAGED_STREAM, "old"},
        {"damaged_stream_keeps_the_good_blocks", UNCHUNK_KEEP_PARTIAL, UNCHUNK_E_DAMAGED_STREAM,
         "key"},
    };
    for (const extract_case& c : cases) {
        SCOPED_TRACE(c.shape + " flags " + std::to_string(c.flags));
        scratch_dir s;
        const bytes& archive = *find_archive_shape(c.shape);
        write_file(s.root / "archive", std::string(archive.begin(), archive.end()));
        fs::create_directories(s.root / "out");
        open_reader r(s.root / "archive");
        const unchunk_entry* e = nullptr;
        ASSERT_EQ(unchunk_next_entry(r.reader, &e), UNCHUNK_OK);
        const std::string name(reinterpret_cast<const char*>(e->stored_name),
                               e->stored_name_length);
        write_file(s.root / "out" / name, "old");
        held_dir out(s.root / "out");
        EXPECT_EQ(unchunk_extract_entry(r.reader, e, out.fd, c.flags), c.status);
        EXPECT_EQ(tree_of(s.root / "out"), (tree{{name, c.left}}));
    }
}

// A full disk, met by the first entry's write: that entry is told of it and
// leaves nothing; the run goes on, as unchunk's does, and says the first.
TEST(LibRead, AFullDiskLeavesNothingCut) {
    scratch_dir s;
    const bytes& archive = *find_archive_shape("other_chunks_skipped_whatever_they_hold");
    write_file(s.root / "archive", std::string(archive.begin(), archive.end()));
    fs::create_directories(s.root / "out");
    open_reader r(s.root / "archive");
    r.reader->writer.write_bytes = [](host_file, const uint8_t*, size_t) {
        errno = ENOSPC;
        return false;
    };
    held_dir out(s.root / "out");
    std::vector<int> statuses;
    EXPECT_EQ(unchunk_extract_all(
                  r.reader, out.fd, 0,
                  [](void* context, const unchunk_entry*, int status) {
                      static_cast<std::vector<int>*>(context)->push_back(status);
                      return 0;
                  },
                  &statuses),
              UNCHUNK_E_NO_SPACE);
    EXPECT_EQ(statuses, (std::vector<int>{UNCHUNK_E_NO_SPACE, UNCHUNK_E_NO_SPACE}));
    EXPECT_TRUE(tree_of(s.root / "out").empty());
}

TEST(LibRead, OpeningRefusesWhatCannotBeAnArchive) {
    scratch_dir s;
    write_file(s.root / "empty", "");
    unchunk_reader* reader = nullptr;
    EXPECT_EQ(unchunk_open_path((s.root / "empty").c_str(), &reader), UNCHUNK_E_NOT_ARCHIVE);
    EXPECT_STREQ(unchunk_host_error(nullptr), "Empty file");
    EXPECT_EQ(unchunk_open_path(s.root.c_str(), &reader), UNCHUNK_E_NOT_ARCHIVE);
    EXPECT_STREQ(unchunk_host_error(nullptr), "Is a directory");
    EXPECT_EQ(unchunk_open_path((s.root / "missing").c_str(), &reader), UNCHUNK_E_HOST);
    EXPECT_STRNE(unchunk_host_error(nullptr), "");
    EXPECT_EQ(reader, nullptr);
    EXPECT_EQ(unchunk_open_memory("", 0, &reader), UNCHUNK_E_NOT_ARCHIVE);
    EXPECT_EQ(unchunk_open_memory(nullptr, 1, &reader), UNCHUNK_E_ARGUMENT);
}

// A name in a code page: no text without its encoding, which decodes it as
// unchunk -e does; an encoding of no such name is refused.
TEST(LibRead, NamesAreDecodedWithTheEncodingChosen) {
    const bytes archive =
        cat({chunk(CHUNK_TYPE_DATA, text("x")),
             file_table({{1, FIRST_CHUNK_DATA, 1, 1, "\x83\x65\x83\x58\x83\x67"}})});
    unchunk_reader* reader = nullptr;
    ASSERT_EQ(unchunk_open_memory(archive.data(), archive.size(), &reader), UNCHUNK_OK);
    EXPECT_EQ(unchunk_set_name_encoding(reader, "no-such-encoding"), UNCHUNK_E_ENCODING);
    const unchunk_entry* e = nullptr;
    ASSERT_EQ(unchunk_next_entry(reader, &e), UNCHUNK_OK);
    EXPECT_EQ(e->name, nullptr);
    EXPECT_EQ(e->name_status, UNCHUNK_E_NAME_UNDECODABLE);
    ASSERT_EQ(unchunk_set_name_encoding(reader, "cp932"), UNCHUNK_OK);
    ASSERT_NE(e->name, nullptr);
    EXPECT_STREQ(e->name, "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88"); // テスト
    EXPECT_EQ(e->name_status, UNCHUNK_OK);
    unchunk_close(reader);
}

// The archive's file cut short under the reader: the call that meets the
// missing bytes says so, every later one too, and no file is left cut.
TEST(LibRead, AShrinkingArchiveStopsTheReading) {
    scratch_dir s;
    fs::create_directories(s.root / "in");
    for (const char* name : {"a", "b", "c"})
        write_file(s.root / "in" / name, pseudo_random(40000, name[0]));
    ASSERT_EQ(run_program("unchunk-pack", {"--store", "archive", "in"}, s.root).status, 0);
    const fs::path archive = s.root / "archive";
    fs::create_directories(s.root / "out");

    {
        // Between calls: the last entry's data is gone when it is read.
        open_reader r(archive);
        const unchunk_entry* e = nullptr;
        for (int i = 0; i < 3; ++i) ASSERT_EQ(unchunk_next_entry(r.reader, &e), UNCHUNK_OK);
        fs::resize_file(archive, 1);
        std::string content(40000, '\0');
        size_t size = 0;
        EXPECT_EQ(unchunk_read_entry(r.reader, e, content.data(), content.size(), &size, 0),
                  UNCHUNK_E_SHRANK);
        EXPECT_EQ(unchunk_next_entry(r.reader, &e), UNCHUNK_E_SHRANK);
    }
    ASSERT_EQ(run_program("unchunk-pack", {"--store", "archive", "in"}, s.root).status, 0);
    {
        // From the caller's callback, in the middle of extract_all.
        open_reader r(archive);
        held_dir out(s.root / "out");
        struct shrink {
            fs::path archive;
            int told = 0;
        } context{archive};
        EXPECT_EQ(unchunk_extract_all(
                      r.reader, out.fd, 0,
                      [](void* p, const unchunk_entry*, int) {
                          shrink& c = *static_cast<shrink*>(p);
                          if (++c.told == 1) fs::resize_file(c.archive, 1);
                          return 0;
                      },
                      &context),
                  UNCHUNK_E_SHRANK);
        EXPECT_EQ(context.told, 1);
        const unchunk_entry* e = nullptr;
        EXPECT_EQ(unchunk_next_entry(r.reader, &e), UNCHUNK_E_SHRANK);
        EXPECT_EQ(tree_of(s.root / "out"), (tree{{"a", read_file(s.root / "in" / "a")}}));
    }
}

} // namespace
