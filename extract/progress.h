// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

#include "extract/extract_options.h"

// The line of progress a long run keeps on standard error's terminal: the
// entries and bytes done of the run's total, the rate and the time left,
// redrawn in place a few times a second and cleared at the end. The report
// room draws it (report.cpp); what is decided here takes the clock's reading
// as an argument, so that it can be shown without a clock.
struct progress_line {
    bool shown = false; // whether this run keeps the line at all
    uint64_t entries_total = 0;
    uint64_t bytes_total = 0; // the unpacked lengths
    uint64_t entries_done = 0;
    uint64_t bytes_done = 0;
    uint64_t entry_bytes = 0; // of bytes_done, those of the entry under way
    uint64_t start_ms = 0;
    uint64_t drawn_ms = 0;
    bool ever_drawn = false;
    bool on_terminal = false; // drawn and not cleared since
};

// How often the line is redrawn.
constexpr uint64_t PROGRESS_INTERVAL_MS = 250;

// Whether a run keeps the line: one that decodes (extraction, -t, -p), from
// the option forms (the one-argument form says nothing on standard error),
// with standard error a terminal that nothing scrolls on: not the listing's
// lines or records, nor -p's content.
bool shows_progress(const extract_options& options, bool output_is_terminal,
                    bool error_is_terminal);

// Whether the line is due: at once after the first entry, so that a run
// shows it has begun, or once PROGRESS_INTERVAL_MS has passed inside a first
// entry that takes longer; then a PROGRESS_INTERVAL_MS after the last draw.
bool progress_due(const progress_line& p, uint64_t now_ms);

// The line's text in `out` (`size` bytes), cut to fit `columns` less one,
// the last column being where a terminal would wrap. Its length.
size_t format_progress(const progress_line& p, uint64_t now_ms, uint32_t columns, char* out,
                       size_t size);

// The run's totals, and the clock started; nothing is drawn yet.
void start_progress(progress_line* p, uint64_t entries_total, uint64_t bytes_total);
// `count` bytes of the entry under way decoded, so that the line moves
// inside an entry of many blocks too; redrawn when due.
void count_progress_bytes(progress_line* p, uint32_t count);
// One entry of `unpacked_length` bytes done, whatever became of it (its bytes
// counted so far give way to its length); the line redrawn when due.
void count_progress(progress_line* p, uint32_t unpacked_length);
// Clears the line off the terminal for a message; true when it was there,
// and is to be put back after the message with restore_progress.
bool hide_progress(progress_line* p);
void restore_progress(progress_line* p);
// Clears the line for good: what follows is the run's closing words.
void end_progress(progress_line* p);
