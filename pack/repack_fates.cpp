// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstdio>

#include "extract/entry_modes.h"
#include "pack/entry_compare.h"
#include "pack/repack_run.h"
#include "pack/stored_name.h"

namespace {

// Names listed under a message, at most, for each kind.
constexpr size_t LISTED_NAMES_MAX = 10;

// With 13 names, this gives ten lines such as "missing: NAME" and then "and 3 more missing".
void list_names(std::vector<std::string>* lines, const char* kind, const char* plural,
                const std::vector<std::string>& names) {
    for (size_t i = 0; i < names.size() && i < LISTED_NAMES_MAX; ++i)
        lines->push_back(kind + (": " + names[i]));
    if (names.size() > LISTED_NAMES_MAX)
        lines->push_back("and " + std::to_string(names.size() - LISTED_NAMES_MAX) + " more " +
                         plural);
}

// count_of(1, "entry", "entries") gives "1 entry", and count_of(0, ...) gives "0 entries".
std::string count_of(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

// Every entry has its file and every file its entry, unless asked otherwise.
bool check_match(repack_run& r) {
    // The lists live in the run, not in this frame, because a fault while the original is read
    // jumps out of this function.
    std::vector<std::string>& missing = r.missing;
    for (size_t i = 0; i < r.match.places.size(); ++i) {
        const entry_place& place = r.match.places[i];
        // With --drop-missing, missing entries are not listed; decide_fates drops them instead.
        if (place.role != entry_role::missing || r.repack.drop_missing) continue;
        // The option forms of unchunk leave no file for a damaged entry.
        char reason[REASON_SIZE];
        // An entry that fails its test is marked as damaged, since that explains why the tree has
        // no file for it.
        if (test_entry(&r.room, r.original.entries[i], reason) == entry_result::ok)
            missing.push_back(place.text);
        else
            missing.push_back(place.text + " (damaged: " + reason + ")");
    }
    std::vector<std::string>& unknown = r.unknown;
    // New files are always collected, even with --add-new; they only cause a refusal without it.
    for (size_t i : r.match.new_files) unknown.push_back(r.files[i].path);
    const bool refuse_missing = !missing.empty() && !r.repack.drop_missing;
    const bool refuse_unknown = !unknown.empty() && !r.repack.add_new;
    if (!refuse_missing && !refuse_unknown) return true;
    pack_error& error = error_of(r);
    // One error covers both kinds of mismatch, with their texts joined by "; ".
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
    // The UTF-8 hint takes precedence over the wrong-directory hint, and it is given only when no
    // -e was used.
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

// What becomes of each entry: the tree's file compared with it, or, where
// there is none to compare, the entry tested as it is kept.
bool decide_fates(repack_run& r) {
    std::vector<std::string>& damaged = r.damaged;
    uint64_t to_compare = 0;
    for (const entry_place& place : r.match.places)
        if (place.role == entry_role::compared) to_compare += r.files[place.file].size;
    // This pass counts every entry, but only the compared files add bytes.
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
            // A size that differs from the entry's length marks the entry changed without reading
            // the file. For example, an entry of 1000 bytes and a file of 999 are not compared;
            // the entry is only tested, for the warning below.
            if (file.size == entry.header.unpacked_length) {
                // A file that cannot be read stops the whole run.
                if (!load(r, file, &r.content)) return false;
                compared = compare_content(&r.room, entry, r.content.bytes(), &result);
                // Each file's content is released after its comparison, so only one file is held
                // at a time.
                r.content = {};
            }
            // A damaged comparison counts as changed, so the file replaces the entry.
            fate = compared == comparison::same ? entry_fate::kept : entry_fate::changed;
            // A damaged entry's file is what the one-argument form left of it,
            // or the user's repair: either way it is not silently taken.
            char reason[REASON_SIZE] = "";
            if (compared == comparison::damaged)
                std::snprintf(reason, sizeof reason, "%s", content_reason(result));
            else if (compared == comparison::differs)
                test_entry(&r.room, entry, reason);
            // A warning is given only when a reason was written; an entry whose test passes leaves
            // `reason` empty.
            if (reason[0] != '\0')
                r.report.pack.warnings.push_back(place.text + ": damaged in " + r.original_path +
                                                 " (" + reason + "); " + file.path +
                                                 " replaces it");
        } else if (place.role == entry_role::missing) {
            // Missing entries get this far only under --drop-missing, because check_match refused
            // them otherwise.
            fate = entry_fate::dropped;
        } else {
            // Entries that the tree has no file for are kept as they are, so each is tested; any
            // damage among them refuses the whole run.
            char reason[REASON_SIZE];
            if (test_entry(&r.room, entry, reason) != entry_result::ok)
                damaged.push_back(place.text + ": " + reason);
        }
        // The fates are pushed in entry order, so fates[i] always belongs to entries[i].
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
    // Without --add-new, check_match has already refused any new files.
    if (!r.repack.add_new) return true;
    for (size_t i : r.match.new_files) {
        std::string name;
        error_of(r) = stored_name(r.files[i], r.options.encoding, r.options.allow_5c_trail, &name);
        if (error_of(r).code != pack_error_code::none) return false;
        // The limit applies to the stored name's bytes, after encoding, not to the tree's path.
        if (name.size() > NAME_CHARS_MAX) {
            error_of(r) = {pack_error_code::name_too_long, r.files[i].path, "", name.size()};
            return false;
        }
        // added_files and added grow together, so the same index refers to both.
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
    // The added files are reported by their tree paths, after all the entries.
    for (size_t i : r.added_files) r.report.lines.push_back("added " + r.files[i].path);
    r.report.added = r.added_files.size();
}
