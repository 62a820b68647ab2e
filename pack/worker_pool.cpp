// SPDX-License-Identifier: MIT
#include "pack/worker_pool.h"

worker_pool::worker_pool(uint32_t threads, const pack_options& options) : options_(options) {
    for (uint32_t i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

worker_pool::~worker_pool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Batches not yet taken are dropped, so a worker exits once its current batch is done; the
        // entries in the dropped batches are never marked done.
        jobs_.clear();
    }
    job_ready_.notify_all();
    // Each join waits for that worker to finish the batch it already holds.
    for (std::thread& t : threads_) t.join();
}

void worker_pool::submit(std::vector<entry_work*>& batch) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(batch));
    }
    // A moved-from vector is valid but unspecified, so clear() leaves the caller an empty batch to
    // fill again.
    batch.clear();
    job_ready_.notify_one();
}

bool worker_pool::wait_for(const entry_work& work, bool or_idle) {
    std::unique_lock lock(mutex_);
    // or_idle lets the writer wake to hand out more work when a worker is waiting; every finished
    // batch notifies all waiters, so the predicate is checked again each time.
    job_done_.wait(lock, [&] { return work.done || (or_idle && starving_locked()); });
    return work.done;
}

bool worker_pool::starving() {
    std::lock_guard lock(mutex_);
    return starving_locked();
}

bool worker_pool::starving_locked() const {
    // For example, with 4 threads, an empty queue and busy_ at 3, one worker waits and this
    // returns true.
    return jobs_.empty() && busy_ < threads_.size();
}

void worker_pool::prepare(entry_work& work, input_directory* directory) {
    const load_result loaded =
        load_file(*work.file, directory, options_.on_opened, &work.content, &work.error);
    work.replaced = loaded == load_result::replaced;
    // Any result other than loaded stops here, so the entry is neither hashed nor packed.
    if (loaded != load_result::loaded) return;
    if (options_.dedupe) {
        work.key = key_of(work.content.bytes());
        std::lock_guard lock(mutex_);
        // sightings_ is shared by every worker, so note_hash runs under the pool's lock; an entry
        // marked as a likely copy skips compression.
        work.likely_copy = note_hash(&sightings_, work.key.hash, work.index);
    }
    if (!work.likely_copy) pack_entry(&work, options_);
}

void worker_pool::run() {
    input_directory directory;
    for (;;) {
        std::vector<entry_work*> batch;
        {
            std::unique_lock lock(mutex_);
            job_ready_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            // The queue is empty here only when stopping_ is set, because the destructor cleared
            // it, so the worker leaves its loop.
            if (jobs_.empty()) break;
            batch = std::move(jobs_.front());
            jobs_.pop_front();
            // busy_ rises under the same lock that pops the batch, so starving_locked never sees
            // an empty queue while a taken batch is still uncounted.
            ++busy_;
        }
        for (entry_work* work : batch) prepare(*work, &directory);
        {
            std::lock_guard lock(mutex_);
            // Done is set under the lock that wait_for reads it under, and for the whole batch at
            // once, so the writer waits for a batch's last entry before it can write the first.
            for (entry_work* work : batch) work->done = true;
            --busy_;
        }
        job_done_.notify_all();
    }
    // Each worker keeps one input_directory across all its batches and closes it once, on exit.
    close_input_directory(&directory);
}
