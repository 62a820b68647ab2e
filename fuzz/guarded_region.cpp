// SPDX-License-Identifier: MIT
#include "fuzz/guarded_region.h"

#include <cstdlib>
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <unistd.h>

// Rounds the capacity up to whole pages, maps them plus one more page as inaccessible, then opens
// only the body, so the returned start sits capacity bytes before the closed page; for example,
// capacity 5000 with 4096-byte pages gives body 8192 and start at offset 3192.
guarded_region make_guarded_region(size_t capacity) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t body = (capacity + page - 1) / page * page;
    void* const mapping = mmap(nullptr, body + page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) std::abort();
    uint8_t* const first = static_cast<uint8_t*>(mapping);
    if (body != 0 && mprotect(first, body, PROT_READ | PROT_WRITE) != 0) std::abort();
    return {first + body - capacity, capacity};
}

uint8_t* guarded_tail(const guarded_region& region, size_t n) {
    if (n > region.capacity) std::abort();
    const size_t slack = region.capacity - n;
    // The whole region is unpoisoned first so that poison left by an earlier call with a smaller n
    // does not linger over bytes this tail now uses.
    ASAN_UNPOISON_MEMORY_REGION(region.start, region.capacity);
    ASAN_POISON_MEMORY_REGION(region.start, slack);
    return region.start + slack;
}
