// SPDX-License-Identifier: MIT
#include "pack/load_file.h"

#include "common/archive_format.h"

namespace {

// Files this large are mapped rather than copied into memory.
constexpr uint64_t MAP_THRESHOLD = uint64_t{1} << 20;

} // namespace

bool load_file(const std::string& path, uint64_t expected_size, file_content* content,
               pack_error* error) {
    host_file file;
    if (!open_for_reading(path.c_str(), &file)) {
        *error = host_error(pack_error_code::cannot_read, path);
        return false;
    }
    uint64_t size = expected_size;
    if (expected_size >= MAP_THRESHOLD && !query_file_size(file, &size)) {
        *error = host_error(pack_error_code::cannot_read, path);
        close_file(file);
        return false;
    }
    if (size >= ARCHIVE_SIZE_LIMIT) {
        *error = path_error(pack_error_code::file_too_large, path);
        close_file(file);
        return false;
    }
    if (size >= MAP_THRESHOLD &&
        map_open_file(file, size, map_paging::sequential, &content->mapped)) {
        content->size = size;
        close_file(file);
        return true;
    }
    std::vector<uint8_t>& owned = content->owned;
    // One byte of room more than expected notices a file that grew.
    owned.resize(size_t(size) + 1);
    size_t have = 0;
    for (;;) {
        if (have == owned.size()) owned.resize(have + 1 + have / 2);
        size_t n = 0;
        if (!read_some(file, owned.data() + have, owned.size() - have, &n)) {
            *error = host_error(pack_error_code::cannot_read, path);
            close_file(file);
            return false;
        }
        if (n == 0) break;
        have += n;
        if (have >= ARCHIVE_SIZE_LIMIT) {
            *error = path_error(pack_error_code::file_too_large, path);
            close_file(file);
            return false;
        }
    }
    close_file(file);
    owned.resize(have);
    content->size = have;
    return true;
}
