// SPDX-License-Identifier: MIT
// Why a Win32 host call failed: the system's message for the last error, and
// whether it ran out of room.
#include <cstdio>
#include <windows.h>

#include "host/host.h"

const char* last_error_text() {
    const DWORD error = GetLastError();
    static thread_local char text[512];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, text, sizeof text, nullptr);
    if (length == 0) {
        std::snprintf(text, sizeof text, "error %lu", static_cast<unsigned long>(error));
        return text;
    }
    // The system's messages end with a line break and often a full stop.
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                          text[length - 1] == ' ' || text[length - 1] == '.'))
        --length;
    text[length] = '\0';
    return text;
}

bool last_error_is_out_of_space() {
    // ERROR_DISK_QUOTA_EXCEEDED, which not every set of headers names.
    constexpr DWORD QUOTA_EXCEEDED = 1295;
    const DWORD error = GetLastError();
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL || error == QUOTA_EXCEEDED;
}
