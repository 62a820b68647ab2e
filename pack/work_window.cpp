// SPDX-License-Identifier: MIT
#include "pack/work_window.h"

#include <algorithm>

namespace {

// What the window ahead of the writer may hold, per thread: entries handed
// to the workers and not yet written.
constexpr size_t WINDOW_ENTRIES_PER_THREAD = 256;
constexpr uint64_t WINDOW_BYTES_PER_THREAD = uint64_t{64} << 20;
// Small entries go to the workers in batches: handing each over on its own
// costs more than compressing it.
constexpr size_t BATCH_ENTRIES = 32;
constexpr uint64_t BATCH_BYTES = uint64_t{1} << 20;

// Hands out the next entries: in bulk once the window has drained to half,
// so that the workers get full batches, and always at least one. A worker
// left idle, as behind one large file, gets one batch more even past the
// window's bytes.
void refill(work_window* w) {
    const bool starving = w->pool.starving();
    if (!w->entries.empty() && !starving &&
        !(w->entries.size() < w->entries_max / 2 && w->bytes < w->bytes_max / 2))
        return;
    bool past_bytes = starving;
    const size_t found = w->feed.found();
    while (w->next < found && (w->entries.empty() || (w->entries.size() < w->entries_max &&
                                                      (w->bytes < w->bytes_max || past_bytes)))) {
        entry_work& work = w->entries.emplace_back();
        work.file = w->feed.at(w->next);
        work.index = w->next;
        work.expected_size = work.file->size;
        w->bytes += work.expected_size;
        w->batch.push_back(&work);
        w->batch_bytes += work.expected_size;
        ++w->next;
        if (w->batch.size() >= BATCH_ENTRIES || w->batch_bytes >= BATCH_BYTES) {
            w->pool.submit(w->batch);
            w->batch_bytes = 0;
            past_bytes = false;
        }
    }
    if (!w->batch.empty()) {
        w->pool.submit(w->batch);
        w->batch_bytes = 0;
    }
}

} // namespace

work_window open_window(tree_feed& feed, const pack_options& options) {
    const uint32_t threads = std::max<uint32_t>(options.threads, 1);
    return {
        feed, WINDOW_ENTRIES_PER_THREAD * threads, WINDOW_BYTES_PER_THREAD * threads, {}, 0, 0, {},
        0,    worker_pool(threads, options)};
}

entry_work* next_done(work_window* w) {
    refill(w);
    // All that the listing has found so far is written: wait for more.
    if (w->entries.empty()) {
        if (w->feed.at(w->next) == nullptr) return nullptr;
        refill(w);
    }
    entry_work& work = w->entries.front();
    // Woken early while a worker is idle and more can be handed out.
    while (!w->pool.wait_for(work, w->next < w->feed.found() && w->entries.size() < w->entries_max))
        refill(w);
    return &work;
}

void retire_front(work_window* w) {
    w->bytes -= w->entries.front().expected_size;
    w->entries.pop_front();
}
