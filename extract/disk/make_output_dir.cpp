// SPDX-License-Identifier: MIT
#include "extract/disk/make_output_dir.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/host.h"

namespace {

// Keeps the failure of making the directory `path` (the first `length` bytes
// of the output directory), unless an earlier one since the last directory
// that served is kept already: that one is the cause of this one.
void note_make(make_directory_result made, size_t length, output_dir_failure* failure) {
    if (made != make_directory_result::failed) {
        failure->step = output_dir_step::ready;
        return;
    }
    if (failure->step == output_dir_step::make) return;
    failure->step = output_dir_step::make;
    failure->length = length;
    std::snprintf(failure->reason, sizeof failure->reason, "%s", last_error_text());
}

} // namespace

output_dir_step make_output_dir(const char* dir, output_dir_failure* failure) {
    const size_t length = std::strlen(dir);
    *failure = output_dir_failure{};
    char* const path = static_cast<char*>(std::malloc(length + 1));
    if (path == nullptr) {
        *failure = {output_dir_step::make, length, "out of memory"};
        return failure->step;
    }
    std::memcpy(path, dir, length + 1);
    // Each parent from the shallowest down. One that cannot be made is no
    // failure yet: a drive ("C:") or a root is no directory to make, and
    // one that exists under a name the host cannot query still serves; the
    // last step, into the directory itself, tells, and only then is a
    // failure to make one on the way its reason.
    for (size_t i = 1; i < length; ++i) {
        const bool separator = path[i] == HOST_SEPARATOR || path[i] == '/';
        if (!separator || path[i - 1] == HOST_SEPARATOR || path[i - 1] == '/') continue;
        const char kept = path[i];
        path[i] = '\0';
        note_make(make_directory(path), i, failure);
        path[i] = kept;
    }
    note_make(make_directory(path), length, failure);
    std::free(path);
    if (change_directory(dir)) {
        *failure = output_dir_failure{};
        return output_dir_step::ready;
    }
    if (failure->step != output_dir_step::make) {
        failure->step = output_dir_step::enter;
        failure->length = length;
        std::snprintf(failure->reason, sizeof failure->reason, "%s", last_error_text());
    }
    return failure->step;
}
