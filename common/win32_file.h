// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include "common/host_file.h"

// What a host_file holds on Windows; only the Win32 host layers look inside.
// The default host_file, -1, is INVALID_HANDLE_VALUE.
inline HANDLE handle_of(host_file file) {
    return reinterpret_cast<HANDLE>(file.value);
}

inline host_file host_file_of(HANDLE handle) {
    return host_file{reinterpret_cast<intptr_t>(handle)};
}
