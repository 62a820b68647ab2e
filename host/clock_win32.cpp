// SPDX-License-Identifier: MIT
// The clock on Win32.
#include <windows.h>

#include "host/host.h"

uint64_t coarse_clock_ms() {
    // The tick count is read from memory the system shares, ticking every
    // 10 to 16 milliseconds.
    return GetTickCount64();
}
