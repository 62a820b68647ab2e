// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "host/host.h"
#include "pack/list_tree.h"
#include "pack/pack_error.h"

// A file's whole content, read into memory. Never mapped: a mapped file that
// shrinks kills its reader with a fault, where a read just comes up short.
struct file_content {
    std::unique_ptr<uint8_t[]> owned;
    uint64_t size = 0;
    // Set instead of `owned` where the content is bytes a caller holds, for
    // as long as this is used.
    const uint8_t* borrowed = nullptr;

    std::span<const uint8_t> bytes() const {
        return {borrowed != nullptr ? borrowed : owned.get(), size_t(size)};
    }
};

// Gives at most `capacity` bytes at `bytes` and their count in `got`, 0 only
// at the end; false when the reading fails.
using read_some_fn = std::function<bool(uint8_t* bytes, size_t capacity, size_t* got)>;

enum class read_whole_result {
    read,
    failed,    // `read` failed
    too_large, // ARCHIVE_SIZE_LIMIT bytes or more: no entry holds them
};

// Reads through `read` to the end into `content`, with room for
// `expected_size` bytes and one more at first, which notices content that
// grew past it; more room as more comes. Whatever its size, a file is read
// so, and so is the content a library's caller hands over piece by piece.
read_whole_result read_whole(const read_some_fn& read, uint64_t expected_size,
                             file_content* content);

// The directory a worker last read a file in, kept open for the files after
// it: the listing hands them over directory by directory.
struct input_directory {
    std::string path;
    host_file directory;
    bool open = false;
};

void close_input_directory(input_directory* directory);

enum class load_result {
    loaded,
    // Not what the listing saw: a link, a FIFO or another file stands at its
    // name now, or its directory was replaced. The file is skipped.
    replaced,
    failed, // `error` says why
};

// Reads the whole of `file`, opened in its directory (through `directory`)
// without following a link, to its end whatever its size now; a file that
// ends before the size it had when opened shrank while being read, which
// fails. `on_opened`, when not empty, is called with the file's path between
// the opening and the reading.
load_result load_file(const tree_file& file, input_directory* directory,
                      const std::function<void(const std::string&)>& on_opened,
                      file_content* content, pack_error* error);
