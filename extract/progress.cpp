// SPDX-License-Identifier: MIT
#include "extract/progress.h"

#include <cstdio>

#include "host/host.h"

namespace {

// The rate and the time left need this long a run behind them to mean
// anything.
constexpr uint64_t RATE_AFTER_MS = PROGRESS_INTERVAL_MS;

// Decimal megabytes: 2,500,000 bytes shows as 2.5.
double megabytes(uint64_t bytes) {
    return double(bytes) / 1e6;
}

// Marks the line as on the terminal and records the draw's time, which hide_progress and
// progress_due rely on.
void draw(progress_line* p, uint64_t now_ms) {
    char text[256];
    format_progress(*p, now_ms, terminal_columns(), text, sizeof text);
    show_status_line(text);
    p->drawn_ms = now_ms;
    p->ever_drawn = true;
    p->on_terminal = true;
}

} // namespace

bool shows_progress(const extract_options& options, bool output_is_terminal,
                    bool error_is_terminal) {
    if (!options.report || !error_is_terminal) return false;
    switch (options.mode) {
    case extract_mode::list:
        // Reads no entry's data: it is over as soon as it begins.
        return false;
    case extract_mode::to_stdout:
        // The records go to standard error with -p.
        return !output_is_terminal && !(options.json && !options.quiet);
    case extract_mode::extract:
    case extract_mode::test:
        return options.quiet || !output_is_terminal;
    }
    // Reached only for a mode value outside the enumerators.
    return false;
}

// Before the first draw, a line with no entry done waits out the interval: started at 1000 ms, it
// is not due at 1200 ms but is due at 1250 ms.
bool progress_due(const progress_line& p, uint64_t now_ms) {
    if (!p.ever_drawn) return p.entries_done != 0 || now_ms - p.start_ms >= PROGRESS_INTERVAL_MS;
    return now_ms - p.drawn_ms >= PROGRESS_INTERVAL_MS;
}

// The rate is added only once RATE_AFTER_MS has passed and the counts fit. The time left is added
// only for a positive rate with bytes_done not past the total. For example, 5,000,000 of
// 15,000,000 bytes after 2000 ms give 2.5 MB/s and 4 s left.
size_t format_progress(const progress_line& p, uint64_t now_ms, uint32_t columns, char* out,
                       size_t size) {
    if (size == 0) return 0;
    int n = std::snprintf(out, size, "%llu/%llu entries, %.1f of %.1f MB",
                          static_cast<unsigned long long>(p.entries_done),
                          static_cast<unsigned long long>(p.entries_total), megabytes(p.bytes_done),
                          megabytes(p.bytes_total));
    const uint64_t elapsed_ms = now_ms - p.start_ms;
    if (n > 0 && size_t(n) < size && elapsed_ms >= RATE_AFTER_MS) {
        const double rate = double(p.bytes_done) * 1000 / double(elapsed_ms);
        const int more = std::snprintf(out + n, size - size_t(n), ", %.1f MB/s", rate / 1e6);
        if (more > 0) n += more;
        if (rate > 0 && p.bytes_total >= p.bytes_done && size_t(n) < size) {
            const double left = double(p.bytes_total - p.bytes_done) / rate;
            const int tail = std::snprintf(out + n, size - size_t(n), ", %.0f s left", left);
            if (tail > 0) n += tail;
        }
    }
    // On truncation snprintf returns the length it wanted, so the length is held to size - 1. A
    // columns value of 0 or 1 cuts nothing, and 80 columns allow at most 79 characters.
    size_t length = n < 0 ? 0 : size_t(n) < size ? size_t(n) : size - 1;
    if (columns > 1 && length >= columns) length = columns - 1;
    out[length] = '\0';
    return length;
}

// Leaves `shown` as it is: the caller decides whether the line is kept.
void start_progress(progress_line* p, uint64_t entries_total, uint64_t bytes_total) {
    p->entries_total = entries_total;
    p->bytes_total = bytes_total;
    p->start_ms = coarse_clock_ms();
}

// Adds to entry_bytes too, so that count_progress can swap these bytes for the entry's length.
void count_progress_bytes(progress_line* p, uint32_t count) {
    if (!p->shown) return;
    p->entry_bytes += count;
    p->bytes_done += count;
    const uint64_t now_ms = coarse_clock_ms();
    if (progress_due(*p, now_ms)) draw(p, now_ms);
}

void count_progress(progress_line* p, uint32_t unpacked_length) {
    if (!p->shown) return;
    // An entry of 1000 bytes with 600 counted so far has those 600 taken off bytes_done and 1000
    // added.
    ++p->entries_done;
    // A damaged stream decodes less than its length, and the entry counts as
    // done all the same: the total is reached when the last entry is.
    p->bytes_done = p->bytes_done - p->entry_bytes + unpacked_length;
    p->entry_bytes = 0;
    const uint64_t now_ms = coarse_clock_ms();
    if (progress_due(*p, now_ms)) draw(p, now_ms);
}

// False when the line is not there, so the caller has nothing to restore.
bool hide_progress(progress_line* p) {
    if (!p->on_terminal) return false;
    clear_status_line();
    p->on_terminal = false;
    return true;
}

// Draws at once, without waiting until it is due, and the draw restarts the interval.
void restore_progress(progress_line* p) {
    if (p->shown) draw(p, coarse_clock_ms());
}

// With `shown` cleared, later counts and restores draw nothing.
void end_progress(progress_line* p) {
    hide_progress(p);
    p->shown = false;
}
