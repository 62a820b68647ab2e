// SPDX-License-Identifier: MIT
#pragma once

#include "common/archive_reader.h"
#include "extract/entry_content.h"
#include "extract/entry_name.h"
#include "extract/entry_result.h"
#include "extract/output_sink.h"

// What each mode does with one selected entry whose name could be read. A
// listing does nothing more than its line. Each handler puts a passed-over
// entry's reason in `reason` (REASON_SIZE bytes) and returns its result.

// -t (mode_test.cpp): decodes the content and compares its CRC-32.
entry_result test_entry(content_room* room, const archive_entry& entry, char* reason);

// Extraction (mode_extract.cpp): the entry to `sink`, the disk writer, which
// asks for the content, in one piece, once it has a file to put it in.
// `keep_partial`: a damaged or short stream's good blocks are written all the
// same, as the one-argument form always has; otherwise such an entry leaves
// nothing under its name. A note on an entry that still counts as written
// goes to `note`.
entry_result extract_entry(content_room* room, const output_sink& sink, const archive_entry& entry,
                           const entry_name& name, bool keep_partial, char* reason,
                           const char** note);

// -p (mode_to_stdout.cpp): the content to `sink`, standard output, a block at
// a time as it is decoded, so that a reader at the other end of a pipe works
// while the rest is decoded rather than after.
entry_result pipe_entry(content_room* room, const output_sink& sink, const archive_entry& entry,
                        char* reason);
