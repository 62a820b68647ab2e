// SPDX-License-Identifier: MIT
// Preloaded into a program to count the bytes it holds on the heap and report
// the peak when it exits, to the file named by HEAP_PEAK_FILE (or stderr).
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <malloc.h>

namespace {

// Counts bytes by malloc_usable_size, so the allocator's rounding is included; peak is the largest
// value current has reached.
std::atomic<size_t> current{0};
std::atomic<size_t> peak{0};

using malloc_fn = void* (*)(size_t);
using free_fn = void (*)(void*);
using calloc_fn = void* (*)(size_t, size_t);
using realloc_fn = void* (*)(void*, size_t);

malloc_fn real_malloc;
free_fn real_free;
calloc_fn real_calloc;
realloc_fn real_realloc;

// dlsym may itself allocate through calloc before the real one is known.
alignas(16) char bootstrap[4096];
// Before the real functions are known, calloc requests that fit are carved from bootstrap in
// 16-byte steps and never reclaimed, which is why free ignores them.
size_t bootstrap_used = 0;

void resolve() {
    if (real_malloc != nullptr) return;
    // calloc is looked up first, so calloc calls made inside the later lookups reach the real one.
    real_calloc = reinterpret_cast<calloc_fn>(dlsym(RTLD_NEXT, "calloc"));
    real_malloc = reinterpret_cast<malloc_fn>(dlsym(RTLD_NEXT, "malloc"));
    real_free = reinterpret_cast<free_fn>(dlsym(RTLD_NEXT, "free"));
    real_realloc = reinterpret_cast<realloc_fn>(dlsym(RTLD_NEXT, "realloc"));
}

void add(void* p) {
    if (p == nullptr) return;
    const size_t now = current += malloc_usable_size(p);
    size_t seen = peak.load();
    // Raises peak to now unless another thread has stored a larger value; each failed exchange
    // reloads seen.
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
}

void sub(void* p) {
    if (p != nullptr) current -= malloc_usable_size(p);
}

bool is_bootstrap(void* p) {
    return static_cast<char*>(p) >= bootstrap &&
           static_cast<char*>(p) < bootstrap + sizeof bootstrap;
}

// Its destructor runs during static destruction and writes the peak as one decimal line.
struct reporter {
    ~reporter() {
        const char* path = std::getenv("HEAP_PEAK_FILE");
        FILE* f = path != nullptr ? std::fopen(path, "w") : stderr;
        if (f == nullptr) return;
        std::fprintf(f, "%zu\n", peak.load());
        if (f != stderr) std::fclose(f);
    }
} report_at_exit;

} // namespace

extern "C" {

void* malloc(size_t n) {
    resolve();
    void* p = real_malloc(n);
    add(p);
    return p;
}

void* calloc(size_t count, size_t n) {
    if (real_calloc == nullptr) {
        if (real_malloc == nullptr && bootstrap_used + count * n <= sizeof bootstrap) {
            void* p = bootstrap + bootstrap_used;
            bootstrap_used += (count * n + 15) / 16 * 16;
            return p;
        }
        resolve();
    }
    void* p = real_calloc(count, n);
    add(p);
    return p;
}

void* realloc(void* old, size_t n) {
    resolve();
    // The old block is uncounted first because realloc may move or release it; on failure it stays
    // valid and is counted again.
    sub(old);
    void* p = real_realloc(old, n);
    add(p != nullptr ? p : old);
    return p;
}

void free(void* p) {
    if (p == nullptr || is_bootstrap(p)) return;
    resolve();
    sub(p);
    real_free(p);
}
}
