// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "pack/entry_work.h"
#include "pack/pack_archive.h"
#include "pack/tree_feed.h"
#include "pack/worker_pool.h"

// The entries ahead of the writer: handed to the workers in the tree's order
// and written in that order from the front, while more are handed out at the
// back. How far it runs ahead decides how busy the workers stay, and how much
// memory the read files take.
struct work_window {
    tree_feed& feed;
    const size_t entries_max;
    const uint64_t bytes_max;
    std::deque<entry_work> entries; // from the next to be written on, in order
    uint64_t bytes = 0;             // their sizes as the listing saw them
    size_t next = 0;                // the feed's next file to hand out
    std::vector<entry_work*> batch; // handed out, not yet submitted
    uint64_t batch_bytes = 0;
    worker_pool pool; // last: its workers stop before the entries they hold go
};

// A window over `feed`, its size and its workers after `options.threads`.
work_window open_window(tree_feed& feed, const pack_options& options);

// The entry to write next, once a worker is through with it; nullptr when
// the listing has ended and every file it found has been written. Hands out
// more entries while it waits.
entry_work* next_done(work_window* window);

// Lets go of the entry next_done gave, once it is written.
void retire_front(work_window* window);
