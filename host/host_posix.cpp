// SPDX-License-Identifier: MIT
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <setjmp.h>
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

int descriptor_of(host_directory dir) {
    return static_cast<int>(dir.value);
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

// A path is bytes here, and UTF-8 text is bytes too.
void set_path_text(path_text) {}

char** arguments_as_utf8(int argc, char** argv) {
    char** const text = static_cast<char**>(std::calloc(size_t(argc) + 1, sizeof(char*)));
    for (int i = 0; text != nullptr && i < argc; ++i)
        if ((text[i] = strdup(argv[i])) == nullptr) {
            free_arguments(text, argc);
            return nullptr;
        }
    return text;
}

// Names here are told apart byte by byte.
bool file_system_key(const char* name, char* key, size_t capacity) {
    const size_t length = std::strlen(name);
    if (length >= capacity) return false;
    std::memcpy(key, name, length + 1);
    return true;
}

const char* last_error_text() {
    return std::strerror(errno);
}

create_result create_new_file_at(host_directory dir, const char* path, size_t leaf,
                                 const file_identity* spare, host_file* file) {
    constexpr int CREATE_NEW_ONLY = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    const int at = descriptor_of(dir);
    const char* const name = path + leaf;
    // Nothing at the name is the usual case, and costs the one call; only a
    // name that is taken pays for the query. A name that empties between the
    // two is tried once more.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = openat(at, name, CREATE_NEW_ONLY, 0666);
        if (fd >= 0) {
            *file = host_file_of(fd);
            return create_result::created;
        }
        if (errno != EEXIST) return create_result::failed;
        struct stat st;
        if (fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;
            return create_result::failed;
        }
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return create_result::directory;
        }
        if (spare != nullptr && same_file(info_of(st).identity, *spare))
            return create_result::spare;
        errno = EEXIST;
        return create_result::exists;
    }
    errno = EEXIST;
    return create_result::failed;
}

