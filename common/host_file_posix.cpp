// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cerrno>
#include <unistd.h>

#include "common/host_file.h"
#include "common/posix_file.h"

bool write_all(host_file file, const uint8_t* bytes, size_t count) {
    // Requests of 128 KiB run several times faster here than one request of
    // a hundred mebibytes, and steadier than requests of a mebibyte. The
    // kernel backs each with page-cache folios no larger than the request;
    // small ones come from memory at hand, where large ones may need memory
    // that a virtual machine's host has taken back since it was freed.
    constexpr size_t WRITE_REQUEST_MAX = size_t{128} << 10;
    while (count > 0) {
        const ssize_t n = write(descriptor_of(file), bytes, std::min(count, WRITE_REQUEST_MAX));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

bool close_file(host_file file) {
    return close(descriptor_of(file)) == 0;
}
