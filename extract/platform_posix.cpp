#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "extract/platform.h"

bool map_file(const char* path, uint64_t size_limit, mapped_file* file) {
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
    file->fd = fd;
    file->view = static_cast<const uint8_t*>(view);
    file->size = static_cast<uint64_t>(st.st_size);
    return true;
}

void unmap_file(mapped_file* file) {
    munmap(const_cast<uint8_t*>(file->view), static_cast<size_t>(file->size));
    close(file->fd);
    *file = mapped_file{};
}

void advise_huge_pages(void* p, size_t n) {
    constexpr uintptr_t HUGE_PAGE_SIZE = uintptr_t{2} << 20;
    const uintptr_t first =
        (reinterpret_cast<uintptr_t>(p) + HUGE_PAGE_SIZE - 1) & ~(HUGE_PAGE_SIZE - 1);
    const uintptr_t last = (reinterpret_cast<uintptr_t>(p) + n) & ~(HUGE_PAGE_SIZE - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

uint32_t get_file_attributes(const char* path) {
    struct stat st;
    if (stat(path, &st) != 0) return INVALID_FILE_ATTRIBUTES;
    return S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
}

create_directory_result create_directory(const char* path) {
    if (mkdir(path, 0777) == 0) return create_directory_result::created;
    return errno == EEXIST ? create_directory_result::already_exists
                           : create_directory_result::failed;
}

int create_file_always(const char* path) {
    return open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

bool write_all(int fd, const uint8_t* bytes, uint32_t count) {
    // Requests of a mebibyte run several times faster here than one request
    // of a hundred: the kernel copies each into the page cache while its
    // bookkeeping for the file stays small.
    constexpr uint32_t WRITE_REQUEST_MAX = 1 << 20;
    while (count > 0) {
        const ssize_t n = write(fd, bytes, std::min(count, WRITE_REQUEST_MAX));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += n;
        count -= static_cast<uint32_t>(n);
    }
    return true;
}

bool close_file(int fd) {
    return close(fd) == 0;
}
