// SPDX-License-Identifier: MIT
#include "extract/write_output_file.h"

#include <cstdlib>
#include <cstring>

#include "common/archive_format.h"
#include "extract/extract_archive.h"
#include "host/host.h"

namespace {

// Whether the writer makes the directory up to `c`: at the archive's
// separator everywhere, and at '/' where the host reads it as one too.
bool splits_name(char c) {
    return c == NAME_SEPARATOR || (c == '/' && HOST_SPLITS_NAMES_AT_SLASH);
}

// Ensures the directory named by the working copy's current contents exists.
bool ensure_prefix(const char* prefix) {
    // A path that cannot be queried, for whatever reason, is taken as nothing
    // there.
    bool is_directory = false;
    if (!query_is_directory(prefix, &is_directory))
        return make_directory(prefix) != make_directory_result::failed;
    return is_directory;
}

bool make_directories_and_write(const char* name, char* path, const uint8_t* bytes, uint32_t count,
                                const file_identity* archive) {
    const char* last = nullptr;
    for (const char* p = name; *p != '\0'; ++p)
        if (splits_name(*p)) last = p;
    if (last != nullptr) {
        const size_t directory_end = static_cast<size_t>(last - name);
        path[directory_end] = '\0';
        for (size_t i = 0; i < directory_end; ++i) {
            if (!splits_name(name[i])) continue;
            path[i] = '\0';
            if (!ensure_prefix(path)) return false;
            path[i] = HOST_SEPARATOR;
        }
        // The directory part is made without a query first; whatever already
        // stands there is left for the file creation to judge.
        if (make_directory(path) == make_directory_result::failed) return false;
        path[directory_end] = HOST_SEPARATOR;
    }
    // What already stands at the name is removed and a new file made, never
    // written through: a link there could lead out of the directory, a hard
    // link would change its other names too, and a FIFO would block the run.
    host_file file;
    if (create_replacing(path, archive, &file) != replace_result::created) return false;
    const bool written = write_all(file, bytes, count);
    return close_file(file) && written;
}

} // namespace

bool write_output_file(const char* name, const uint8_t* bytes, uint32_t count) {
    return write_output_file_sparing(name, bytes, count, nullptr);
}

bool write_output_file_sparing(const char* name, const uint8_t* bytes, uint32_t count,
                               const file_identity* archive) {
    // The host path is a working copy of the name with each backslash turned
    // into the host's separator; the name itself decides where to split.
    const size_t length = std::strlen(name);
    char* const path = static_cast<char*>(std::malloc(length + 1));
    if (path == nullptr) return false;
    for (size_t i = 0; i <= length; ++i)
        path[i] = name[i] == NAME_SEPARATOR ? HOST_SEPARATOR : name[i];
    const bool written = make_directories_and_write(name, path, bytes, count, archive);
    std::free(path);
    return written;
}

namespace {

bool write_through(void* archive, const char* name, const uint8_t* bytes, uint32_t count) {
    return write_output_file_sparing(name, bytes, count,
                                     static_cast<const file_identity*>(archive));
}

} // namespace

output_sink disk_sink(const file_identity* archive) {
    return {write_through, const_cast<file_identity*>(archive)};
}
