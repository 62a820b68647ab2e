// SPDX-License-Identifier: MIT
#include "extract/disk/written_names.h"

#include <cstring>

#include "common/archive_format.h"
#include "extract/name_components.h"
#include "host/host.h"

namespace {

// The name as the host file system tells names apart. Where the host cannot
// say, its letters A to Z stand for themselves in either case, as every file
// system that ignores case reads them.
bool fold_name(const char* name, char* out, size_t capacity) {
    char separated[NAME_TEXT_BUFFER_SIZE];
    const size_t length = std::strlen(name);
    if (length >= sizeof separated || length >= capacity) return false;
    // Where the writer does not split at '/', the file system does.
    for (size_t i = 0; i <= length; ++i) separated[i] = name[i] == '/' ? NAME_SEPARATOR : name[i];
    if (file_system_key(separated, out, capacity)) return true;
    const bool ignores_case = HOST_SYSTEM == host_system::windows;
    for (size_t i = 0; i <= length; ++i) {
        const char c = separated[i];
        out[i] = ignores_case && c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    }
    return true;
}

} // namespace

bool note_written(written_names* names, const char* name) {
    char key[NAME_TEXT_BUFFER_SIZE];
    if (!fold_name(name, key, sizeof key)) return false;
    bool added = false;
    return add_name(&names->names, key, &added) != nullptr && !added;
}

void release_written_names(written_names* names) {
    release_names(&names->names);
}
