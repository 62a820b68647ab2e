#pragma once

#include <cstddef>
#include <cstdint>

// The few host services the extractor needs, in the shape the walk and the
// writer expect of them. This is the only file set that talks to the OS.

// A read-only mapping of a whole file.
struct mapped_file {
    int fd = -1;
    const uint8_t* view = nullptr;
    uint64_t size = 0;
};

// Opens, sizes and maps `path` read-only. Fails for anything but a non-empty
// regular file below `size_limit` bytes that can be mapped; on failure nothing
// is left open.
bool map_file(const char* path, uint64_t size_limit, mapped_file* file);
// Unmaps the view, then closes the file: the reverse of their creation.
void unmap_file(mapped_file* file);

// Asks that the whole huge pages inside [p, p + n) be backed by huge pages
// when first touched: a large output buffer then costs a fault per 2 MiB
// rather than one per 4 KiB. Only advice; nothing fails if it is not taken.
void advise_huge_pages(void* p, size_t n);

constexpr uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;

// The path's attribute bits, or INVALID_FILE_ATTRIBUTES when it cannot be
// queried for whatever reason. Only FILE_ATTRIBUTE_DIRECTORY is ever set.
uint32_t get_file_attributes(const char* path);

enum class create_directory_result { created, already_exists, failed };
// Makes one directory with the default permissions; its parent must exist.
// An existing object of that name, directory or not, is already_exists.
create_directory_result create_directory(const char* path);

// Opens `path` for writing, creating it or cutting it to length 0. -1 on failure.
int create_file_always(const char* path);
// Writes all `count` bytes, in requests of at most a mebibyte and repeating
// short writes; false if any write fails.
bool write_all(int fd, const uint8_t* bytes, uint32_t count);
// False if the close reports an error (the data may not have reached the file).
bool close_file(int fd);
