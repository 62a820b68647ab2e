// SPDX-License-Identifier: MIT
// The clock on POSIX.
#include <time.h>

#include "host/host.h"

uint64_t coarse_clock_ms() {
    // The coarse clock is read from memory the kernel shares, with no
    // system call and no reading of the hardware's counter.
#if defined(CLOCK_MONOTONIC_COARSE)
    constexpr clockid_t CLOCK = CLOCK_MONOTONIC_COARSE;
#else
    constexpr clockid_t CLOCK = CLOCK_MONOTONIC;
#endif
    struct timespec now {};
    clock_gettime(CLOCK, &now);
    return uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_nsec) / 1000000;
}
