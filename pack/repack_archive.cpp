// SPDX-License-Identifier: MIT
#include "pack/repack_archive.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "common/crc32.h"
#include "compress/encode_stream.h"
#include "extract/entry_modes.h"
#include "host/host.h"
#include "pack/entry_compare.h"
#include "pack/entry_files.h"
#include "pack/load_file.h"
#include "pack/original_archive.h"
#include "pack/repack_write.h"
#include "pack/stored_name.h"
#include "pack/temp_file.h"

namespace {

// Names listed under a message, at most, for each kind.
constexpr size_t LISTED_NAMES_MAX = 10;

struct repack_run {
    const std::string& original_path;
    const std::string& archive_path;
    const std::string& dir;
    const pack_options& options;
    const repack_options& repack;
    std::span<const uint8_t> bytes = {};
    file_identity original_identity{};
    bool original_identified = false;
    repack_report report = {};
    original_archive original = {};
    std::vector<tree_file> files = {};
    tree_match match = {};
    std::vector<entry_fate> fates = {};
    std::vector<size_t> added_files = {}; // in the tree's files
    std::vector<added_entry> added = {};
    content_room room = start_content_room(true);
    input_directory input = {};
    temp_file temp = {};
    bool written = false;
    pack_progress progress = {};
    // What the steps use while they read the original, here rather than in
    // their frames: a fault, should the original shrink, jumps out of those.
    std::vector<std::string> missing = {};
    std::vector<std::string> unknown = {};
    std::vector<std::string> damaged = {};
    file_content content = {};
    std::optional<repack_plan> plan = {};
    repack_writing* writing = nullptr;
};

// Progress goes twice through its files: the entries compared with the
// tree's files, then the files encoded, those that changed and those added.
void start_progress(repack_run& r, uint64_t files, uint64_t bytes) {
    r.progress = {0, files, 0, bytes, 0};
}

void step_progress(repack_run& r, uint64_t bytes) {
    if (!r.options.on_progress) return;
    r.progress.files_done += 1;
    r.progress.bytes_done += bytes;
    r.options.on_progress(r.progress);
}

pack_error& error_of(repack_run& r) {
    return r.report.pack.error;
}

void list_names(std::vector<std::string>* lines, const char* kind, const char* plural,
                const std::vector<std::string>& names) {
    for (size_t i = 0; i < names.size() && i < LISTED_NAMES_MAX; ++i)
        lines->push_back(kind + (": " + names[i]));
    if (names.size() > LISTED_NAMES_MAX)
        lines->push_back("and " + std::to_string(names.size() - LISTED_NAMES_MAX) + " more " +
                         plural);
}

std::string count_of(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

bool list_dir(repack_run& r) {
    std::vector<excluded_file> skip =
        files_to_skip(r.archive_path, r.temp.open ? &r.temp.file : nullptr);
    if (r.original_identified)
        skip.push_back(file_to_skip(r.original_path, r.original_identity,
                                    "not packed: it is another name (a hard link) of " +
                                        r.original_path + ", the archive being repacked"));
    const tree_listing listed = list_tree(r.dir, skip, r.options.encoding, [&r](tree_file&& file) {
        r.files.push_back(std::move(file));
        return true;
    });
    r.report.pack.warnings = listed.warnings;
    error_of(r) = listed.error;
    return listed.error.code == pack_error_code::none;
}

// Every entry has its file and every file its entry, unless asked otherwise.
bool check_match(repack_run& r) {
    std::vector<std::string>& missing = r.missing;
    for (size_t i = 0; i < r.match.places.size(); ++i) {
        const entry_place& place = r.match.places[i];
        if (place.role != entry_role::missing || r.repack.drop_missing) continue;
        // The option forms of unchunk leave no file for a damaged entry.
        char reason[REASON_SIZE];
        if (test_entry(&r.room, r.original.entries[i], reason) == entry_result::ok)
            missing.push_back(place.text);
        else
            missing.push_back(place.text + " (damaged: " + reason + ")");
    }
    std::vector<std::string>& unknown = r.unknown;
    for (size_t i : r.match.new_files) unknown.push_back(r.files[i].path);
    const bool refuse_missing = !missing.empty() && !r.repack.drop_missing;
    const bool refuse_unknown = !unknown.empty() && !r.repack.add_new;
    if (!refuse_missing && !refuse_unknown) return true;
    pack_error& error = error_of(r);
    error = path_error(pack_error_code::tree_mismatch, r.dir);
    std::string text;
    if (refuse_missing) {
        text = count_of(missing.size(), "entry", "entries") + " of " + r.original_path +
               " with no file here (--drop-missing leaves them out)";
        list_names(&error.names, "missing", "missing", missing);
    }
    if (refuse_unknown) {
        text += (text.empty() ? "" : "; ") + count_of(unknown.size(), "file", "files") + " that " +
                r.original_path + " lacks (--add-new adds them)";
        list_names(&error.names, "new", "new files", unknown);
    }
    error.text = text;
    // The two ways a whole tree is missed: the wrong directory, and names
    // that were extracted as text from a code page, which the bytes miss.
    const bool none_found =
        std::none_of(r.match.places.begin(), r.match.places.end(),
                     [](const entry_place& p) { return p.role == entry_role::compared; });
    if (refuse_missing && r.options.encoding == nullptr &&
        std::any_of(missing.begin(), missing.end(), [](const std::string& name) {
            return !is_utf8_text(name.data(), name.size());
        }))
        error.names.push_back("names that are not UTF-8 are found where unchunk -e ENC extracted "
                              "them only with the same -e ENC here");
    else if (refuse_missing && none_found)
        error.names.push_back("no entry has its file here: is this the directory " +
                              r.original_path + " was extracted into?");
    return false;
}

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

// What becomes of each entry: the tree's file compared with it, or, where
// there is none to compare, the entry tested as it is kept.
bool decide_fates(repack_run& r) {
    std::vector<std::string>& damaged = r.damaged;
    uint64_t to_compare = 0;
    for (const entry_place& place : r.match.places)
        if (place.role == entry_role::compared) to_compare += r.files[place.file].size;
    start_progress(r, r.original.entries.size(), to_compare);
    for (size_t i = 0; i < r.original.entries.size(); ++i) {
        const archive_entry& entry = r.original.entries[i];
        const entry_place& place = r.match.places[i];
        step_progress(r, place.role == entry_role::compared ? r.files[place.file].size : 0);
        entry_fate fate = entry_fate::kept;
        if (place.role == entry_role::compared) {
            const tree_file& file = r.files[place.file];
            entry_result result = entry_result::ok;
            comparison compared = comparison::differs;
            if (file.size == entry.header.unpacked_length) {
                if (!load(r, file, &r.content)) return false;
                compared = compare_content(&r.room, entry, r.content.bytes(), &result);
                r.content = {};
            }
            fate = compared == comparison::same ? entry_fate::kept : entry_fate::changed;
            // A damaged entry's file is what the one-argument form left of it,
            // or the user's repair: either way it is not silently taken.
            char reason[REASON_SIZE] = "";
            if (compared == comparison::damaged)
                std::snprintf(reason, sizeof reason, "%s", content_reason(result));
            else if (compared == comparison::differs)
                test_entry(&r.room, entry, reason);
            if (reason[0] != '\0')
                r.report.pack.warnings.push_back(place.text + ": damaged in " + r.original_path +
                                                 " (" + reason + "); " + file.path +
                                                 " replaces it");
        } else if (place.role == entry_role::missing) {
            fate = entry_fate::dropped;
        } else {
            char reason[REASON_SIZE];
            if (test_entry(&r.room, entry, reason) != entry_result::ok)
                damaged.push_back(place.text + ": " + reason);
        }
        r.fates.push_back(fate);
    }
    if (damaged.empty()) return true;
    pack_error& error = error_of(r);
    error = path_error(pack_error_code::original_damaged, r.original_path);
    error.text = count_of(damaged.size(), "damaged entry", "damaged entries") + " that " + r.dir +
                 " does not replace";
    list_names(&error.names, "damaged", "damaged entries", damaged);
    return false;
}

bool name_added(repack_run& r) {
    if (!r.repack.add_new) return true;
    for (size_t i : r.match.new_files) {
        std::string name;
        error_of(r) = stored_name(r.files[i], r.options.encoding, r.options.allow_5c_trail, &name);
        if (error_of(r).code != pack_error_code::none) return false;
        if (name.size() > NAME_CHARS_MAX) {
            error_of(r) = {pack_error_code::name_too_long, r.files[i].path, "", name.size()};
            return false;
        }
        r.added_files.push_back(i);
        r.added.push_back({name});
    }
    return true;
}

void tell(repack_run& r) {
    for (size_t i = 0; i < r.fates.size(); ++i) {
        const std::string& text = r.match.places[i].text;
        switch (r.fates[i]) {
        case entry_fate::kept:
            ++r.report.kept;
            break;
        case entry_fate::changed:
            ++r.report.changed;
            r.report.lines.push_back("changed " + text);
            break;
        case entry_fate::dropped:
            ++r.report.dropped;
            r.report.lines.push_back("dropped " + text);
            break;
        }
    }
    for (size_t i : r.added_files) r.report.lines.push_back("added " + r.files[i].path);
    r.report.added = r.added_files.size();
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
    data->crc = crc32_ieee(bytes);
    data->unpacked_length = uint32_t(bytes.size());
    bool streamed = false;
    if (keep_choice) {
        if (compressed && !bytes.empty()) {
            data->bytes = encode_stream(bytes, r.options.encode);
            streamed = data->bytes.size() != bytes.size();
        }
    } else if (!r.options.store && !bytes.empty()) {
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
    start_progress(r, r.report.changed + r.report.added, to_encode);
    repack_plan& plan = r.plan.emplace(repack_plan{r.original, r.fates, r.added, {}, {}});
    plan.changed_data = [&r](size_t i, entry_data* data, pack_error* error) {
        const tree_file& file = r.files[r.match.places[i].file];
        return encode(r, file, !r.repack.recompress, !is_stored(r.original.entries[i].header), data,
                      error);
    };
    plan.added_data = [&r](size_t i, entry_data* data, pack_error* error) {
        return encode(r, r.files[r.added_files[i]], false, false, data, error);
    };
    r.writing = start_repack_writing();
    r.written = write_repacked(r.temp.file, r.archive_path, plan, r.writing, &r.report.pack);
    return r.written;
}

// Everything that reads the original, which a fault stops should the file
// shrink underfoot.
void run(void* context) {
    repack_run& r = *static_cast<repack_run*>(context);
    if (!read_original(r.bytes, &r.original)) {
        error_of(r) = path_error(pack_error_code::original_damaged, r.original_path);
        error_of(r).text = std::string("damaged structure (") +
                           archive_damage_text(r.original.damage) + "): no shape to keep";
        return;
    }
    if (!list_dir(r)) return;
    r.match = match_entries(r.original.entries, r.files, r.options.encoding);
    if (!check_match(r) || !decide_fates(r) || !name_added(r)) return;
    tell(r);
    if (!r.repack.dry_run) write(r);
}

} // namespace

repack_report repack_archive(const std::string& original_path, const std::string& archive_path,
                             const std::string& dir, const pack_options& options,
                             const repack_options& repack) {
    repack_run r{original_path, archive_path, dir, options, repack};
    mapped_file mapped;
    const map_result result =
        map_file(original_path.c_str(), ARCHIVE_SIZE_LIMIT, map_paging::sequential, &mapped);
    // An empty file is no archive, as unchunk tells it.
    if (result != map_result::mapped) {
        error_of(r) = path_error(pack_error_code::original_unreadable, original_path);
        error_of(r).host_text = map_refusal_text(result);
        return r.report;
    }
    r.bytes = {mapped.view.bytes, size_t(mapped.view.size)};
    r.original_identified = query_file_identity(mapped.file, &r.original_identity);
    if (!run_catching_map_faults(run, &r, mapped.view))
        error_of(r) = path_error(pack_error_code::original_shrank, original_path);
    release_content_room(&r.room);
    close_input_directory(&r.input);
    if (r.writing != nullptr) end_repack_writing(r.writing);
    // Let go of the original before its name may be given to the new one.
    unmap_file(&mapped);
    if (error_of(r).code != pack_error_code::none || !r.written) {
        if (r.temp.open) discard(&r.temp);
        return r.report;
    }
    commit(&r.temp, archive_path, &error_of(r), &r.report.pack.warnings);
    return r.report;
}
