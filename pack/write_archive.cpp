// SPDX-License-Identifier: MIT
#include "pack/write_archive.h"

#include <cassert>

#include "pack/archive_layout.h"
#include "pack/archive_output.h"
#include "pack/dedupe.h"
#include "pack/entry_work.h"
#include "pack/stored_name.h"
#include "pack/work_window.h"

namespace {

// What the writer keeps from one entry to the next.
struct archive_assembly {
    const pack_options& options;
    const std::string& archive_path; // names the archive in its write errors
    archive_output out;
    archive_layout layout;
    dedupe_index written; // the entries with data of their own
    pack_progress progress;
    pack_report& report;
};

bool write_failed(archive_assembly& a) {
    a.report.error = host_error(pack_error_code::cannot_write, a.archive_path);
    return false;
}

// The data chunk's header goes first; its length is patched once the data's
// length is known.
bool start(archive_assembly& a) {
    uint8_t header[CHUNK_HEADER_SIZE];
    data_chunk_header(a.layout, header);
    return append(&a.out, header) || write_failed(a);
}

// Progress tells the totals, so there the listing has ended already.
void count_totals(archive_assembly& a, tree_feed& feed) {
    a.progress.files_total = feed.found();
    for (size_t i = 0; i < a.progress.files_total; ++i) a.progress.bytes_total += feed.at(i)->size;
}

bool too_large(archive_assembly& a, const tree_file& file) {
    a.report.error = path_error(pack_error_code::archive_too_large, file.path);
    return false;
}

// An entry sharing the data of entry `shared`, whose content is the same.
bool add_copy(archive_assembly& a, const entry_work& work, const std::string& name, size_t shared) {
    const file_entry entry = a.layout.entries[shared];
    if (add_shared_entry(&a.layout, entry, name) != add_entry_result::added)
        return too_large(a, *work.file);
    a.report.shared_files += 1;
    a.report.shared_bytes += work.content.size;
    return true;
}

// An entry with data of its own: its stream, or its content when stored.
bool add_own_data(archive_assembly& a, const entry_work& work, const std::string& name) {
    const std::span<const uint8_t> data =
        work.packed.empty() ? work.content.bytes() : std::span<const uint8_t>(work.packed);
    file_entry entry;
    const add_entry_result added = add_entry(&a.layout, work.crc, uint32_t(work.content.size),
                                             uint32_t(data.size()), name, &entry);
    assert(added != add_entry_result::name_too_long); // add_to_archive refused it first
    if (added != add_entry_result::added) return too_large(a, *work.file);
    return append(&a.out, data) || write_failed(a);
}

// The checks come in the order their errors are told, the first failing one
// winning: the name, the read, then, once dedupe and compression are done,
// the archive's size.
bool add_to_archive(archive_assembly& a, entry_work& work) {
    const tree_file& file = *work.file;
    if (work.replaced) {
        a.report.warnings.push_back(file.path + REPLACED_WARNING);
        return true;
    }
    std::string name;
    a.report.error = stored_name(file, a.options.encoding, a.options.allow_5c_trail, &name);
    if (a.report.error.code != pack_error_code::none) return false;
    if (!name_fits(name)) {
        a.report.error = {pack_error_code::name_too_long, file.path, "", name.size()};
        return false;
    }
    if (work.error.code != pack_error_code::none) {
        a.report.error = work.error;
        return false;
    }
    if (a.options.dedupe) {
        const int64_t shares = find_copy(a.written, work.key);
        if (shares >= 0) return add_copy(a, work, name, size_t(shares));
        add_to_index(&a.written, work.key, a.layout.entries.size());
    }
    // Equal hashes with unequal content: the worker left it undone.
    if (!work.packing_done) pack_entry(&work, a.options);
    return add_own_data(a, work, name);
}

void report_progress(archive_assembly& a) {
    if (!a.options.on_progress) return;
    a.progress.files_done = a.layout.entries.size();
    a.progress.bytes_done = a.report.input_bytes;
    a.progress.archive_bytes = a.layout.data_end;
    a.options.on_progress(a.progress);
}

// The file table after the data, then the data chunk's length in its header.
bool finish(archive_assembly& a) {
    if (!append(&a.out, file_table_chunk(a.layout)) || !flush(&a.out)) return write_failed(a);
    uint8_t header[CHUNK_HEADER_SIZE];
    data_chunk_header(a.layout, header);
    if (!write_at(a.out.file, 0, header, CHUNK_HEADER_SIZE)) return write_failed(a);
    a.report.files = a.layout.entries.size();
    a.report.archive_bytes = archive_size(a.layout);
    return true;
}

} // namespace

bool write_archive(host_file archive, const std::string& archive_path, tree_feed& feed,
                   const pack_options& options, pack_report* report) {
    archive_assembly a{options, archive_path, start_output(archive), {}, {}, {}, *report};
    if (!start(a)) return false;
    if (options.on_progress) count_totals(a, feed);
    work_window window = open_window(feed, options);
    while (entry_work* work = next_done(&window)) {
        if (!add_to_archive(a, *work)) return false;
        a.report.input_bytes += work->content.size;
        retire_front(&window);
        report_progress(a);
    }
    return finish(a);
}
