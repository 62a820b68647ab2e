// SPDX-License-Identifier: MIT
#include "pack/tree_feed.h"

tree_feed::tree_feed(const std::string& root, std::vector<excluded_file> excluded,
                     const name_encoding* encoding, bool list_first)
    : root_(root), excluded_(std::move(excluded)), encoding_(encoding) {
    // With list_first the constructor returns only after the whole tree is listed, so ended_ is
    // already true and lister_ is never started or joined.
    if (list_first)
        list();
    else
        lister_ = std::thread([this] { list(); });
}

tree_feed::~tree_feed() {
    {
        std::lock_guard lock(mutex_);
        // This is set under the lock that the listing's callback takes before each push, so the
        // callback sees it at its next file; the join then waits for list() to finish.
        abandoned_ = true;
    }
    if (lister_.joinable()) lister_.join();
}

const tree_file* tree_feed::at(size_t index) {
    std::unique_lock lock(mutex_);
    // Each file that list() pushes wakes this wait, and so does the listing's end, so an index
    // past the last file gives nullptr instead of waiting forever.
    found_.wait(lock, [&] { return index < files_.size() || ended_; });
    return index < files_.size() ? &files_[index] : nullptr;
}

size_t tree_feed::found() {
    std::lock_guard lock(mutex_);
    return files_.size();
}

const tree_listing& tree_feed::result() {
    std::unique_lock lock(mutex_);
    found_.wait(lock, [&] { return ended_; });
    return result_;
}

void tree_feed::list() {
    tree_listing result = list_tree(root_, excluded_, encoding_, [this](tree_file&& file) {
        {
            std::lock_guard lock(mutex_);
            // Returning false tells list_tree that the feed has been abandoned.
            if (abandoned_) return false;
            files_.push_back(std::move(file));
        }
        found_.notify_all();
        return true;
    });
    {
        std::lock_guard lock(mutex_);
        result_ = std::move(result);
        // The result and ended_ are set together under the lock, so result() never sees the end
        // without its result.
        ended_ = true;
    }
    found_.notify_all();
}
