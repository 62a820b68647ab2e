// SPDX-License-Identifier: MIT
#include "pack/load_file.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "common/archive_format.h"

namespace {

// Opens the directory holding `file` in `directory`, unless it is open
// there already. By path, following links on the way: the identity the
// listing saw alone says whether it is still the same directory.
open_at_result enter_directory(const tree_file& file, input_directory* directory) {
    const std::string_view path(file.path.data(), file.base_name_at - 1);
    if (directory->open && directory->path == path) return open_at_result::opened;
    close_input_directory(directory);
    directory->path.assign(path);
    const open_at_result opened =
        open_directory_at(host_file{}, directory->path.c_str(), directory->path.c_str(),
                          &file.directory_identity, &directory->directory);
    directory->open = opened == open_at_result::opened;
    return opened;
}

// Reads `file` to its end into `content`: as many bytes as when it was
// opened, `size`, else it shrank.
bool read_file(host_file file, uint64_t size, const std::string& path, file_content* content,
               pack_error* error) {
    // The host's reason is taken at once, before the buffer is let go.
    const read_some_fn read = [&](uint8_t* bytes, size_t capacity, size_t* got) {
        if (read_some(file, bytes, capacity, got)) return true;
        *error = host_error(pack_error_code::cannot_read, path);
        return false;
    };
    switch (read_whole(read, size, content)) {
    case read_whole_result::read:
        break;
    case read_whole_result::failed:
        return false;
    case read_whole_result::too_large:
        *error = path_error(pack_error_code::file_too_large, path);
        return false;
    }
    if (content->size < size) {
        *error = path_error(pack_error_code::file_shrank, path);
        error->byte_count = size - content->size;
        *content = {};
        return false;
    }
    return true;
}

} // namespace

void close_input_directory(input_directory* directory) {
    if (directory->open) close_file(directory->directory);
    directory->open = false;
}

load_result load_file(const tree_file& file, input_directory* directory,
                      const std::function<void(const std::string&)>& on_opened,
                      file_content* content, pack_error* error) {
    open_at_result opened = enter_directory(file, directory);
    host_file handle;
    uint64_t size = 0;
    if (opened == open_at_result::opened)
        opened = open_file_at(directory->directory, file.path.c_str() + file.base_name_at,
                              file.path.c_str(), &file.identity, &handle, &size);
    if (opened == open_at_result::changed) return load_result::replaced;
    if (opened == open_at_result::failed) {
        *error = host_error(pack_error_code::cannot_read, file.path);
        return load_result::failed;
    }
    if (on_opened) on_opened(file.path);
    bool read = false;
    if (size >= ARCHIVE_SIZE_LIMIT)
        *error = path_error(pack_error_code::file_too_large, file.path);
    else
        read = read_file(handle, size, file.path, content, error);
    close_file(handle);
    return read ? load_result::loaded : load_result::failed;
}

read_whole_result read_whole(const read_some_fn& read, uint64_t expected_size,
                             file_content* content) {
    size_t capacity = size_t(expected_size) + 1;
    std::unique_ptr<uint8_t[]> bytes = std::make_unique_for_overwrite<uint8_t[]>(capacity);
    // The read faults the buffer in as it fills it: a large file then costs
    // a fault per huge page rather than one per page.
    advise_huge_pages(bytes.get(), capacity);
    size_t have = 0;
    for (;;) {
        if (have == capacity) {
            const size_t larger = have + 1 + have / 2;
            std::unique_ptr<uint8_t[]> moved = std::make_unique_for_overwrite<uint8_t[]>(larger);
            std::memcpy(moved.get(), bytes.get(), have);
            bytes = std::move(moved);
            capacity = larger;
        }
        size_t n = 0;
        if (!read(bytes.get() + have, capacity - have, &n)) return read_whole_result::failed;
        if (n == 0) break;
        have += n;
        if (have >= ARCHIVE_SIZE_LIMIT) return read_whole_result::too_large;
    }
    content->owned = std::move(bytes);
    content->size = have;
    content->borrowed = nullptr;
    return read_whole_result::read;
}
