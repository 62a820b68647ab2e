// SPDX-License-Identifier: MIT
#include "pack/repack_archive.h"

#include <optional>

#include "common/crc32.h"
#include "compress/encode_stream.h"
#include "host/host.h"
#include "pack/entry_files.h"
#include "pack/load_file.h"
#include "pack/repack_run.h"
#include "pack/temp_file.h"

// Zeroes the counts of work done and sets the totals. It is called once for each pass: first by
// decide_fates, then by write.
void start_progress(repack_run& r, uint64_t files, uint64_t bytes) {
    r.progress = {0, files, 0, bytes, 0};
}

// Without a callback nothing is counted at all. Each call counts one file, and it comes before
// that file's work is done.
void step_progress(repack_run& r, uint64_t bytes) {
    if (!r.options.on_progress) return;
    r.progress.files_done += 1;
    r.progress.bytes_done += bytes;
    r.options.on_progress(r.progress);
}

// The run has one error slot, in its report. Each step assigns to it and the last assignment
// stands; a code of none means success.
pack_error& error_of(repack_run& r) {
    return r.report.pack.error;
}

// load_file fills the error itself on `failed`. A file replaced while being read is turned into
// cannot_read here. The return after the switch is reached only for a value that is not one of the
// enumerators.
bool load(repack_run& r, const tree_file& file, file_content* content) {
    switch (load_file(file, &r.input, r.options.on_opened, content, &error_of(r))) {
    case load_result::loaded:
        return true;
    case load_result::replaced:
        error_of(r) = path_error(pack_error_code::cannot_read, file.path);
        error_of(r).host_text = "replaced while being read";
        return false;
    case load_result::failed:
        return false;
    }
    return false;
}

namespace {

// The output archive and its temporary file are skipped so that they are not packed. So is any
// other name of the original, found by its file identity.
bool list_dir(repack_run& r) {
    std::vector<excluded_file> skip =
        files_to_skip(r.archive_path, r.temp.open ? &r.temp.file : nullptr);
    if (r.original_identified)
        skip.push_back(file_to_skip(r.original_path, r.original_identity,
                                    "not packed: it is another name (a hard link) of " +
                                        r.original_path + ", the archive being repacked"));
    // The callback returns true, so every file listed is kept in `r.files`.
    const tree_listing listed = list_tree(r.dir, skip, r.options.encoding, [&r](tree_file&& file) {
        r.files.push_back(std::move(file));
        return true;
    });
    // Warnings are assigned, not appended, so this step must run before any step that adds
    // warnings.
    r.report.pack.warnings = listed.warnings;
    error_of(r) = listed.error;
    return listed.error.code == pack_error_code::none;
}

// The content stored, or its stream: `compressed` keeps an entry compressed,
// unless its stream would be as long as the content, which reads as stored.
bool encode(repack_run& r, const tree_file& file, bool keep_choice, bool compressed,
            entry_data* data, pack_error* error) {
    file_content content;
    if (!load(r, file, &content)) {
        *error = error_of(r);
        return false;
    }
    const std::span<const uint8_t> bytes = content.bytes();
    step_progress(r, bytes.size());
    // The CRC and length are taken from the content, whether the entry ends up stored or streamed.
    data->crc = crc32_ieee(bytes);
    data->unpacked_length = uint32_t(bytes.size());
    bool streamed = false;
    // Keeping the original's choice re-encodes a compressed entry even if the stream is longer.
    // Only an equal length falls back to stored: a 100-byte file that streams to 100 bytes would
    // be read as stored, so its plain bytes are kept instead. Empty content is never streamed.
    if (keep_choice) {
        if (compressed && !bytes.empty()) {
            data->bytes = encode_stream(bytes, r.options.encode);
            streamed = data->bytes.size() != bytes.size();
        }
    } else if (!r.options.store && !bytes.empty()) {
        // A file whose entry was not kept by the original's choice follows the new-file rule:
        // stored under --store, otherwise streamed only if the stream is smaller.
        streamed = encode_stream_if_smaller(bytes, r.options.encode, data->bytes);
    }
    if (!streamed) data->bytes.assign(bytes.begin(), bytes.end());
    return true;
}

bool write(repack_run& r) {
    if (!make_temp_beside(r.archive_path, &r.temp, &error_of(r))) return false;
    uint64_t to_encode = 0;
    for (size_t i = 0; i < r.fates.size(); ++i)
        if (r.fates[i] == entry_fate::changed) to_encode += r.files[r.match.places[i].file].size;
    for (size_t i : r.added_files) to_encode += r.files[i].size;
    // The file count comes from tell's counts, so tell must run before write.
    start_progress(r, r.report.changed + r.report.added, to_encode);
    // The plan is kept in the run rather than in this frame, and the lambdas capture the run by
    // reference, so both stay valid if a fault jumps out of write.
    repack_plan& plan = r.plan.emplace(repack_plan{r.original, r.fates, r.added, {}, {}});
    plan.changed_data = [&r](size_t i, entry_data* data, pack_error* error) {
        const tree_file& file = r.files[r.match.places[i].file];
        // keep_choice is the opposite of --recompress; an entry counts as compressed when its
        // original header is not stored.
        return encode(r, file, !r.repack.recompress, !is_stored(r.original.entries[i].header), data,
                      error);
    };
    plan.added_data = [&r](size_t i, entry_data* data, pack_error* error) {
        return encode(r, r.files[r.added_files[i]], false, false, data, error);
    };
    // The writing is stored in the run so that repack_archive can end it after a fault or an early
    // return.
    r.writing = start_repack_writing();
    r.written = write_repacked(r.temp.file, r.archive_path, plan, r.writing, &r.report.pack);
    return r.written;
}

// Everything that reads the original, which a fault stops should the file
// shrink underfoot.
void run(void* context) {
    // Every step below may read the mapped original, and so may be cut short by a fault.
    repack_run& r = *static_cast<repack_run*>(context);
    if (!read_original(r.bytes, &r.original)) {
        error_of(r) = path_error(pack_error_code::original_damaged, r.original_path);
        error_of(r).text = std::string("damaged structure (") +
                           archive_damage_text(r.original.damage) + "): no shape to keep";
        return;
    }
    if (!list_dir(r)) return;
    r.match = match_entries(r.original.entries, r.files, r.options.encoding);
    // The order matters: fates need a full match, and tell needs both the fates and the added
    // files.
    if (!check_match(r) || !decide_fates(r) || !name_added(r)) return;
    tell(r);
    // On a dry run the report is filled but `written` stays false, so repack_archive returns
    // without committing anything, and with no error.
    if (!r.repack.dry_run) write(r);
}

} // namespace

