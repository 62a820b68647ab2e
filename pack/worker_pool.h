// SPDX-License-Identifier: MIT
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "pack/dedupe.h"
#include "pack/entry_work.h"
#include "pack/pack_archive.h"

// A fixed set of threads that read, hash and compress the entries handed to
// them, in batches and in any order; the writer waits for each entry in turn
// and so writes the same archive whatever the number of threads.
class worker_pool {
  public:
    worker_pool(uint32_t threads, const pack_options& options);
    worker_pool(const worker_pool&) = delete;
    worker_pool& operator=(const worker_pool&) = delete;
    ~worker_pool();

    // Hands the entries over and empties `batch`.
    void submit(std::vector<entry_work*>& batch);
    // Waits until `work` is done or, when `or_idle`, until a worker has
    // nothing to do; true when `work` is done.
    bool wait_for(const entry_work& work, bool or_idle);
    // A worker waits for work: every batch handed over has been taken, and
    // not every worker is busy.
    bool starving();

  private:
    bool starving_locked() const;
    void prepare(entry_work& work, input_directory* directory);
    void run();

    const pack_options& options_;
    std::mutex mutex_;
    std::condition_variable job_ready_;
    std::condition_variable job_done_;
    std::deque<std::vector<entry_work*>> jobs_;
    bool stopping_ = false;
    size_t busy_ = 0;          // workers with a batch in hand
    hash_sightings sightings_; // lowest index read so far for each hash
    std::vector<std::thread> threads_;
};
