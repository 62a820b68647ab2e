// SPDX-License-Identifier: MIT
// Entries written under a directory of the caller's: the extractor's own
// mode of extraction and its disk writer, rooted in that directory rather
// than the current one.
#include <cstdio>
#include <cstring>

#include "extract/entry_modes.h"
#include "lib/api_reader.h"

namespace {

constexpr int EXTRACT_FLAGS = UNCHUNK_KEEP_EXISTING | UNCHUNK_KEEP_PARTIAL;

// The writer made ready for a run under `directory`.
int start_writer(unchunk_reader* r, unchunk_directory directory, int flags) {
    // A fresh writer for each run, but for where its bytes go: the tests'
    // seam outlives it.
    const auto write_bytes = r->writer.write_bytes;
    r->writer = disk_writer{};
    r->writer.write_bytes = write_bytes;
    r->writer.archive = r->identified ? &r->identity : nullptr;
    r->writer.keep_old = (flags & UNCHUNK_KEEP_EXISTING) != 0;
#if defined(_WIN32)
    // Windows opens by path: the names go after the directory's own.
    if (directory == nullptr) return UNCHUNK_E_ARGUMENT;
    set_path_text(path_text::utf8);
    char prefix[ROOT_PREFIX_MAX];
    const size_t length = std::strlen(directory);
    const bool separated = length == 0 || directory[length - 1] == '\\' ||
                           directory[length - 1] == '/' || directory[length - 1] == ':';
    if (length + 2 > sizeof prefix) return UNCHUNK_E_ARGUMENT;
    std::snprintf(prefix, sizeof prefix, "%s%s", directory, separated ? "" : "\\");
    set_entry_root(&r->writer.directories, current_directory(), prefix);
#else
    // A held directory is its descriptor here, as openat takes it.
    set_entry_root(&r->writer.directories, host_directory{directory}, "");
#endif
    return UNCHUNK_OK;
}

void end_writer(unchunk_reader* r) {
    end_disk_writer(&r->writer);
}

// The current entry written by the extractor's own mode of extraction.
int extract_current(unchunk_reader* r, int flags) {
    // Never written under a name that is not what was meant. Windows takes
    // the library's paths as UTF-8 text, which a name of other bytes is not.
    if (r->name.undecodable || (HOST_SYSTEM == host_system::windows && r->entry.name == nullptr))
        return UNCHUNK_E_NAME_UNDECODABLE;
    char reason[REASON_SIZE] = "";
    const char* note = nullptr;
    const entry_result result = extract_entry(&r->room, disk_sink(&r->writer), r->current, r->name,
                                              (flags & UNCHUNK_KEEP_PARTIAL) != 0, reason, &note);
    switch (result) {
    case entry_result::written:
        return UNCHUNK_OK;
    case entry_result::refused:
        return UNCHUNK_E_NAME_REFUSED;
    case entry_result::kept:
        return UNCHUNK_E_EXISTS;
    case entry_result::out_of_space:
        return UNCHUNK_E_NO_SPACE;
    case entry_result::failed: {
        // A name that leaves no file's name (empty, or ending in a
        // separator) fails at the writer, after the directories it names,
        // as unchunk's does; it is the name that is refused.
        char path[NAME_TEXT_BUFFER_SIZE];
        size_t leaf = 0;
        if (!entry_path(r->name.text, path, &leaf)) return UNCHUNK_E_NAME_REFUSED;
        // The writer's own words for what stood in the way, else the host's.
        std::snprintf(r->host_error, sizeof r->host_error, "%s",
                      reason[0] != '\0' ? reason : r->writer.host_error);
        return UNCHUNK_E_WRITE;
    }
    default:
        return content_status(result);
    }
}

struct extract_call {
    unchunk_reader* reader;
    int flags;
    bool step;        // to the next entry first
    int step_status;  // of the step: UNCHUNK_OK, UNCHUNK_END or the damage
    int entry_status; // of the entry's extraction
};

void run_extract(void* context) {
    extract_call& call = *static_cast<extract_call*>(context);
    if (call.step) {
        call.step_status = step_to_next_entry(call.reader);
        if (call.step_status != UNCHUNK_OK) return;
    }
    call.entry_status = extract_current(call.reader, call.flags);
}

} // namespace

int unchunk_extract_entry(unchunk_reader* reader, const unchunk_entry* entry,
                          unchunk_directory directory, int flags) {
    if (!is_current(reader, entry) || (flags & ~EXTRACT_FLAGS) != 0) return UNCHUNK_E_ARGUMENT;
    const int started = start_writer(reader, directory, flags);
    if (started != UNCHUNK_OK) return started;
    extract_call call{reader, flags, false, UNCHUNK_OK, UNCHUNK_OK};
    const bool read = run_reading(reader, run_extract, &call);
    // A file cut short by the archive shrinking is removed here.
    end_writer(reader);
    return read ? call.entry_status : UNCHUNK_E_SHRANK;
}

int unchunk_extract_all(unchunk_reader* reader, unchunk_directory directory, int flags,
                        unchunk_entry_fn on_entry, void* context) {
    if (reader == nullptr || (flags & ~EXTRACT_FLAGS) != 0) return UNCHUNK_E_ARGUMENT;
    const int started = start_writer(reader, directory, flags);
    if (started != UNCHUNK_OK) return started;
    rewind_reader(reader);
    int first = UNCHUNK_OK;
    for (;;) {
        extract_call call{reader, flags, true, UNCHUNK_OK, UNCHUNK_OK};
        // The caller is told of each entry outside the guard, so that what
        // it does there is never jumped out of.
        if (!run_reading(reader, run_extract, &call)) {
            if (first == UNCHUNK_OK) first = UNCHUNK_E_SHRANK;
            break;
        }
        if (call.step_status != UNCHUNK_OK) {
            if (call.step_status != UNCHUNK_END && first == UNCHUNK_OK) first = call.step_status;
            break;
        }
        if (call.entry_status != UNCHUNK_OK && first == UNCHUNK_OK) first = call.entry_status;
        if (on_entry != nullptr && on_entry(context, &reader->entry, call.entry_status) != 0) {
            if (first == UNCHUNK_OK) first = UNCHUNK_E_STOPPED;
            break;
        }
    }
    end_writer(reader);
    return first;
}
