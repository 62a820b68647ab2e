// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "common/archive_format.h"
#include "extract/extract_options.h"
#include "extract/output_sink.h"
#include "host/host.h"

// How a walk that started ended; it is the process's exit status.
enum extract_status : int {
    EXTRACT_COMPLETE = 0,   // every entry written in full
    EXTRACT_INCOMPLETE = 1, // entries were passed over, or the disk filled and the run stopped
    EXTRACT_DAMAGED = 2,    // the archive's structure is damaged; the walk stopped there
};

// Walks the archive image once, front to back, printing one listing line per
// file entry and writing each entry under the current directory. Reads
// nothing outside [archive, archive + length).
extract_status extract_archive(const uint8_t* archive, uint32_t length);

// The same walk, handing every entry to `sink`.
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
