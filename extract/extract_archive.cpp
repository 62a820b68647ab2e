// SPDX-License-Identifier: MIT
#include "extract/extract_archive.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/archive_reader.h"
#include "extract/case_fold.h"
#include "extract/disk/write_output_file.h"
#include "extract/entry_content.h"
#include "extract/entry_modes.h"
#include "extract/entry_name.h"
#include "extract/glob_match.h"
#include "extract/name_readings.h"
#include "extract/report.h"

namespace {

// What the walk keeps from one entry to the next. What it holds on the heap
// is kept here rather than in the walk's frames: a walk cut short by a fault
// in the archive's mapping leaves by a jump, and its owner frees them after.
struct walk {
    const uint8_t* archive;
    uint32_t length;
    const output_sink& sink;
    const extract_options& options;
    content_room room;
    bool* pattern_matched; // one per pattern; null when there are none or no memory
    // With -C, the patterns and the excludes folded (see fold_texts); else
    // null.
    char** folded_patterns;
    char** folded_excludes;
    report said;
    // The disk filled: the option forms stop at the first entry that meets it.
    bool out_of_space = false;
    extract_status status = EXTRACT_COMPLETE;
};

// Whether the options select the entry; notes which patterns matched it in
// `pattern_matched`, when it is not null.
bool is_selected(const walk& w, const char* name, bool* pattern_matched) {
    const extract_options& o = w.options;
    const char* const* patterns = o.patterns;
    const char* const* excludes = o.excludes;
    // No folded character takes more bytes than its own.
    char folded_name[NAME_TEXT_BUFFER_SIZE];
    if (w.folded_patterns != nullptr) {
        const size_t length = std::strlen(name);
        assert(length < sizeof folded_name);
        folded_name[fold_case(name, length, folded_name)] = '\0';
        name = folded_name;
        patterns = w.folded_patterns;
        excludes = w.folded_excludes;
    }
    bool selected = o.pattern_count == 0;
    for (size_t i = 0; i < o.pattern_count; ++i) {
        if (!glob_match(patterns[i], name)) continue;
        selected = true;
        if (pattern_matched == nullptr) break;
        pattern_matched[i] = true;
    }
    if (!selected) return false;
    for (size_t i = 0; i < o.exclude_count; ++i)
        if (glob_match(excludes[i], name)) return false;
    return true;
}

// One selected entry, from its listing line to its report.
entry_result handle_entry(walk* w, const archive_entry& entry, const entry_name& name) {
    const extract_options& o = w->options;
    report_listing_line(w->said, entry.header, name.text);
    char reason[REASON_SIZE] = "";
    const char* note = nullptr;
    entry_result result = entry_result::listed;
    if (name.undecodable) {
        // Never written, nor shown, under a name that is not what was meant.
        std::snprintf(reason, REASON_SIZE, "not valid %s", o.encoding->name);
        result = entry_result::refused;
    } else {
        switch (o.mode) {
        case extract_mode::list:
            break;
        case extract_mode::test:
            result = test_entry(&w->room, entry, reason);
            break;
        case extract_mode::extract:
            // The one-argument form writes what there is of a damaged entry;
            // the option forms leave nothing cut.
            result = extract_entry(&w->room, w->sink, entry, name, !o.report, reason, &note);
            break;
        case extract_mode::to_stdout:
            result = pipe_entry(&w->room, w->sink, entry, reason);
            break;
        }
    }
    if (o.mode == extract_mode::test) {
        ++w->said.tested;
        if (result != entry_result::ok) ++w->said.tested_bad;
    }
    report_entry(&w->said, entry, name.text, result, reason, note);
    report_entry_done(&w->said, entry.header.unpacked_length);
    return result;
}

// The totals of the progress line: the entries the walk will handle and their
// unpacked bytes, from a pass over the file tables that reads no entry's
// data, and decodes no name unless patterns need one. The walk itself cannot
// give them before it is over.
void count_totals(walk* w) {
    const extract_options& options = w->options;
    const bool selects = options.pattern_count + options.exclude_count != 0;
    archive_reader reader = start_reading(w->archive, w->length);
    archive_entry entry;
    uint64_t entries = 0;
    uint64_t bytes = 0;
    while (next_file_entry(&reader, &entry) == reader_step::entry) {
        if (selects) {
            entry_name name;
            read_entry_name(options, entry.name, &name);
            if (!is_selected(*w, name.text, nullptr)) continue;
        }
        ++entries;
        bytes += entry.header.unpacked_length;
    }
    report_totals(&w->said, entries, bytes);
}

void run_walk(void* context) {
    walk& w = *static_cast<walk*>(context);
    const extract_options& options = w.options;
    if (options.ignore_case && (w.folded_patterns == nullptr || w.folded_excludes == nullptr)) {
        // Matching in one case only would pick other entries than asked for.
        report_message(&w.said, "--ignore-case", "out of memory");
        w.status = EXTRACT_INCOMPLETE;
        return;
    }
    if (report_progress_wanted(w.said)) {
        count_totals(&w);
        // The line moves with each block of a long entry, not only between
        // entries (-t and -p; extraction takes an entry whole).
        w.room.on_decoded = [](void* said, uint32_t count) {
            report_bytes_decoded(static_cast<report*>(said), count);
        };
        w.room.on_decoded_context = &w.said;
    }
    archive_reader reader = start_reading(w.archive, w.length);
    archive_entry entry;
    reader_step step;
    while ((step = next_file_entry(&reader, &entry)) == reader_step::entry) {
        entry_name name;
        read_entry_name(options, entry.name, &name);
        // Which pages read the names takes them from the first, read once
        // more, and only where the note is still to be given.
        if (name.not_utf8 && !w.said.noted_undecoded)
            report_name_not_utf8(&w.said, double_byte_pages_reading_names(w.archive, w.length));
        if (options.pattern_count + options.exclude_count != 0 &&
            !is_selected(w, name.text, w.pattern_matched))
            continue;
        const entry_result result = handle_entry(&w, entry, name);
        if (is_failure(result)) w.status = EXTRACT_INCOMPLETE;
        // Every later entry would fail as this one did, each with its
        // message; the one-argument form, which says nothing, goes on.
        if (result == entry_result::out_of_space && options.report) {
            w.out_of_space = true;
            return;
        }
    }
    if (step == reader_step::damaged) {
        w.status = EXTRACT_DAMAGED;
        report_damaged_archive(&w.said, archive_damage_text(reader.damage));
    }
}

walk start_walk(const uint8_t* archive, uint32_t length, const output_sink& sink,
                const extract_options& options) {
    return walk{
        .archive = archive,
        .length = length,
        .sink = sink,
        .options = options,
        .room = start_content_room(options.mode != extract_mode::list),
        .pattern_matched =
            options.pattern_count == 0
                ? nullptr
                : static_cast<bool*>(std::calloc(options.pattern_count, sizeof(bool))),
        .folded_patterns =
            options.ignore_case ? fold_texts(options.patterns, options.pattern_count) : nullptr,
        .folded_excludes =
            options.ignore_case ? fold_texts(options.excludes, options.exclude_count) : nullptr,
        .said = start_report(options),
    };
}

// The run's closing messages, and the walk's memory let go.
extract_status end_walk(walk* w) {
    const extract_options& options = w->options;
    report_walk_end(&w->said);
    // A run stopped early cannot tell whether a pattern matched later.
    for (size_t i = 0; i < options.pattern_count && w->pattern_matched != nullptr; ++i) {
        if (w->pattern_matched[i] || w->out_of_space) continue;
        report_message(&w->said, options.patterns[i], "not found in archive");
        if (w->status == EXTRACT_COMPLETE) w->status = EXTRACT_INCOMPLETE;
    }
    if (options.mode == extract_mode::test) report_tested(w->said);
    std::free(w->pattern_matched);
    std::free(w->folded_patterns);
    std::free(w->folded_excludes);
    release_content_room(&w->room);
    return w->status;
}

} // namespace

extract_status extract_archive(const uint8_t* archive, uint32_t length) {
    disk_writer writer;
    const extract_status status = extract_archive(archive, length, disk_sink(&writer));
    end_disk_writer(&writer);
    return status;
}

extract_status extract_archive(const uint8_t* archive, uint32_t length, const output_sink& sink) {
    return extract_archive(archive, length, sink, extract_options{});
}

extract_status extract_archive(const uint8_t* archive, uint32_t length, const output_sink& sink,
                               const extract_options& options) {
    walk w = start_walk(archive, length, sink, options);
    run_walk(&w);
    return end_walk(&w);
}

extract_status extract_mapped_archive(const file_view& view, const output_sink& sink,
                                      const extract_options& options) {
    walk w = start_walk(view.bytes, static_cast<uint32_t>(view.size), sink, options);
    // The file behind the view shrinking under the walk leaves the rest of
    // the archive unreadable, as damage does: the walk stops there.
    if (!run_catching_map_faults(run_walk, &w, view)) {
        w.status = EXTRACT_DAMAGED;
        report_damaged_archive(&w.said, "it shrank while being read");
    }
    return end_walk(&w);
}
