// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <cstdio>

#include "common/archive_reader.h"
#include "extract/entry_result.h"
#include "extract/extract_options.h"
#include "extract/progress.h"

// Everything a run says: the listing lines, the --json records, the messages
// and notes on standard error, and the closing summaries. Nothing else in
// the walk writes to standard output or standard error, so this is where
// what a terminal may be given, and whether it takes characters or bytes, is
// decided.
struct report {
    const extract_options* options;
    // A name shown on a terminal must not drive it; a file or a pipe gets
    // the name's bytes as they are.
    bool listing_to_terminal;
    bool errors_to_terminal;
    // The names are UTF-8 text, which a terminal here, a console, needs
    // handed over as characters.
    bool names_as_console_text;
    std::FILE* records;           // where --json records go
    bool noted_undecoded = false; // the note suggesting -e was given
    uint32_t tested = 0;
    uint32_t tested_bad = 0;
    // Cleared off the terminal for every message, and put back after it.
    progress_line progress;
};

report start_report(const extract_options& options);

// The entry's listing line, before its data is touched, so that an entry that
// then fails, or brings the run down, still has it. Nothing with -q, --json
// or -p.
void report_listing_line(const report& r, const file_entry& entry, const char* name);

// What became of one entry: its reason or note on standard error, and its
// --json record. A note that an existing file was kept or replaced is not
// given under -q; a failure's reason always is.
void report_entry(report* r, const archive_entry& entry, const char* name, entry_result result,
                  const char* reason, const char* note);

// Once per run, for a name that is no UTF-8 text: how -e would read it,
// naming the double-byte pages that read the names (`readers`, a bit per
// index of NAME_ENCODINGS, see name_readings.h) or saying that none does.
void report_name_not_utf8(report* r, uint32_t readers);

// "unchunk: NAME: REASON" on standard error, the name (or a pattern, of any
// length) and the reason, which may quote the name, made harmless for a
// terminal.
void report_message(report* r, const char* name, const char* reason);

// The walk stopped at damage in the archive (`why`).
void report_damaged_archive(report* r, const char* why);

// The entries the run is to handle and their unpacked bytes, from a pass
// over the file tables before the walk, for the progress line; only where
// report_progress_wanted.
bool report_progress_wanted(const report& r);
void report_totals(report* r, uint64_t entries, uint64_t bytes);

// Bytes of the entry under way decoded: a block, or a stored entry whole.
void report_bytes_decoded(report* r, uint32_t count);
// One entry handled, whatever became of it, of `unpacked_length` bytes.
void report_entry_done(report* r, uint32_t unpacked_length);

// The walk is over: the progress line is cleared before the closing words.
void report_walk_end(report* r);

// The closing summary of -t.
void report_tested(const report& r);
