// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "host/host.h"

const host_system HOST_SYSTEM = host_system::windows;
// The name is the host path unchanged: Windows reads '\' as its separator.
const char HOST_SEPARATOR = '\\';
const bool HOST_SPLITS_NAMES_AT_SLASH = true;

namespace {

// The default host_file, -1, is INVALID_HANDLE_VALUE.
HANDLE handle_of(host_file file) {
    return reinterpret_cast<HANDLE>(file.value);
}

host_file host_file_of(HANDLE handle) {
    return host_file{reinterpret_cast<intptr_t>(handle)};
}

path_text current_path_text = path_text::host_bytes;

// `text` in `code_page` as UTF-16 on the heap, terminated; null, with the
// error set, when it is not well-formed there or memory is short.
wchar_t* widen_from(UINT code_page, const char* text) {
    const int units = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (units == 0) return nullptr;
    wchar_t* const wide = static_cast<wchar_t*>(std::malloc(size_t(units) * sizeof(wchar_t)));
    if (wide == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text, -1, wide, units);
    return wide;
}

// UTF-8 `text` as UTF-16, for a wide call.
wchar_t* widen(const char* text) {
    return widen_from(CP_UTF8, text);
}

// `narrow` given the path's bytes, or `wide` given the path in UTF-16 when
// paths are UTF-8 text; `failed` when the path cannot be converted. The
// call's own error outlasts the freeing of the converted path.
template <typename Result, typename Narrow, typename Wide>
Result by_path(const char* path, Result failed, Narrow narrow, Wide wide) {
    if (current_path_text == path_text::host_bytes) return narrow(path);
    wchar_t* const converted = widen(path);
    if (converted == nullptr) return failed;
    const Result result = wide(converted);
    const DWORD error = GetLastError();
    std::free(converted);
    SetLastError(error);
    return result;
}

// The calls that take a path, each in the form the run's paths are in.

HANDLE create_file(const char* path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    return by_path(
        path, INVALID_HANDLE_VALUE,
        [&](const char* p) {
            return CreateFileA(p, access, share, nullptr, disposition, flags, nullptr);
        },
        [&](const wchar_t* p) {
            return CreateFileW(p, access, share, nullptr, disposition, flags, nullptr);
        });
}

DWORD file_attributes(const char* path) {
    return by_path(path, INVALID_FILE_ATTRIBUTES, GetFileAttributesA, GetFileAttributesW);
}

bool delete_file(const char* path) {
    return by_path(path, FALSE, DeleteFileA, DeleteFileW) != 0;
}

bool create_directory(const char* path) {
    return by_path(
               path, FALSE, [](const char* p) { return CreateDirectoryA(p, nullptr); },
               [](const wchar_t* p) { return CreateDirectoryW(p, nullptr); }) != 0;
}

// ReadFile takes a DWORD count; a bounded request also keeps one call short.
constexpr size_t READ_REQUEST_MAX = size_t{1} << 20;

path_info info_of(const BY_HANDLE_FILE_INFORMATION& file, DWORD file_type) {
    path_type type = path_type::other;
    // Symbolic links, junctions and every other reparse point are passed over
    // as symbolic links are on POSIX: what they lead to is not in the tree.
    if ((file.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        type = path_type::symbolic_link;
    else if ((file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        type = path_type::directory;
    else if (file_type == FILE_TYPE_DISK)
        type = path_type::regular_file;
    return {type,
            {file.dwVolumeSerialNumber,
             (uint64_t{file.nFileIndexHigh} << 32) | uint64_t{file.nFileIndexLow}},
            (uint64_t{file.nFileSizeHigh} << 32) | uint64_t{file.nFileSizeLow}};
}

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

} // namespace

void set_path_text(path_text text) {
    current_path_text = text;
}

namespace {

// UTF-16 `text` as UTF-8 on the heap; null when it is not well-formed.
char* narrow_to_utf8(const wchar_t* text) {
    const int bytes =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    char* const converted = bytes > 0 ? static_cast<char*>(std::malloc(size_t(bytes))) : nullptr;
    if (converted != nullptr)
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, converted, bytes, nullptr,
                            nullptr);
    return converted;
}

// An argument in the ANSI code page, in which the C library gives them, as
// UTF-8 on the heap.
char* ansi_to_utf8(const char* argument) {
    wchar_t* const wide = widen_from(CP_ACP, argument);
    if (wide == nullptr) return nullptr;
    char* const text = narrow_to_utf8(wide);
    std::free(wide);
    return text;
}

} // namespace

// The C library's own split of the wide command line, the one its 8-bit
// arguments come from, so that the two hold the same arguments in the same
// places.
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env, int expand_wildcards,
                              int* start_info);

char** arguments_as_utf8(int argc, char** argv) {
    int wide_count = 0;
    wchar_t** wide = nullptr;
    wchar_t** environment = nullptr;
    int start_info = 0;
    const bool have_wide =
        __wgetmainargs(&wide_count, &wide, &environment, 0, &start_info) == 0 && wide_count == argc;
    char** const text = static_cast<char**>(std::calloc(size_t(argc) + 1, sizeof(char*)));
    for (int i = 0; text != nullptr && i < argc; ++i) {
        text[i] = have_wide ? narrow_to_utf8(wide[i]) : ansi_to_utf8(argv[i]);
        if (text[i] == nullptr) {
            free_arguments(text, argc);
            return nullptr;
        }
    }
    return text;
}

bool file_system_key(const char* name, char* key, size_t capacity) {
    // The file system compares names in UTF-16, each character through its
    // upper-case table, which the invariant locale's mapping follows.
    wchar_t* const wide = widen_from(current_path_text == path_text::utf8 ? CP_UTF8 : CP_ACP, name);
    if (wide == nullptr) return false;
    const int units = int(std::wcslen(wide)) + 1;
    wchar_t* const upper = static_cast<wchar_t*>(std::malloc(size_t(units) * sizeof(wchar_t)));
    const bool folded =
        upper != nullptr &&
        LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, wide, units, upper, units) == units &&
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, upper, -1, key, int(capacity), nullptr,
                            nullptr) != 0;
    std::free(upper);
    std::free(wide);
    return folded;
}

