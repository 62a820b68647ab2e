// SPDX-License-Identifier: MIT
#include "pack/write_archive.h"

#include "pack/archive_assembly.h"
#include "pack/work_window.h"

namespace {

// Progress tells the totals, so there the listing has ended already.
void count_totals(pack_progress& progress, tree_feed& feed) {
    progress.files_total = feed.found();
    // Each at(i) returns at once because i is below found(); the total is summed from the sizes
    // the listing recorded.
    for (size_t i = 0; i < progress.files_total; ++i) progress.bytes_total += feed.at(i)->size;
}

void report_progress(const archive_assembly& a, pack_progress& progress) {
    if (!a.options.on_progress) return;
    // The count comes from the layout's entries, which are the entries added to the archive so
    // far.
    progress.files_done = a.layout.entries.size();
    progress.bytes_done = a.report.input_bytes;
    progress.archive_bytes = a.layout.data_end;
    a.options.on_progress(progress);
}

} // namespace

bool write_archive(host_file archive, const std::string& archive_path, tree_feed& feed,
                   const pack_options& options, pack_report* report) {
    // The report is bound by reference, so what the assembly records is filled straight into the
    // caller's report.
    archive_assembly a{options, archive_path, start_output(archive), {}, {}, *report};
    if (!start_archive(&a)) return false;
    pack_progress progress{};
    // The totals are counted only when someone reads progress, and before the window opens, so no
    // worker is busy yet.
    if (options.on_progress) count_totals(progress, feed);
    work_window window = open_window(feed, options);
    // Entries come back in the listing's order; nullptr ends the loop once the listing has ended
    // and every file it found is written.
    while (entry_work* work = next_done(&window)) {
        // An early return leaves the window to its destructor, and its pool, the last member,
        // stops the workers before the entries they hold are freed.
        if (!add_to_archive(&a, *work)) return false;
        a.report.input_bytes += work->content.size;
        // The entry is retired only after add_to_archive has used its content; this frees its
        // bytes in the window for refill.
        retire_front(&window);
        report_progress(a, progress);
    }
    return finish_archive(&a);
}
