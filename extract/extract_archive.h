// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "common/archive_format.h"
#include "extract/extract_options.h"
#include "host/host.h"

// How a walk that started ended; it is the process's exit status.
enum extract_status : int {
    EXTRACT_COMPLETE = 0,   // every entry written in full
    EXTRACT_INCOMPLETE = 1, // the walk reached the end, but entries were passed over
    EXTRACT_DAMAGED = 2,    // the archive's structure is damaged; the walk stopped there
};

// Walks the archive image once, front to back, printing one listing line per
// file entry and writing each entry under the current directory. Reads
// nothing outside [archive, archive + length).
extract_status extract_archive(const uint8_t* archive, uint32_t length);

// Where the walk hands each entry's content: the name (safe to write, as
// is_safe_name judges it; with an encoding, the text it decodes to in UTF-8,
// judged by split_name_text), the bytes and their count; true when all of them
// were taken. The real one, write_output_file, puts them on disk; tests and
// fuzz targets give their own.
struct output_sink {
    bool (*write)(void* context, const char* name, const uint8_t* bytes, uint32_t count);
    void* context;
};

// write_output_file behind a sink. With `archive` not null it spares the
// file that identifies, the archive being read: an entry named like it, in
// its own directory, does not overwrite it. The writes through it are one run:
// a directory it made and later finds replaced refuses the entries that would
// go in it. Each call starts a new run, and the sinks made before it stop
// remembering theirs.
output_sink disk_sink(const file_identity* archive);

// The same walk, handing every entry's content to `sink`.
extract_status extract_archive(const uint8_t* archive, uint32_t length, const output_sink& sink);

// The walk as `options` ask for it: which entries, and whether each is
// extracted, listed, tested or sent to the sink for standard output.
extract_status extract_archive(const uint8_t* archive, uint32_t length, const output_sink& sink,
                               const extract_options& options);

// The walk over a mapped archive, as the one above, except that the file
// shrinking under the view does not kill the process: the walk stops where
// the bytes went missing, as at damage, EXTRACT_DAMAGED, with the listing
// lines before it printed. `view` is the whole archive (at most 4 GiB).
extract_status extract_mapped_archive(const file_view& view, const output_sink& sink,
                                      const extract_options& options);
