// SPDX-License-Identifier: MIT
#include "tests/guarded_buffer.h"

#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

// Rounds the body up to whole pages and maps one more inaccessible page on each side; for example,
// n = 5000 with 4096-byte pages gives a body of 8192 bytes and a mapping of 16384.
guarded_buffer::guarded_buffer(size_t n, flush side) : size(n) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t body = (n + page - 1) / page * page;
    mapping_size = body + 2 * page;
    mapping = mmap(nullptr, mapping_size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) std::abort();
    uint8_t* const first = static_cast<uint8_t*>(mapping) + page;
    if (body != 0 && mprotect(first, body, PROT_READ | PROT_WRITE) != 0) std::abort();
    // With flush::end, data begins body - n bytes into the body (3192 for n = 5000), so its last
    // byte touches the trailing guard page.
    data = side == flush::end ? first + body - n : first;
}

guarded_buffer::~guarded_buffer() {
    munmap(mapping, mapping_size);
}
