// SPDX-License-Identifier: MIT
// Files on Win32: created new or unique, read, written, synced, renamed,
// replaced and removed.
#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <windows.h>

#include "host/host.h"
#include "host/win32_internal.h"

namespace {

// ReadFile takes a DWORD count; a bounded request also keeps one call short.
constexpr size_t READ_REQUEST_MAX = size_t{1} << 20;

// Characters that differ from one call to the next and from one process to
// the next, written over the placeholder at `at`; CREATE_NEW, not the
// characters, keeps the file exclusive.
void write_unique_characters(char* at, unsigned attempt) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    uint64_t x = uint64_t(now.QuadPart) ^ (uint64_t{GetCurrentProcessId()} << 32) ^ attempt;
    // One round of a 64-bit mixer spreads the counter's low bits over all.
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    constexpr char HEX_DIGITS[] = "0123456789abcdef";
    for (size_t i = 0; i + 1 < sizeof UNIQUE_NAME_PLACEHOLDER; ++i, x >>= 4)
        at[i] = HEX_DIGITS[x & 0xF];
}

// CREATE_NEW: whatever stands at the name fails the call rather than being
// written through.
HANDLE create_new(const char* path) {
    return create_file(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
}

// Whether the name itself, not what a reparse point there leads to, is the
// file `identity` names.
bool names_file(const char* path, const file_identity& identity) {
    const HANDLE existing = create_file(
        path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
    if (existing == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool same = GetFileInformationByHandle(existing, &info) &&
                      same_file(info_of(info, FILE_TYPE_DISK).identity, identity);
    CloseHandle(existing);
    return same;
}

} // namespace

create_result create_new_file_at(host_directory, const char* path, size_t,
                                 const file_identity* spare, host_file* file) {
    // Nothing at the name is the usual case, and costs the one call; only a
    // name that is taken pays for the queries.
    const HANDLE handle = create_new(path);
    if (handle != INVALID_HANDLE_VALUE) {
        *file = host_file_of(handle);
        return create_result::created;
    }
    const DWORD error = GetLastError();
    const DWORD attributes = file_attributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        SetLastError(error);
        return create_result::failed;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        SetLastError(ERROR_DIRECTORY);
        return create_result::directory;
    }
    if (spare != nullptr && names_file(path, *spare)) return create_result::spare;
    SetLastError(error);
    return create_result::exists;
}

bool create_unique_file_at(host_directory, char* path, size_t, host_file* file) {
    return create_unique_file(path, file);
}

namespace {

// Whether the file at `path` stands under a spelling of its last component,
// from `leaf`, that differs from it in case only.
bool stands_in_other_case(const char* path, size_t leaf) {
    if (current_path_text == path_text::host_bytes) {
        WIN32_FIND_DATAA found;
        const HANDLE search = FindFirstFileA(path, &found);
        if (search == INVALID_HANDLE_VALUE) return false;
        FindClose(search);
        return std::strcmp(found.cFileName, path + leaf) != 0;
    }
    wchar_t* const wide = widen(path);
    wchar_t* const wide_leaf = wide == nullptr ? nullptr : widen(path + leaf);
    WIN32_FIND_DATAW found;
    const HANDLE search =
        wide_leaf == nullptr ? INVALID_HANDLE_VALUE : FindFirstFileW(wide, &found);
    const bool other =
        search != INVALID_HANDLE_VALUE && std::wcscmp(found.cFileName, wide_leaf) != 0;
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
    std::free(wide);
    std::free(wide_leaf);
    return other;
}

} // namespace

bool rename_at(host_directory, const char* from_path, size_t, const char* to_path, size_t to_leaf) {
    if (!replace_file(from_path, to_path)) return false;
    // A file system that ignores case may keep the replaced file's spelling
    // (Wine's does); the name is the entry's, as when the old file went
    // first. A rename to the same name in another case may change nothing,
    // so the file goes back to the name it came from and then to its own.
    if (!stands_in_other_case(to_path, to_leaf) || !replace_file(to_path, from_path)) return true;
    return replace_file(from_path, to_path);
}

void remove_file_at(host_directory, const char* path, size_t) {
    const DWORD error = GetLastError();
    delete_file(path);
    SetLastError(error);
}

bool create_unique_file(char* path, host_file* file) {
    const size_t length = std::strlen(path);
    const size_t placeholder = sizeof UNIQUE_NAME_PLACEHOLDER - 1;
    assert(length >= placeholder &&
           std::strcmp(path + length - placeholder, UNIQUE_NAME_PLACEHOLDER) == 0);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        write_unique_characters(path + length - placeholder, attempt);
        // FILE_READ_ATTRIBUTES for the file's identity, which the packer asks.
        const HANDLE handle = create_file(path, GENERIC_WRITE | FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
        if (handle != INVALID_HANDLE_VALUE) {
            *file = host_file_of(handle);
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    return false;
}

// A file's permissions here are its access control list, which a new file
// inherits from its directory; the temporary file, made beside the archive,
// has the list a new archive there would have. MoveFileEx with
// MOVEFILE_REPLACE_EXISTING deletes the old archive together with its own
// list and leaves the moved file's in place, so a list set on the old archive
// by hand is not kept.
bool copy_owner_and_mode(const char*, host_file) {
    return true;
}

bool read_some(host_file file, uint8_t* bytes, size_t count, size_t* got) {
    DWORD n = 0;
    if (!ReadFile(handle_of(file), bytes, DWORD(std::min(count, READ_REQUEST_MAX)), &n, nullptr))
        return false;
    *got = n;
    return true;
}

bool write_all(host_file file, const uint8_t* bytes, size_t count) {
    // A mebibyte at most, which keeps every request within the DWORD that
    // WriteFile takes. The POSIX layer's smaller requests suit the Linux page
    // cache; nothing measured on Windows asks for them.
    constexpr size_t WRITE_REQUEST_MAX = size_t{1} << 20;
    while (count > 0) {
        DWORD written = 0;
        if (!WriteFile(handle_of(file), bytes,
                       static_cast<DWORD>(std::min(count, WRITE_REQUEST_MAX)), &written, nullptr))
            return false;
        // A disk file takes some bytes of every request; a write that takes
        // none would have this loop spin forever.
        if (written == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        bytes += written;
        count -= written;
    }
    return true;
}

bool write_at(host_file file, uint64_t offset, const uint8_t* bytes, size_t count) {
    // A positioned write moves a synchronous handle's file position, which
    // pwrite leaves alone; it is put back so that later writes append.
    assert(count <= MAXDWORD);
    const HANDLE handle = handle_of(file);
    LARGE_INTEGER position;
    if (!SetFilePointerEx(handle, LARGE_INTEGER{}, &position, FILE_CURRENT)) return false;
    OVERLAPPED at{};
    at.Offset = DWORD(offset);
    at.OffsetHigh = DWORD(offset >> 32);
    DWORD written = 0;
    const bool ok = WriteFile(handle, bytes, DWORD(count), &written, &at) && written == count;
    const DWORD error = GetLastError();
    if (!SetFilePointerEx(handle, position, nullptr, FILE_BEGIN)) return false;
    SetLastError(error);
    return ok;
}

bool sync_file(host_file file) {
    return FlushFileBuffers(handle_of(file)) != 0;
}

bool close_file(host_file file) {
    return CloseHandle(handle_of(file)) != 0;
}

bool query_file_identity(host_file file, file_identity* identity) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle_of(file), &info)) return false;
    *identity = info_of(info, FILE_TYPE_DISK).identity;
    return true;
}

bool replace_file(const char* from, const char* to) {
    if (current_path_text == path_text::host_bytes)
        return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
    wchar_t* const wide_from = widen(from);
    wchar_t* const wide_to = wide_from == nullptr ? nullptr : widen(to);
    const bool moved =
        wide_to != nullptr && MoveFileExW(wide_from, wide_to, MOVEFILE_REPLACE_EXISTING) != 0;
    const DWORD error = GetLastError();
    std::free(wide_from);
    std::free(wide_to);
    SetLastError(error);
    return moved;
}

void remove_file(const char* path) {
    delete_file(path);
}

bool sync_directory_of(const char*) {
    // NTFS makes a rename durable with the file system's own log; a
    // directory cannot be flushed as a file can.
    return true;
}
