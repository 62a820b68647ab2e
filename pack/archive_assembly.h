// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "pack/archive_layout.h"
#include "pack/archive_output.h"
#include "pack/dedupe.h"
#include "pack/entry_work.h"
#include "pack/pack_archive.h"

// The archive put together entry by entry, in archive order: each entry's
// name stored, its content shared with an earlier entry's or stored or
// compressed, its data written and its place in the file table kept, laid
// out by pack/archive_layout.h. unchunk-pack feeds it the tree's files as its
// workers prepared them; the library's writer the entries its caller adds,
// one at a time. Whoever feeds it, the same entries in the same order with
// the same options make the same archive.
struct archive_assembly {
    const pack_options& options;
    const std::string& archive_path; // names the archive in its write errors
    archive_output out;
    archive_layout layout;
    dedupe_index written; // the entries with data of their own
    pack_report& report;
};

// The data chunk's header, whose length finish_archive patches.
bool start_archive(archive_assembly* a);

// Adds the entry `work` holds, read (or failed, its error in `work.error`);
// its key set when dedupe is on, and packed unless the work left it undone.
// False, with `a->report.error` saying why, when it is refused or a write
// fails. A refused entry leaves the archive as it was; a failed write leaves
// it unfinished for good.
bool add_to_archive(archive_assembly* a, entry_work& work);

// The file table after the data, then the data chunk's length in its header.
bool finish_archive(archive_assembly* a);
