// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/host.h"

const host_system HOST_SYSTEM = host_system::posix;
// Only the name's backslashes split it; a '/' in it is passed to the file
// system as it stands.
const char HOST_SEPARATOR = '/';
const bool HOST_SPLITS_NAMES_AT_SLASH = false;

namespace {

int descriptor_of(host_file file) {
    return static_cast<int>(file.value);
}

host_file host_file_of(int descriptor) {
    return host_file{descriptor};
}

path_info info_of(const struct stat& st) {
    path_type type = path_type::other;
    if (S_ISDIR(st.st_mode))
        type = path_type::directory;
    else if (S_ISREG(st.st_mode))
        type = path_type::regular_file;
    else if (S_ISLNK(st.st_mode))
        type = path_type::symbolic_link;
    return {type, {uint64_t(st.st_dev), uint64_t(st.st_ino)}, uint64_t(st.st_size)};
}

} // namespace

const char* last_error_text() {
    return std::strerror(errno);
}

bool open_for_reading(const char* path, host_file* file) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    *file = host_file_of(fd);
    return true;
}

replace_result create_replacing(const char* path, const file_identity* spare, host_file* file) {
    constexpr int CREATE_NEW_ONLY = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    // Nothing at the name is the usual case, and costs the one call; only a
    // name that is taken pays for the query and the removal.
    int fd = open(path, CREATE_NEW_ONLY, 0666);
    if (fd < 0) {
        if (errno != EEXIST) return replace_result::failed;
        struct stat st;
        if (lstat(path, &st) == 0) {
            if (S_ISDIR(st.st_mode)) {
                errno = EISDIR;
                return replace_result::failed;
            }
            if (spare != nullptr && same_file(info_of(st).identity, *spare))
                return replace_result::refused_spare;
            if (unlink(path) != 0 && errno != ENOENT) return replace_result::failed;
        }
        fd = open(path, CREATE_NEW_ONLY, 0666);
        if (fd < 0) return replace_result::failed;
    }
    *file = host_file_of(fd);
    return replace_result::created;
}

bool create_unique_file(char* path, host_file* file) {
    // mkstemp's own template is the placeholder.
    static_assert(sizeof UNIQUE_NAME_PLACEHOLDER == 7);
    const int fd = mkstemp(path);
    if (fd < 0) return false;
    // mkstemp makes the file private; it gets the usual permissions instead.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    *file = host_file_of(fd);
    return true;
}

bool copy_owner_and_mode(const char* from_path, host_file to) {
    struct stat st;
    if (stat(from_path, &st) != 0) return false;
    const int fd = descriptor_of(to);
    // The owner first: a change of owner clears the set-user-ID and
    // set-group-ID bits, which the mode then puts back. A user not allowed
    // to give the owner may still give the group.
    if (fchown(fd, st.st_uid, st.st_gid) != 0 &&
        fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
        // Neither may be given: the file keeps this user's, as a copy
        // made by this user would.
    }
    return fchmod(fd, st.st_mode & 07777) == 0;
}

bool read_some(host_file file, uint8_t* bytes, size_t count, size_t* got) {
    for (;;) {
        const ssize_t n = read(descriptor_of(file), bytes, count);
        if (n >= 0) {
            *got = size_t(n);
            return true;
        }
        if (errno != EINTR) return false;
    }
}

