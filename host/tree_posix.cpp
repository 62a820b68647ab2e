// SPDX-License-Identifier: MIT
// Directories on POSIX: paths queried, directories made and held open, the
// calls relative to a held directory, and the walk's opening and listing.
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/host.h"
#include "host/posix_internal.h"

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

// Every name is bytes the calls take.
bool list_open_directory(host_file directory, const char*,
                         void (*on_name)(void* context, const char* name), void* context, char**) {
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
