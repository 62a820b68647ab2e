// SPDX-License-Identifier: MIT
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

#include "common/posix_file.h"
#include "pack/pack_host.h"

namespace {

// Modes are tested as directory, then regular file, then link; devices, pipes and sockets become
// other. A link is seen only through lstat, as stat follows it. The identity is the device and
// inode numbers, and the size is copied whatever the type.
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

// errno is read at once, so this must come before another call can change it.
std::string last_error_text() {
    return std::strerror(errno);
}

bool query_path(const std::string& path, path_info& info) {
    struct stat st;
    // stat follows symbolic links, so the type is never symbolic_link here.
    if (stat(path.c_str(), &st) != 0) return false;
    info = info_of(st);
    return true;
}

bool query_path_itself(const std::string& path, path_info& info) {
    struct stat st;
    // lstat reports a link at `path` as the link itself.
    if (lstat(path.c_str(), &st) != 0) return false;
    info = info_of(st);
    return true;
}

bool list_directory(const std::string& path, std::vector<std::string>& names) {
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) return false;
    // readdir returns null both at the end and on failure; clearing errno before each call tells
    // them apart: zero means the end.
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
        errno = 0;
    }
    // readdir tells its failure only through errno, which the close may change.
    const int read_errno = errno;
    closedir(dir);
    errno = read_errno;
    return read_errno == 0;
}

bool open_for_reading(const std::string& path, host_file& file) {
    // O_CLOEXEC keeps the descriptor from passing into programs started through exec.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    file = host_file_of(fd);
    return true;
}

bool query_file_size(host_file file, uint64_t& size) {
    struct stat st;
    if (fstat(descriptor_of(file), &st) != 0) return false;
    size = uint64_t(st.st_size);
    return true;
}

bool query_file_identity(host_file file, file_identity& identity) {
    struct stat st;
    if (fstat(descriptor_of(file), &st) != 0) return false;
    identity = info_of(st).identity;
    return true;
}

bool read_some(host_file file, uint8_t* bytes, size_t count, size_t& got) {
    for (;;) {
        // Only an interrupted read is retried; a short read returns what it got, and 0 bytes means
        // the end of the file.
        const ssize_t n = read(descriptor_of(file), bytes, count);
        if (n >= 0) {
            got = size_t(n);
            return true;
        }
        if (errno != EINTR) return false;
    }
}

bool create_unique_file(const std::string& prefix, std::string& path, host_file& file) {
    std::string pattern = prefix + "XXXXXX";
    // mkstemp replaces the six X characters in place, so `pattern` ends as the file's name.
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return false;
    // mkstemp makes the file private; it gets the usual permissions instead.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    path = pattern;
    file = host_file_of(fd);
    return true;
}

bool write_at(host_file file, uint64_t offset, const uint8_t* bytes, size_t count) {
    // One pwrite; a short write counts as failure and is not retried.
    return pwrite(descriptor_of(file), bytes, count, off_t(offset)) == ssize_t(count);
}

bool replace_file(const std::string& from, const std::string& to) {
    return rename(from.c_str(), to.c_str()) == 0;
}

void remove_file(const std::string& path) {
    // Failure is ignored, as the declaration promises removal only if it can.
    unlink(path.c_str());
}

bool map_for_reading(host_file file, uint64_t size, const uint8_t*& bytes) {
    void* p = mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE, descriptor_of(file), 0);
    if (p == MAP_FAILED) return false;
    // Content is read front to back, and only once.
    madvise(p, size_t(size), MADV_SEQUENTIAL);
    bytes = static_cast<const uint8_t*>(p);
    return true;
}

void unmap(const uint8_t* bytes, uint64_t size) {
    munmap(const_cast<uint8_t*>(bytes), size_t(size));
}

bool sync_file(host_file file) {
    return fsync(descriptor_of(file)) == 0;
}

bool sync_directory_of(const std::string& path) {
    // The directory is the text before the last slash: "a/b/c" gives "a/b", "/c" gives "/", and
    // "c" gives ".".
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : path.substr(0, slash);
    // O_DIRECTORY makes the open fail unless the path is a directory.
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
    // unlink and _exit are async-signal-safe; _exit skips exit handlers and stdio flushing. SIGINT
    // (2) gives 130 and SIGTERM (15) gives 143.
    if (interrupt_path_set) unlink(interrupt_path);
    _exit(128 + signal_number);
}

} // namespace

void remove_on_interrupt(const std::string& path, host_file) {
    // The flag drops before the buffer is rewritten, so a signal arriving mid-copy never unlinks a
    // half-written path. An empty path, or one of 4096 bytes or more, returns here with removal
    // off; a handler installed earlier stays and still exits.
    interrupt_path_set = 0;
    if (path.empty() || path.size() >= INTERRUPT_PATH_MAX) return;
    std::memcpy(interrupt_path, path.c_str(), path.size() + 1);
    interrupt_path_set = 1;
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool standard_error_is_terminal() {
    // isatty returns 1 only when the descriptor is a terminal.
    return isatty(STDERR_FILENO) == 1;
}

uint32_t terminal_columns() {
    struct winsize size {};
    // A width of zero counts as unknown, the same as a failed query.
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
    return size.ws_col;
}

void write_to_standard_error(const std::string& text) {
    // Writes straight to descriptor 2, past any stdio buffer.
    const host_file err = host_file_of(STDERR_FILENO);
    write_all(err, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}
