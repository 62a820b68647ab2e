// SPDX-License-Identifier: MIT
#include "extract/disk/make_output_dir.h"

#include <cstdlib>
#include <cstring>

#include "host/host.h"

bool make_output_dir(const char* dir) {
    const size_t length = std::strlen(dir);
    char* const path = static_cast<char*>(std::malloc(length + 1));
    if (path == nullptr) return false;
    std::memcpy(path, dir, length + 1);
    // Each parent from the shallowest down. One that cannot be made is no
    // failure yet: a drive ("C:") or a root is no directory to make, and
    // one that exists under a name the host cannot query still serves; the
    // last step, into the directory itself, tells.
    for (size_t i = 1; i < length; ++i) {
        const bool separator = path[i] == HOST_SEPARATOR || path[i] == '/';
        if (!separator || path[i - 1] == HOST_SEPARATOR || path[i - 1] == '/') continue;
        const char kept = path[i];
        path[i] = '\0';
        make_directory(path);
        path[i] = kept;
    }
    make_directory(path);
    std::free(path);
    return change_directory(dir);
}
