// SPDX-License-Identifier: MIT
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/posix_file.h"
#include "extract/platform.h"

const name_rules HOST_NAME_RULES = name_rules::posix;
// Only the name's backslashes split it; a '/' in it is passed to the file
// system as it stands.
const char HOST_SEPARATOR = '/';
const bool HOST_SPLITS_NAMES_AT_SLASH = false;

bool map_read_only(const char* path, uint64_t size_limit, mapped_file* file) {
    // O_NONBLOCK keeps a FIFO from stalling the open; it is refused just below.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        static_cast<uint64_t>(st.st_size) >= size_limit) {
        close(fd);
        return false;
    }
    // The walk reads the whole image once, front to back: mapping it in one
    // go costs far less than a fault per page on the way.
    void* view = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ,
                      MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (view == MAP_FAILED) {
        close(fd);
        return false;
    }
    file->file = host_file_of(fd);
    file->view = static_cast<const uint8_t*>(view);
    file->size = static_cast<uint64_t>(st.st_size);
    return true;
}

void unmap_read_only(mapped_file* file) {
    munmap(const_cast<uint8_t*>(file->view), static_cast<size_t>(file->size));
    close(descriptor_of(file->file));
    *file = mapped_file{};
}

void advise_huge_pages(void* p, size_t n) {
    constexpr uintptr_t HUGE_PAGE_SIZE = uintptr_t{2} << 20;
    const uintptr_t first =
        (reinterpret_cast<uintptr_t>(p) + HUGE_PAGE_SIZE - 1) & ~(HUGE_PAGE_SIZE - 1);
    const uintptr_t last = (reinterpret_cast<uintptr_t>(p) + n) & ~(HUGE_PAGE_SIZE - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void prefault_for_writing(void* p, size_t n) {
#ifdef MADV_POPULATE_WRITE
    if (n == 0) return;
    // The pages holding the range's first and last bytes belong to the same
    // mapping as the range, so widening it to whole pages stays inside it.
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t first = reinterpret_cast<uintptr_t>(p) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + n + page - 1) & ~(page - 1);
    madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)p;
    (void)n;
#endif
}

bool standard_output_is_terminal() {
    return isatty(STDOUT_FILENO) != 0;
}

// POSIX streams have no text mode.
void set_standard_output_binary() {}

path_kind query_path_kind(const char* path) {
    struct stat st;
    if (stat(path, &st) != 0) return path_kind::unknown;
    return S_ISDIR(st.st_mode) ? path_kind::directory : path_kind::other;
}

make_directory_result make_directory(const char* path) {
    if (mkdir(path, 0777) == 0) return make_directory_result::created;
    return errno == EEXIST ? make_directory_result::already_exists : make_directory_result::failed;
}

bool open_for_overwrite(const char* path, host_file* file) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    *file = host_file_of(fd);
    return true;
}
