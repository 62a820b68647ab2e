// SPDX-License-Identifier: MIT
#include <algorithm>

#include "common/host_file.h"
#include "common/win32_file.h"

bool write_all(host_file file, const uint8_t* bytes, size_t count) {
    // A mebibyte at most, which keeps every request within the DWORD that
    // WriteFile takes. The POSIX layer's smaller requests suit the Linux page
    // cache; nothing measured on Windows asks for them.
    constexpr size_t WRITE_REQUEST_MAX = size_t{1} << 20;
    while (count > 0) {
        DWORD written = 0;
        if (!WriteFile(handle_of(file), bytes,
                       static_cast<DWORD>(std::min(count, WRITE_REQUEST_MAX)), &written, nullptr))
            return false;
        // A disk file takes some bytes of every request; a write that takes
        // none would have this loop spin forever.
        if (written == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        bytes += written;
        count -= written;
    }
    return true;
}

bool close_file(host_file file) {
    return CloseHandle(handle_of(file)) != 0;
}
