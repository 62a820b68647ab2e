// SPDX-License-Identifier: MIT
#include "tests/support/guarded_region.h"

#include <cstdlib>
#include <cstring>
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <unistd.h>

// body rounds n up to whole pages. For example, n = 5000 with 4096-byte pages gives a body of 8192
// and a mapping of 16384.
guarded_region::guarded_region(size_t n) : capacity(n) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t body = (n + page - 1) / page * page;
    mapping_size = body + 2 * page;
    // The whole mapping starts inaccessible. Only the body is opened, which leaves one guard page
    // on each side.
    mapping = mmap(nullptr, mapping_size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) std::abort();
    uint8_t* const first = static_cast<uint8_t*>(mapping) + page;
    // With n = 0 the body is empty and nothing is opened, so start points at the upper guard page.
    if (body != 0 && mprotect(first, body, PROT_READ | PROT_WRITE) != 0) std::abort();
    // start is offset so the last byte sits right below the upper guard page. With 5000 bytes,
    // 3192 unused bytes lie before start.
    start = first + body - n;
}

guarded_region::~guarded_region() {
    // The sanitizer keeps its poisoning past the unmapping; a later mapping at
    // the same address must not inherit it.
    ASAN_UNPOISON_MEMORY_REGION(start, capacity);
    munmap(mapping, mapping_size);
}

uint8_t* guarded_tail(const guarded_region& region, size_t n) {
    if (n > region.capacity) std::abort();
    const size_t slack = region.capacity - n;
    // The whole region is unpoisoned first, so poison left by an earlier, shorter placement does
    // not cover bytes this call hands out.
    ASAN_UNPOISON_MEMORY_REGION(region.start, region.capacity);
    ASAN_POISON_MEMORY_REGION(region.start, slack);
    return region.start + slack;
}

uint8_t* place_at_tail(const guarded_region& region, std::span<const uint8_t> content) {
    uint8_t* const at = guarded_tail(region, content.size());
    // memcpy is skipped for empty content, whose data pointer may be null.
    if (!content.empty()) std::memcpy(at, content.data(), content.size());
    return at;
}