repack_report repack_archive(const std::string& original_path, const std::string& archive_path,
                             const std::string& dir, const pack_options& options,
                             const repack_options& repack) {
    // The run holds references to the arguments; they outlive it, since it dies when this function
    // returns.
    repack_run r{original_path, archive_path, dir, options, repack};
    mapped_file mapped;
    const map_result result =
        map_file(original_path.c_str(), ARCHIVE_SIZE_LIMIT, map_paging::sequential, &mapped);
    // An empty file is no archive, as unchunk tells it.
    if (result != map_result::mapped) {
        error_of(r) = path_error(pack_error_code::original_unreadable, original_path);
        error_of(r).host_text = map_refusal_text(result);
        // The content room was started when the run was built, so it is released on this early
        // return too.
        release_content_room(&r.room);
        return r.report;
    }
    r.bytes = {mapped.view.bytes, size_t(mapped.view.size)};
    r.original_identified = query_file_identity(mapped.file, &r.original_identity);
    // A fault while reading overwrites any error set so far with original_shrank.
    if (!run_catching_map_faults(run, &r, mapped.view))
        error_of(r) = path_error(pack_error_code::original_shrank, original_path);
    release_content_room(&r.room);
    close_input_directory(&r.input);
    if (r.writing != nullptr) end_repack_writing(r.writing);
    // Let go of the original before its name may be given to the new one.
    unmap_file(&mapped);
    // A dry run ends here: no error, nothing written, and no temporary file open.
    if (error_of(r).code != pack_error_code::none || !r.written) {
        if (r.temp.open) discard(&r.temp);
        return r.report;
    }
    // Only now is the temporary file renamed to archive_path, which may be the original's own name
    // because the original is already unmapped.
    commit(&r.temp, archive_path, &error_of(r), &r.report.pack.warnings);
    return r.report;
}