const char* last_error_text() {
    const DWORD error = GetLastError();
    static thread_local char text[512];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, text, sizeof text, nullptr);
    if (length == 0) {
        std::snprintf(text, sizeof text, "error %lu", static_cast<unsigned long>(error));
        return text;
    }
    // The system's messages end with a line break and often a full stop.
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                          text[length - 1] == ' ' || text[length - 1] == '.'))
        --length;
    text[length] = '\0';
    return text;
}

namespace {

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

bool last_error_is_out_of_space() {
    // ERROR_DISK_QUOTA_EXCEEDED, which not every set of headers names.
    constexpr DWORD QUOTA_EXCEEDED = 1295;
    const DWORD error = GetLastError();
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL || error == QUOTA_EXCEEDED;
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

// Windows brings a view's pages in as they are touched, whatever is asked.
bool map_open_file(host_file file, uint64_t size, map_paging, file_view* view) {
    const DWORD high = static_cast<DWORD>(size >> 32);
    const DWORD low = static_cast<DWORD>(size);
    const HANDLE mapping =
        CreateFileMappingA(handle_of(file), nullptr, PAGE_READONLY, high, low, nullptr);
    if (mapping == nullptr) return false;
    const void* const bytes =
        MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(size));
    if (bytes == nullptr) {
        const DWORD error = GetLastError();
        CloseHandle(mapping);
        SetLastError(error);
        return false;
    }
    *view = {static_cast<const uint8_t*>(bytes), size, reinterpret_cast<intptr_t>(mapping)};
    return true;
}

void unmap_view(file_view* view) {
    UnmapViewOfFile(view->bytes);
    CloseHandle(reinterpret_cast<HANDLE>(view->mapping));
    *view = file_view{};
}

map_result map_file(const char* path, uint64_t size_limit, map_paging paging, mapped_file* mapped) {
    // A directory fails here: opening one takes FILE_FLAG_BACKUP_SEMANTICS.
    // Its error says only that access is denied, so the attributes tell.
    const HANDLE handle = create_file(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        const DWORD attributes = file_attributes(path);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return map_result::directory;
        SetLastError(error);
        return map_result::failed;
    }
    LARGE_INTEGER size;
    map_result result = map_result::failed;
    // A device or a pipe opens too; only a file on disk is taken, as on POSIX.
    if (GetFileType(handle) != FILE_TYPE_DISK)
        result = map_result::not_regular_file;
    else if (!GetFileSizeEx(handle, &size))
        result = map_result::failed;
    else if (size.QuadPart <= 0)
        result = map_result::empty;
    else if (static_cast<uint64_t>(size.QuadPart) >= size_limit)
        result = map_result::too_large;
    else if (map_open_file(host_file_of(handle), static_cast<uint64_t>(size.QuadPart), paging,
                           &mapped->view))
        result = map_result::mapped;
    if (result != map_result::mapped) {
        const DWORD error = GetLastError();
        CloseHandle(handle);
        SetLastError(error);
        return result;
    }
    mapped->file = host_file_of(handle);
    return result;
}

void unmap_file(mapped_file* mapped) {
    unmap_view(&mapped->view);
    CloseHandle(handle_of(mapped->file));
    *mapped = mapped_file{};
}

// Windows refuses to shorten a file while a view of it is mapped
// (ERROR_USER_MAPPED_FILE), so a mapped archive cannot shrink under the walk.
bool run_catching_map_faults(void (*fn)(void* context), void* context, const file_view&) {
    fn(context);
    return true;
}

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
// `on_name`; `name_of` gives a found entry's name as the run's paths have it,
// or null (its error set) for one it cannot.
template <typename Found, typename Char, typename First, typename Next, typename Name>
bool list_found(const Char* pattern, First first, Next next, Name name_of,
                void (*on_name)(void* context, const char* name), void* context) {
    Found found;
    const HANDLE search = first(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    bool named = true;
    do {
        const char* const name = name_of(found);
        if (name == nullptr) {
            named = false;
            break;
        }
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) on_name(context, name);
    } while (next(search, &found));
    const DWORD error = GetLastError();
    FindClose(search);
    SetLastError(error);
    return named && error == ERROR_NO_MORE_FILES;
}

} // namespace