bool create_unique_file_at(host_directory dir, char* path, size_t leaf, host_file* file) {
    const size_t length = std::strlen(path);
    const size_t placeholder = sizeof UNIQUE_NAME_PLACEHOLDER - 1;
    if (length < leaf + placeholder) {
        errno = EINVAL;
        return false;
    }
    static uint64_t counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Unique, not secret: the creation is exclusive and never follows a
        // link, so a name someone guessed and took only costs another try.
        uint64_t x = (uint64_t(getpid()) << 40) ^ ++counter ^ reinterpret_cast<uintptr_t>(&x);
        x ^= x >> 33;
        x *= 0xFF51AFD7ED558CCDull;
        x ^= x >> 33;
        constexpr char DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
        for (size_t i = 0; i < placeholder; ++i, x /= 36)
            path[length - placeholder + i] = DIGITS[x % 36];
        const int fd = openat(descriptor_of(dir), path + leaf,
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            *file = host_file_of(fd);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool rename_at(host_directory dir, const char* from_path, size_t from_leaf, const char* to_path,
               size_t to_leaf) {
    return renameat(descriptor_of(dir), from_path + from_leaf, descriptor_of(dir),
                    to_path + to_leaf) == 0;
}

void remove_file_at(host_directory dir, const char* path, size_t leaf) {
    const int error = errno;
    unlinkat(descriptor_of(dir), path + leaf, 0);
    errno = error;
}

bool last_error_is_out_of_space() {
#ifdef EDQUOT
    if (errno == EDQUOT) return true;
#endif
    return errno == ENOSPC;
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

map_result map_file(const char* path, uint64_t size_limit, map_paging paging, mapped_file* mapped) {
    // O_NONBLOCK keeps a FIFO from stalling the open; it is refused just below.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return map_result::failed;
    struct stat st;
    map_result result = map_result::failed;
    if (fstat(fd, &st) != 0)
        result = map_result::failed;
    else if (S_ISDIR(st.st_mode))
        result = map_result::directory;
    else if (!S_ISREG(st.st_mode))
        result = map_result::not_regular_file;
    else if (st.st_size <= 0)
        result = map_result::empty;
    else if (static_cast<uint64_t>(st.st_size) >= size_limit)
        result = map_result::too_large;
    else if (map_open_file(host_file_of(fd), uint64_t(st.st_size), paging, &mapped->view))
        result = map_result::mapped;
    if (result != map_result::mapped) {
        // The close must not take the place of the failed call's error.
        const int error = errno;
        close(fd);
        errno = error;
        return result;
    }
    mapped->file = host_file_of(fd);
    return result;
}

void unmap_file(mapped_file* mapped) {
    unmap_view(&mapped->view);
    close(descriptor_of(mapped->file));
    *mapped = mapped_file{};
}

namespace {

// The view being guarded and the place to jump back to, for the handler:
// one guarded call at a time.
sigjmp_buf map_fault_return;
const uint8_t* volatile guarded_first = nullptr;
const uint8_t* volatile guarded_end = nullptr;
struct sigaction handler_before;

extern "C" void on_map_fault(int signal_number, siginfo_t* info, void*) {
    const uint8_t* const at = static_cast<const uint8_t*>(info->si_addr);
    // Only a fault of the kernel's making (not a signal sent by someone) at
    // an address inside the view is the file having shrunk.
    const bool sent = info->si_code <= 0;
    if (!sent && guarded_first != nullptr && at >= guarded_first && at < guarded_end)
        siglongjmp(map_fault_return, 1);
    // Anything else goes to the handler there was before, as if this one had
    // never been: a fault happens again as this handler returns, and a signal
    // that was sent is sent again, to be taken once this one returns.
    sigaction(signal_number, &handler_before, nullptr);
    if (sent) raise(signal_number);
}

} // namespace

bool run_catching_map_faults(void (*fn)(void* context), void* context, const file_view& view) {
    struct sigaction action {};
    action.sa_sigaction = on_map_fault;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGBUS, &action, &handler_before) != 0) {
        fn(context);
        return true;
    }
    bool finished = false;
    // The signal mask is saved with the place, so that the jump unblocks
    // SIGBUS again, which the handler runs with blocked.
    if (sigsetjmp(map_fault_return, 1) == 0) {
        guarded_first = view.bytes;
        guarded_end = view.bytes + view.size;
        fn(context);
        finished = true;
    }
    guarded_first = nullptr;
    guarded_end = nullptr;
    sigaction(SIGBUS, &handler_before, nullptr);
    return finished;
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

namespace {

// Takes what `fd` opened only while it is of `type` and, if `expected` is
// given, the file the walk saw; closes it otherwise.
open_at_result check_opened(int fd, bool is_directory, const file_identity* expected,
                            host_file* file, uint64_t* size) {
    struct stat st;
    if (fstat(fd, &st) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return open_at_result::failed;
    }
    const bool right_type = is_directory ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
    if (!right_type || (expected != nullptr && !same_file(info_of(st).identity, *expected))) {
        close(fd);
        return open_at_result::changed;
    }
    *file = host_file_of(fd);
    if (size != nullptr) *size = uint64_t(st.st_size);
    return open_at_result::opened;
}

// A link at the name fails O_NOFOLLOW with ELOOP; O_DIRECTORY fails a file
// with ENOTDIR.
open_at_result failed_open() {
    return errno == ELOOP || errno == ENOTDIR ? open_at_result::changed : open_at_result::failed;
}

} // namespace

open_at_result open_directory_at(host_file parent, const char* name, const char* path,
                                 const file_identity* expected, host_file* directory) {
    const bool from_path = parent.value == host_file{}.value;
    const int fd = from_path ? open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                             : openat(descriptor_of(parent), name,
                                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return failed_open();
    return check_opened(fd, true, expected, directory, nullptr);
}

bool query_path_at(host_file directory, const char* name, const char*, path_info* info) {
    struct stat st;
    if (fstatat(descriptor_of(directory), name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    *info = info_of(st);
    return true;
}

bool list_open_directory(host_file directory, const char*,
                         void (*on_name)(void* context, const char* name), void* context) {
    // fdopendir takes the descriptor it is given, and the caller keeps its own.
    const int fd = dup(descriptor_of(directory));
    if (fd < 0) return false;
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return false;
    }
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

open_at_result open_file_at(host_file directory, const char* name, const char*,
                            const file_identity* expected, host_file* file, uint64_t* size) {
    const int fd =
        openat(descriptor_of(directory), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return failed_open();
    return check_opened(fd, false, expected, file, size);
}

make_directory_result make_directory(const char* path) {
    if (mkdir(path, 0777) == 0) return make_directory_result::created;
    return errno == EEXIST ? make_directory_result::already_exists : make_directory_result::failed;
}

host_directory current_directory() {
    return host_directory{AT_FDCWD};
}

void close_directory(host_directory dir) {
    if (descriptor_of(dir) >= 0) close(descriptor_of(dir));
}

open_directory_result open_directory_at(host_directory dir, const char* path, size_t leaf,
                                        links how, host_directory* opened,
                                        file_identity* identity) {
    // Only to find names in, so a directory this user may search but not
    // list (write and search permission alone) opens as well.
#ifdef O_PATH
    constexpr int ACCESS = O_PATH;
#else
    constexpr int ACCESS = O_RDONLY;
#endif
    const int flags = ACCESS | O_DIRECTORY | O_CLOEXEC | (how == links::follow ? 0 : O_NOFOLLOW);
    const int fd = openat(descriptor_of(dir), path + leaf, flags);
    if (fd < 0)
        return errno == ENOENT ? open_directory_result::missing : open_directory_result::failed;
    // O_PATH with O_NOFOLLOW would open a link itself; it must not pass for
    // the directory.
    struct stat st;
    const int error = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (error != 0) {
        close(fd);
        errno = error;
        return open_directory_result::failed;
    }
    *opened = host_directory{fd};
    *identity = info_of(st).identity;
    return open_directory_result::opened;
}

bool directory_still_at(host_directory dir, const char* path, size_t leaf, links how,
                        const file_identity& identity) {
    struct stat st;
    if (fstatat(descriptor_of(dir), path + leaf, &st,
                how == links::follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return S_ISDIR(st.st_mode) && same_file(info_of(st).identity, identity);
}

make_directory_result make_directory_at(host_directory dir, const char* path, size_t leaf) {
    if (mkdirat(descriptor_of(dir), path + leaf, 0777) == 0) return make_directory_result::created;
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

// The handler may use only what is async-signal-safe: the name lives in a
// fixed buffer, complete before the flag that publishes it is set, and the
// directory it is in is a descriptor held open meanwhile.
constexpr size_t INTERRUPT_PATH_MAX = 4096;
char interrupt_path[INTERRUPT_PATH_MAX];
volatile sig_atomic_t interrupt_dir = AT_FDCWD;
volatile sig_atomic_t interrupt_path_set = 0;

extern "C" void on_interrupt(int signal_number) {
    if (interrupt_path_set) unlinkat(interrupt_dir, interrupt_path, 0);
    _exit(128 + signal_number);
}

} // namespace

void remove_on_interrupt(const char* path, host_file file) {
    remove_on_interrupt_at(current_directory(), path, 0, file);
}

void remove_on_interrupt_at(host_directory dir, const char* path, size_t leaf, host_file) {
    interrupt_path_set = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    const char* const name = path + leaf;
    const size_t length = std::strlen(name);
    if (length == 0 || length >= INTERRUPT_PATH_MAX) return;
    std::memcpy(interrupt_path, name, length + 1);
    interrupt_dir = descriptor_of(dir);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    interrupt_path_set = 1;
    // The handlers once per process: the extractor arms a name per file, and
    // that must cost no system call.
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ})
        sigaction(signal_number, &action, nullptr);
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

void enlarge_standard_output_pipe() {
#if defined(F_SETPIPE_SZ)
    // 1 MiB is the most an unprivileged process may ask for by default
    // (/proc/sys/fs/pipe-max-size); a refusal leaves the pipe as it was.
    constexpr int PIPE_BYTES = 1 << 20;
    struct stat st;
    if (fstat(STDOUT_FILENO, &st) == 0 && S_ISFIFO(st.st_mode))
        fcntl(STDOUT_FILENO, F_SETPIPE_SZ, PIPE_BYTES);
#endif
}

void write_to_standard_error(const char* text) {
    write_all(host_file_of(STDERR_FILENO), reinterpret_cast<const uint8_t*>(text),
              std::strlen(text));
}

// A terminal here takes the bytes and shows them in its own encoding.
bool write_console_text(standard_stream, const char*, size_t) {
    return false;
}