bool write_all(host_file file, const uint8_t* bytes, size_t count) {
    // Requests of 128 KiB run several times faster here than one request of
    // a hundred mebibytes, and steadier than requests of a mebibyte. The
    // kernel backs each with page-cache folios no larger than the request;
    // small ones come from memory at hand, where large ones may need memory
    // that a virtual machine's host has taken back since it was freed.
    constexpr size_t WRITE_REQUEST_MAX = size_t{128} << 10;
    while (count > 0) {
        const ssize_t n = write(descriptor_of(file), bytes, std::min(count, WRITE_REQUEST_MAX));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

bool write_at(host_file file, uint64_t offset, const uint8_t* bytes, size_t count) {
    return pwrite(descriptor_of(file), bytes, count, off_t(offset)) == ssize_t(count);
}

bool sync_file(host_file file) {
    return fsync(descriptor_of(file)) == 0;
}

bool close_file(host_file file) {
    return close(descriptor_of(file)) == 0;
}

bool query_file_size(host_file file, uint64_t* size) {
    struct stat st;
    if (fstat(descriptor_of(file), &st) != 0) return false;
    *size = uint64_t(st.st_size);
    return true;
}

bool query_file_identity(host_file file, file_identity* identity) {
    struct stat st;
    if (fstat(descriptor_of(file), &st) != 0) return false;
    *identity = info_of(st).identity;
    return true;
}

bool map_open_file(host_file file, uint64_t size, map_paging paging, file_view* view) {
    const int flags = paging == map_paging::populate ? MAP_PRIVATE | MAP_POPULATE : MAP_PRIVATE;
    void* const bytes = mmap(nullptr, size_t(size), PROT_READ, flags, descriptor_of(file), 0);
    if (bytes == MAP_FAILED) return false;
    if (paging == map_paging::sequential) madvise(bytes, size_t(size), MADV_SEQUENTIAL);
    if (paging == map_paging::on_demand) madvise(bytes, size_t(size), MADV_RANDOM);
    *view = {static_cast<const uint8_t*>(bytes), size, 0};
    return true;
}

void unmap_view(file_view* view) {
    munmap(const_cast<uint8_t*>(view->bytes), size_t(view->size));
    *view = file_view{};
}

bool map_file(const char* path, uint64_t size_limit, map_paging paging, mapped_file* mapped) {
    // O_NONBLOCK keeps a FIFO from stalling the open; it is refused just below.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        static_cast<uint64_t>(st.st_size) >= size_limit ||
        !map_open_file(host_file_of(fd), uint64_t(st.st_size), paging, &mapped->view)) {
        close(fd);
        return false;
    }
    mapped->file = host_file_of(fd);
    return true;
}

void unmap_file(mapped_file* mapped) {
    unmap_view(&mapped->view);
    close(descriptor_of(mapped->file));
    *mapped = mapped_file{};
}

bool query_path(const char* path, links how, path_info* info) {
    struct stat st;
    if ((how == links::follow ? stat(path, &st) : lstat(path, &st)) != 0) return false;
    *info = info_of(st);
    return true;
}

bool query_is_directory(const char* path, bool* is_directory) {
    struct stat st;
    if (stat(path, &st) != 0) return false;
    *is_directory = S_ISDIR(st.st_mode);
    return true;
}

bool list_directory(const char* path, void (*on_name)(void* context, const char* name),
                    void* context) {
    DIR* dir = opendir(path);
    if (dir == nullptr) return false;
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
        const char* const name = entry->d_name;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) on_name(context, name);
        errno = 0;
    }
    // readdir tells its failure only through errno, which the close may change.
    const int read_errno = errno;
    closedir(dir);
    errno = read_errno;
    return read_errno == 0;
}

make_directory_result make_directory(const char* path) {
    if (mkdir(path, 0777) == 0) return make_directory_result::created;
    return errno == EEXIST ? make_directory_result::already_exists : make_directory_result::failed;
}

bool change_directory(const char* path) {
    return chdir(path) == 0;
}

bool replace_file(const char* from, const char* to) {
    return rename(from, to) == 0;
}

void remove_file(const char* path) {
    unlink(path);
}

bool sync_directory_of(const char* path) {
    const char* const slash = std::strrchr(path, '/');
    int fd = -1;
    if (slash == nullptr) {
        fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } else {
        const size_t length = slash == path ? 1 : static_cast<size_t>(slash - path);
        char* const dir = static_cast<char*>(std::malloc(length + 1));
        if (dir == nullptr) return false;
        std::memcpy(dir, path, length);
        dir[length] = '\0';
        fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        std::free(dir);
    }
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

namespace {

// The handler may use only what is async-signal-safe: the path lives in a
// fixed buffer, complete before the flag that publishes it is set.
constexpr size_t INTERRUPT_PATH_MAX = 4096;
char interrupt_path[INTERRUPT_PATH_MAX];
volatile sig_atomic_t interrupt_path_set = 0;

extern "C" void on_interrupt(int signal_number) {
    if (interrupt_path_set) unlink(interrupt_path);
    _exit(128 + signal_number);
}

} // namespace

void remove_on_interrupt(const char* path, host_file) {
    interrupt_path_set = 0;
    const size_t length = std::strlen(path);
    if (length == 0 || length >= INTERRUPT_PATH_MAX) return;
    std::memcpy(interrupt_path, path, length + 1);
    interrupt_path_set = 1;
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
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

bool is_terminal(standard_stream stream) {
    return isatty(stream == standard_stream::output ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

uint32_t terminal_columns() {
    struct winsize size {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
    return size.ws_col;
}

// POSIX streams have no text mode.
void set_standard_output_binary() {}

void set_standard_error_binary() {}

void write_to_standard_error(const char* text) {
    write_all(host_file_of(STDERR_FILENO), reinterpret_cast<const uint8_t*>(text),
              std::strlen(text));
}
