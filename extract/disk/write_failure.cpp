// SPDX-License-Identifier: MIT
#include "extract/disk/write_failure.h"

#include <cstdio>
#include <cstring>

#include "common/archive_format.h"
#include "extract/name_components.h"

namespace {

// True for the archive's own separator, and also for '/' on a host that splits names there.
bool splits_name(char c) {
    return c == NAME_SEPARATOR || (c == '/' && HOST_SPLITS_NAMES_AT_SLASH);
}

} // namespace

void explain_write_failure(const char* name, write_step step, const char* error_text,
                           const file_identity* archive, char* out, size_t size) {
    // A failed write or replace is told with the host's error alone; only a failed create is
    // looked into further.
    if (step != write_step::create) {
        std::snprintf(out, size, "cannot %s: %s", step == write_step::write ? "write" : "replace",
                      error_text);
        return;
    }
    const size_t length = std::strlen(name);
    if (length == 0) {
        std::snprintf(out, size, "empty name");
        return;
    }
    if (splits_name(name[length - 1])) {
        std::snprintf(out, size, "no file name after the last separator");
        return;
    }
    char path[NAME_TEXT_BUFFER_SIZE];
    // A name too long to copy into `path` cannot be queried, so only the host's error is given.
    if (length >= sizeof path) {
        std::snprintf(out, size, "cannot create: %s", error_text);
        return;
    }
    // Copies the terminator too (i <= length), turning each archive separator into the host's.
    for (size_t i = 0; i <= length; ++i)
        path[i] = name[i] == NAME_SEPARATOR ? HOST_SEPARATOR : name[i];
    // The first directory on the way that is something else stops the
    // writer; the name is quoted up to it, as the archive spells it.
    for (size_t i = 0; i < length; ++i) {
        // A leading separator has no directory before it. Each prefix is cut at its separator,
        // queried, then restored.
        if (!splits_name(name[i]) || i == 0) continue;
        path[i] = '\0';
        path_info info;
        const bool found = query_path(path, links::follow, &info);
        path[i] = HOST_SEPARATOR;
        if (found && info.type != path_type::directory) {
            // For "a\b\c", where "a\b" is a file, this quotes "a\b".
            std::snprintf(out, size, "not a directory: %.*s", int(i), name);
            return;
        }
    }
    path_info info;
    // Links are not followed here, so the name itself is looked at.
    if (query_path(path, links::do_not_follow, &info)) {
        if (info.type == path_type::directory) {
            std::snprintf(out, size, "a directory stands there");
            return;
        }
        if (archive != nullptr && same_file(info.identity, *archive)) {
            std::snprintf(out, size, "is the archive being read");
            return;
        }
    }
    std::snprintf(out, size, "cannot create: %s", error_text);
}
