// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

// An open file of the host, as both host layers hand it around: a descriptor
// on POSIX, a HANDLE on Windows. Either fits in an intptr_t, so no host header
// reaches the code that only passes the file along.
struct host_file {
    intptr_t value = -1;
};

// Writes all `count` bytes, repeating short writes; false if any write fails,
// with the host's last error saying why.
bool write_all(host_file file, const uint8_t* bytes, size_t count);
// False if the close reports an error (the data may not have reached the file).
bool close_file(host_file file);
