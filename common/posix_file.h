// SPDX-License-Identifier: MIT
#pragma once

#include "common/host_file.h"

// What a host_file holds on POSIX; only the POSIX host layers look inside.
inline int descriptor_of(host_file file) {
    return static_cast<int>(file.value);
}

inline host_file host_file_of(int descriptor) {
    return host_file{descriptor};
}