bool list_open_directory(host_file, const char* path,
                         void (*on_name)(void* context, const char* name), void* context) {
    // The search pattern: the path, a separator and a star.
    const size_t length = std::strlen(path);
    char* const pattern = static_cast<char*>(std::malloc(length + 3));
    if (pattern == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    std::memcpy(pattern, path, length);
    std::memcpy(pattern + length, "\\*", 3);
    bool listed;
    if (current_path_text == path_text::host_bytes) {
        listed = list_found<WIN32_FIND_DATAA>(
            pattern, FindFirstFileA, FindNextFileA,
            [](const WIN32_FIND_DATAA& found) { return found.cFileName; }, on_name, context);
    } else {
        // A name of at most MAX_PATH units of UTF-16, each at most three bytes
        // of UTF-8. One that is not well-formed UTF-16 has no UTF-8 form.
        static thread_local char name[3 * MAX_PATH + 1];
        wchar_t* const wide_pattern = widen(pattern);
        listed = wide_pattern != nullptr &&
                 list_found<WIN32_FIND_DATAW>(
                     wide_pattern, FindFirstFileW, FindNextFileW,
                     [](const WIN32_FIND_DATAW& found) -> const char* {
                         return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, found.cFileName,
                                                    -1, name, sizeof name, nullptr, nullptr) != 0
                                    ? name
                                    : nullptr;
                     },
                     on_name, context);
        std::free(wide_pattern);
    }
    std::free(pattern);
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

namespace {

// The console runs the handler on a thread of its own; the path and file are
// set before the handler is installed and then only read.
constexpr size_t INTERRUPT_PATH_MAX = 4096;
char interrupt_path[INTERRUPT_PATH_MAX];
HANDLE interrupt_file = INVALID_HANDLE_VALUE;

BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    if (interrupt_path[0] != '\0') {
        // An open file cannot be deleted unless it was opened to allow that.
        CloseHandle(interrupt_file);
        delete_file(interrupt_path);
    }
    ExitProcess(event == CTRL_C_EVENT ? 130 : 143);
}

} // namespace

void remove_on_interrupt_at(host_directory, const char* path, size_t, host_file file) {
    remove_on_interrupt(path, file);
}

void remove_on_interrupt(const char* path, host_file file) {
    // A path too long to keep is not removed, as on POSIX.
    const size_t length = std::strlen(path);
    interrupt_path[0] = '\0';
    if (length < INTERRUPT_PATH_MAX) std::memcpy(interrupt_path, path, length + 1);
    interrupt_file = handle_of(file);
    static bool installed = false;
    if (!installed) installed = SetConsoleCtrlHandler(on_console_event, TRUE) != 0;
}

// Large pages on Windows need a privilege that a user does not hold by
// default, and come from VirtualAlloc, not from the heap the buffer is in.
void advise_huge_pages(void*, size_t) {}

// Pages are committed at allocation and faulted in as they are touched.
void prefault_for_writing(void*, size_t) {}

bool is_terminal(standard_stream stream) {
    // _isatty is true for any character device, NUL among them; only a
    // console has a console mode.
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(stream == standard_stream::output ? STD_OUTPUT_HANDLE
                                                                         : STD_ERROR_HANDLE),
                          &mode) != 0;
}

uint32_t terminal_columns() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 80;
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 0 ? uint32_t(columns) : 80;
}

// A pipe's buffer is set by whoever creates it.
void enlarge_standard_output_pipe() {}

void set_standard_output_binary() {
    _setmode(_fileno(stdout), _O_BINARY);
}

void set_standard_error_binary() {
    _setmode(_fileno(stderr), _O_BINARY);
}

void write_to_standard_error(const char* text) {
    write_all(host_file_of(GetStdHandle(STD_ERROR_HANDLE)), reinterpret_cast<const uint8_t*>(text),
              std::strlen(text));
}

bool write_console_text(standard_stream stream, const char* text, size_t length) {
    const HANDLE console =
        GetStdHandle(stream == standard_stream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(console, &mode)) return false;
    // Text that is not well-formed shows its bad bytes as U+FFFD, as any
    // reader of UTF-8 would show them.
    const int units = MultiByteToWideChar(CP_UTF8, 0, text, int(length), nullptr, 0);
    wchar_t* const wide =
        units > 0 ? static_cast<wchar_t*>(std::malloc(size_t(units) * sizeof(wchar_t))) : nullptr;
    if (wide == nullptr) return length == 0;
    MultiByteToWideChar(CP_UTF8, 0, text, int(length), wide, units);
    for (DWORD done = 0; done < DWORD(units);) {
        DWORD written = 0;
        if (!WriteConsoleW(console, wide + done, DWORD(units) - done, &written, nullptr) ||
            written == 0)
            break;
        done += written;
    }
    std::free(wide);
    return true;
}
