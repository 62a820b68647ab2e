// SPDX-License-Identifier: MIT
// Directories on Win32: paths queried, directories made and held open, the
// calls relative to a held directory, and the walk's opening and listing.
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <windows.h>

#include "host/host.h"
#include "host/win32_internal.h"

namespace {

bool create_directory(const char* path) {
    return by_path(
               path, FALSE, [](const char* p) { return CreateDirectoryA(p, nullptr); },
               [](const wchar_t* p) { return CreateDirectoryW(p, nullptr); }) != 0;
}

} // namespace

bool query_path(const char* path, links how, path_info* info) {
    // Opens `path` only to ask about it: no read or write access, so no other
    // opener's sharing mode stands in the way, and FILE_FLAG_BACKUP_SEMANTICS
    // lets a directory open too.
    const DWORD flags = how == links::follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT;
    const HANDLE handle = create_file(path, FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION file;
    const bool got = GetFileInformationByHandle(handle, &file) != 0;
    const DWORD error = GetLastError();
    if (got) *info = info_of(file, GetFileType(handle));
    CloseHandle(handle);
    SetLastError(error);
    return got;
}

bool query_is_directory(const char* path, bool* is_directory) {
    const DWORD attributes = file_attributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    *is_directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return true;
}

namespace {

// Windows opens by path only: the name itself is opened, a reparse point
// there included (FILE_FLAG_OPEN_REPARSE_POINT, unless links are followed),
// and refused unless it is what the walk saw. BACKUP_SEMANTICS lets a
// directory open too.
open_at_result open_checked(const char* path, DWORD access, bool is_directory, links how,
                            const file_identity* expected, host_file* file, uint64_t* size) {
    const DWORD reparse = how == links::follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT;
    const HANDLE handle =
        create_file(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    OPEN_EXISTING, reparse | FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE) return open_at_result::failed;
    BY_HANDLE_FILE_INFORMATION found;
    if (!GetFileInformationByHandle(handle, &found)) {
        const DWORD error = GetLastError();
        CloseHandle(handle);
        SetLastError(error);
        return open_at_result::failed;
    }
    const path_info info = info_of(found, GetFileType(handle));
    const path_type wanted = is_directory ? path_type::directory : path_type::regular_file;
    if (info.type != wanted || (expected != nullptr && !same_file(info.identity, *expected))) {
        CloseHandle(handle);
        return open_at_result::changed;
    }
    *file = host_file_of(handle);
    if (size != nullptr) *size = info.size;
    return open_at_result::opened;
}

} // namespace

open_at_result open_directory_at(host_file parent, const char*, const char* path,
                                 const file_identity* expected, host_file* directory) {
    const links how = parent.value == host_file{}.value ? links::follow : links::do_not_follow;
    return open_checked(path, FILE_READ_ATTRIBUTES, true, how, expected, directory, nullptr);
}

bool query_path_at(host_file, const char*, const char* path, path_info* info) {
    return query_path(path, links::do_not_follow, info);
}

namespace {

// Hands each name the search for `pattern` finds, without "." and "..", to
// `on_name`; `name_of` gives a found name as the run's paths have it, or null
// (its error set) for one it cannot.
template <typename Name>
bool list_found(const wchar_t* pattern, Name name_of,
                void (*on_name)(void* context, const char* name), void* context) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    bool named = true;
    do {
        const char* const name = name_of(found.cFileName);
        if (name == nullptr) {
            named = false;
            break;
        }
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) on_name(context, name);
    } while (FindNextFileW(search, &found));
    const DWORD error = GetLastError();
    FindClose(search);
    SetLastError(error);
    return named && error == ERROR_NO_MORE_FILES;
}

// The directory's path, from its search `pattern` (the path, a separator and
// a star), a '/' and `name`, as UTF-8 text on the heap.
char* path_as_text(const wchar_t* pattern, const wchar_t* name) {
    const size_t directory = std::wcslen(pattern) - 2;
    const size_t length = std::wcslen(name);
    wchar_t* const joined =
        static_cast<wchar_t*>(std::malloc((directory + length + 2) * sizeof(wchar_t)));
    if (joined == nullptr) return nullptr;
    std::wmemcpy(joined, pattern, directory);
    joined[directory] = L'/';
    std::wmemcpy(joined + directory + 1, name, length + 1);
    char* const text = narrow_to_utf8(joined);
    std::free(joined);
    return text;
}

} // namespace

