// SPDX-License-Identifier: MIT
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/host.h"
#include "pack/list_tree.h"

// The tree's files as the listing finds them. The listing runs in a thread
// of its own, so that the workers start on the first files while it goes
// on; or first, to its end, when the totals must be known before packing
// starts.
class tree_feed {
  public:
    tree_feed(const std::string& root, std::vector<excluded_file> excluded,
              const name_encoding* encoding, bool list_first);
    tree_feed(const tree_feed&) = delete;
    tree_feed& operator=(const tree_feed&) = delete;
    ~tree_feed();

    // The file at `index`, once the listing has found it; nullptr when the
    // listing ended before it. Its address stays the same.
    const tree_file* at(size_t index);
    size_t found();
    // Waits for the listing's end; what it found besides the files.
    const tree_listing& result();

  private:
    void list();

    const std::string root_;
    const std::vector<excluded_file> excluded_;
    const name_encoding* const encoding_;
    std::mutex mutex_;
    std::condition_variable found_;
    std::deque<tree_file> files_; // appended to only: its elements never move
    tree_listing result_;
    bool ended_ = false;
    bool abandoned_ = false;
    std::thread lister_;
};
