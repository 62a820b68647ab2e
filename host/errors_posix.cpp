// SPDX-License-Identifier: MIT
// Why a POSIX host call failed: errno in words, and whether it ran out of room.
#include <cerrno>
#include <cstring>

#include "host/host.h"

const char* last_error_text() {
    return std::strerror(errno);
}

bool last_error_is_out_of_space() {
#ifdef EDQUOT
    if (errno == EDQUOT) return true;
#endif
    return errno == ENOSPC;
}
