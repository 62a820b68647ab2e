// SPDX-License-Identifier: MIT
#include "pack/worker_pool.h"

worker_pool::worker_pool(uint32_t threads, const pack_options& options) : options_(options) {
    for (uint32_t i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

worker_pool::~worker_pool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    job_ready_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void worker_pool::submit(std::vector<entry_work*>& batch) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(batch));
    }
    batch.clear();
    job_ready_.notify_one();
}

bool worker_pool::wait_for(const entry_work& work, bool or_idle) {
    std::unique_lock lock(mutex_);
    job_done_.wait(lock, [&] { return work.done || (or_idle && starving_locked()); });
    return work.done;
}

bool worker_pool::starving() {
    std::lock_guard lock(mutex_);
    return starving_locked();
}

bool worker_pool::starving_locked() const {
    return jobs_.empty() && busy_ < threads_.size();
}

void worker_pool::prepare(entry_work& work) {
    if (options_.before_load) options_.before_load(work.file->path);
    if (!load_file(work.file->path, work.expected_size, &work.content, &work.error)) return;
    if (options_.dedupe) {
        work.key = key_of(work.content.bytes());
        std::lock_guard lock(mutex_);
        work.likely_copy = note_hash(&sightings_, work.key.hash, work.index);
    }
    if (!work.likely_copy) pack_entry(&work, options_);
}

void worker_pool::run() {
    for (;;) {
        std::vector<entry_work*> batch;
        {
            std::unique_lock lock(mutex_);
            job_ready_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            batch = std::move(jobs_.front());
            jobs_.pop_front();
            ++busy_;
        }
        for (entry_work* work : batch) prepare(*work);
        {
            std::lock_guard lock(mutex_);
            for (entry_work* work : batch) work->done = true;
            --busy_;
        }
        job_done_.notify_all();
    }
}
