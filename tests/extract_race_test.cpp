// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/archive_format.h"
#include "extract/disk/write_output_file.h"
#include "extract/extract_archive.h"
#include "host/host.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/listing_line.h"
#include "tests/support/run_program.h"

// The tree and the archive changing under a run, at a chosen point between
// two entries: the test's sink makes the change, then hands the entry to the
// disk writer.

namespace fs = std::filesystem;

namespace {

constexpr uint32_t DATA = CHUNK_HEADER_SIZE; // the first chunk's payload

// Stored entries named `names`, each holding "new!".
bytes entries_named(const std::vector<std::string>& names) {
    std::vector<entry_fields> entries;
    for (const std::string& name : names) entries.push_back({1, DATA, 4, 4, name});
    return cat({chunk(CHUNK_TYPE_DATA, text("new!")), file_table(entries)});
}

// The run's current directory, for the writer, which writes below it.
struct working_in {
    fs::path before = fs::current_path();
    explicit working_in(const fs::path& dir) { fs::current_path(dir); }
    ~working_in() { fs::current_path(before); }
};

struct change_between {
    output_sink disk;
    size_t before_entry; // the change comes before this entry's write
    std::function<void()> change;
    size_t seen = 0;
};

sink_result change_then_write(void* context, const char* name, const content_source& content,
                              char* reason, size_t reason_size) {
    change_between& c = *static_cast<change_between*>(context);
    if (c.seen++ == c.before_entry) c.change();
    return c.disk.write(c.disk.context, name, content, reason, reason_size);
}

struct tree {
    scratch_dir s;
    fs::path out = s.root / "out";
    fs::path other = s.root / "other"; // a directory the run must not write in
    tree() {
        fs::create_directory(out);
        fs::create_directory(other);
    }
};

// The run made `d`; someone puts another directory, or a link to one, at its
// name before the next entry for it. That entry, and a later one coming back
// to `d` after another directory, are refused; the rest are written.
TEST(ExtractRace, ADirectoryTheRunMadeIsNotTakenOnceReplaced) {
    struct replacement {
        const char* what;
        void (*put)(const fs::path& d, const fs::path& other);
    };
    const replacement cases[] = {
        {"a link to another directory",
         [](const fs::path& d, const fs::path& other) {
             fs::rename(d, d.parent_path() / "moved");
             fs::create_directory_symlink(other, d);
         }},
        {"another directory",
         [](const fs::path& d, const fs::path& other) {
             fs::rename(d, d.parent_path() / "moved");
             fs::rename(other, d);
         }},
    };
    for (const replacement& c : cases) {
        SCOPED_TRACE(c.what);
        tree t;
        const bytes archive = entries_named({"d\\f0", "d\\f1", "e\\g", "d\\f2"});
        disk_writer writer;
        change_between sink{disk_sink(&writer), 1, [&] { c.put(t.out / "d", t.other); }};
        extract_status status;
        {
            working_in run(t.out);
            testing::internal::CaptureStdout();
            status = extract_archive(archive.data(), static_cast<uint32_t>(archive.size()),
                                     output_sink{change_then_write, nullptr, &sink});
            std::fflush(stdout);
            testing::internal::GetCapturedStdout();
        }
        end_disk_writer(&writer);
        EXPECT_EQ(status, EXTRACT_INCOMPLETE);
        // Nothing reached the other directory, wherever it now stands.
        const fs::path other_now = fs::exists(t.other) ? t.other : t.out / "d";
        EXPECT_TRUE(fs::is_empty(other_now));
        EXPECT_EQ(tree_of(t.out / "moved"), (std::map<std::string, std::string>{{"f0", "new!"}}));
        EXPECT_EQ(read_file(t.out / "e" / "g"), "new!");
    }
}

// A link to a directory that stood on the way before the run is followed,
// as a path through it would be, and so are directories made through it.
TEST(ExtractRace, ALinkThatStoodBeforeTheRunIsFollowed) {
    tree t;
    fs::create_directory_symlink(t.other, t.out / "l");
    const bytes archive = entries_named({"l\\f", "l\\sub\\g", "l\\h"});
    extract_status status;
    {
        working_in run(t.out);
        testing::internal::CaptureStdout();
        status = extract_archive(archive.data(), static_cast<uint32_t>(archive.size()));
        testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(status, EXTRACT_COMPLETE);
    EXPECT_EQ(tree_of(t.other),
              (std::map<std::string, std::string>{
                  {"f", "new!"}, {"h", "new!"}, {"sub", "<dir>"}, {"sub/g", "new!"}}));
}

// The archive's file cut short while the walk reads it, mapped: the walk
// stops where the bytes went missing, as at damage, with the lines listed so
// far kept.
TEST(ExtractRace, AnArchiveThatShrinksUnderTheWalkStopsIt) {
    tree t;
    // Data of several pages ahead of the file table, so that the table lies
    // in pages the cut removes while the first entry's data stays.
    const std::string content(3 * 4096, 'x');
    const bytes archive = cat({chunk(CHUNK_TYPE_DATA, text(content)),
                               file_table({{1, DATA, 4, 4, "first"}, {2, DATA, 4, 4, "second"}})});
    const fs::path path = t.s.root / "a.unchunk";
    write_file(path, std::string(archive.begin(), archive.end()));
    mapped_file mapped;
    ASSERT_EQ(map_file(path.c_str(), ARCHIVE_SIZE_LIMIT, map_paging::populate, &mapped),
              map_result::mapped);
    struct cut_after_first {
        output_sink disk;
        fs::path archive;
    };
    disk_writer writer;
    cut_after_first cut{disk_sink(&writer), path};
    const auto write_then_cut = [](void* context, const char* name, const content_source& content,
                                   char* reason, size_t reason_size) {
        auto& c = *static_cast<cut_after_first*>(context);
        const sink_result written =
            c.disk.write(c.disk.context, name, content, reason, reason_size);
        fs::resize_file(c.archive, 4096);
        return written;
    };
    extract_status status;
    std::string listing;
    {
        working_in run(t.out);
        testing::internal::CaptureStdout();
        status = extract_mapped_archive(mapped.view, output_sink{write_then_cut, nullptr, &cut},
                                        extract_options{});
        std::fflush(stdout);
        listing = testing::internal::GetCapturedStdout();
    }
    end_disk_writer(&writer);
    unmap_file(&mapped);
    EXPECT_EQ(status, EXTRACT_DAMAGED);
    EXPECT_EQ(listing, listing_line(1, 4, 4, "first"));
    EXPECT_EQ(tree_of(t.out), (std::map<std::string, std::string>{{"first", "xxxx"}}));
}

} // namespace
