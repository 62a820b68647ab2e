// SPDX-License-Identifier: MIT
// What the POSIX host's files share: a host file or directory as the
// descriptor it holds, and what stat tells as a path_info. Included only by
// the POSIX host's files.
#pragma once

#include <sys/stat.h>

#include "host/host.h"

inline int descriptor_of(host_file file) {
    return static_cast<int>(file.value);
}

inline int descriptor_of(host_directory dir) {
    return static_cast<int>(dir.value);
}

inline host_file host_file_of(int descriptor) {
    return host_file{descriptor};
}

inline path_info info_of(const struct stat& st) {
    path_type type = path_type::other;
    if (S_ISDIR(st.st_mode))
        type = path_type::directory;
    else if (S_ISREG(st.st_mode))
        type = path_type::regular_file;
    else if (S_ISLNK(st.st_mode))
        type = path_type::symbolic_link;
    return {type, {uint64_t(st.st_dev), uint64_t(st.st_ino)}, uint64_t(st.st_size)};
}
