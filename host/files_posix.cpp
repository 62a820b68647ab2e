// SPDX-License-Identifier: MIT
// Files on POSIX: created new or unique, read, written, synced, renamed,
// replaced and removed.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/host.h"
#include "host/posix_internal.h"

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