bool list_open_directory(host_file, const char* path,
                         void (*on_name)(void* context, const char* name), void* context,
                         char** unheld) {
    // The search pattern: the path, a separator and a star.
    const size_t length = std::strlen(path);
    char* const pattern = static_cast<char*>(std::malloc(length + 3));
    if (pattern == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    std::memcpy(pattern, path, length);
    std::memcpy(pattern + length, "\\*", 3);
    const bool as_text = current_path_text == path_text::utf8;
    wchar_t* const wide_pattern = as_text ? widen(pattern) : widen_from(CP_ACP, pattern);
    std::free(pattern);
    if (wide_pattern == nullptr) return false;
    // The names come in UTF-16 whatever the run's paths are: the 8-bit search
    // would hand out a look-alike for a character the code page lacks, the
    // name of another file or of none. A name of at most MAX_PATH units, each
    // at most three bytes in UTF-8 or in a code page.
    static thread_local char name[CODE_PAGE_BYTES_PER_UNIT * MAX_PATH + 1];
    const auto name_of = [&](const wchar_t* found) -> const char* {
        // One that is not well-formed UTF-16 has no UTF-8 form.
        if (as_text)
            return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, found, -1, name, sizeof name,
                                       nullptr, nullptr) != 0
                       ? name
                       : nullptr;
        if (in_code_page(found, std::wcslen(found), name, sizeof name)) return name;
        *unheld = path_as_text(wide_pattern, found);
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return nullptr;
    };
    const bool listed = list_found(wide_pattern, name_of, on_name, context);
    const DWORD error = GetLastError();
    std::free(wide_pattern);
    SetLastError(error);
    return listed;
}

open_at_result open_file_at(host_file, const char*, const char* path, const file_identity* expected,
                            host_file* file, uint64_t* size) {
    return open_checked(path, GENERIC_READ, false, links::do_not_follow, expected, file, size);
}

make_directory_result make_directory(const char* path) {
    if (create_directory(path)) return make_directory_result::created;
    return GetLastError() == ERROR_ALREADY_EXISTS ? make_directory_result::already_exists
                                                  : make_directory_result::failed;
}

// A held directory is a handle; the current directory holds none.
host_directory current_directory() {
    return host_directory{reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE)};
}

void close_directory(host_directory dir) {
    const HANDLE handle = reinterpret_cast<HANDLE>(dir.value);
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
}

open_directory_result open_directory_at(host_directory, const char* path, size_t, links how,
                                        host_directory* opened, file_identity* identity) {
    // Shared for reading and writing but not for deletion: while the handle
    // is held, the directory cannot be renamed, removed or swapped for
    // another, so the path that reached it keeps reaching it.
    const DWORD flags = how == links::follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT;
    const HANDLE handle =
        create_file(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | flags);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                   ? open_directory_result::missing
                   : open_directory_result::failed;
    }
    BY_HANDLE_FILE_INFORMATION file;
    if (!GetFileInformationByHandle(handle, &file) ||
        info_of(file, FILE_TYPE_DISK).type != path_type::directory) {
        CloseHandle(handle);
        SetLastError(ERROR_DIRECTORY);
        return open_directory_result::failed;
    }
    *opened = host_directory{reinterpret_cast<intptr_t>(handle)};
    *identity = info_of(file, FILE_TYPE_DISK).identity;
    return open_directory_result::opened;
}

// The caller holds the directory open, which keeps it at its name.
bool directory_still_at(host_directory, const char*, size_t, links, const file_identity&) {
    return true;
}

make_directory_result make_directory_at(host_directory, const char* path, size_t) {
    return make_directory(path);
}

bool change_directory(const char* path) {
    return by_path(path, FALSE, SetCurrentDirectoryA, SetCurrentDirectoryW) != 0;
}
