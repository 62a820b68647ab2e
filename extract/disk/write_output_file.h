// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

#include "extract/disk/entry_directory.h"
#include "extract/disk/written_names.h"
#include "extract/output_sink.h"
#include "host/host.h"

// The disk writer: puts each entry's content in a file at its name, a
// backslash-separated path relative to the current directory, making the
// missing directories on the way from the shallowest down; or relative to
// the root its caller gives its directories (set_entry_root). Its state belongs
// to its caller, one per run; the directories it made and holds, and the
// names it wrote, last from one entry to the next.
//
// Nothing cut is left under an entry's name. A name where nothing stands is
// created directly, and removed again if its content cannot be written in
// full (no space, a quota, an I/O error, a file too large) or a signal ends
// the run meanwhile (see remove_on_interrupt). A file that stands at the name
// keeps its content until the new content is whole: that is written under a
// temporary name beside it, which is renamed over it, or removed.
struct disk_writer {
    // The archive being read (when not null): an entry whose name leads to it
    // is passed over, and the archive stays as it is.
    const file_identity* archive = nullptr;
    // A file that stands at the name is kept, and the entry passed over (-k).
    bool keep_old = false;
    // Tell when an entry replaces a file an earlier entry of the run wrote.
    bool note_replaced = false;
    // Put why an entry was passed over in words, which costs a few queries
    // after a failure, of the name as it stands in the current directory:
    // only for a writer whose root is that directory.
    bool explain = false;
    // Where the bytes go: write_all, or a test's stand-in that fails on cue.
    bool (*write_bytes)(host_file file, const uint8_t* bytes, size_t count) = write_all;
    entry_directories directories;
    written_names written;
    // The file being written, until it is whole and in place: a walk cut
    // short meanwhile (the archive's mapping failing under the decoder)
    // leaves it to end_disk_writer, which removes it.
    struct {
        bool active = false;
        host_directory dir;
        const char* path = nullptr; // `directories.path` or `temporary`
        size_t leaf = 0;
        host_file file;
    } in_flight;
    char temporary[sizeof directories.path + 16];
    // The host's words for the last failure of a host call, kept whether or
    // not `explain` asks for more.
    char host_error[256] = "";
};

// Writes one entry: its file made (or, with keep_old, a file there kept),
// then `content` asked for and written. Directories made before a failure
// stay in place.
sink_result write_output_file(disk_writer* writer, const char* name, const content_source& content,
                              char* reason, size_t reason_size);

// Removes a file left in flight, closes what the writer holds and forgets
// what it made and wrote.
void end_disk_writer(disk_writer* writer);

// The writer behind a sink, for the walk.
output_sink disk_sink(disk_writer* writer);
