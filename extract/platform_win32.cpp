// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include "common/win32_file.h"
#include "extract/platform.h"

const name_rules HOST_NAME_RULES = name_rules::windows;
// The name is the host path unchanged: Windows reads '\' as its separator.
const char HOST_SEPARATOR = '\\';
const bool HOST_SPLITS_NAMES_AT_SLASH = true;

bool map_read_only(const char* path, uint64_t size_limit, mapped_file* file) {
    // A directory fails here: opening one takes FILE_FLAG_BACKUP_SEMANTICS.
    const HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size;
    // A device or a pipe opens too; only a file on disk is taken, as on POSIX.
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size) ||
        size.QuadPart <= 0 || static_cast<uint64_t>(size.QuadPart) >= size_limit) {
        CloseHandle(handle);
        return false;
    }
    const uint64_t length = static_cast<uint64_t>(size.QuadPart);
    const DWORD high = static_cast<DWORD>(length >> 32);
    const DWORD low = static_cast<DWORD>(length);
    const HANDLE mapping = CreateFileMappingA(handle, nullptr, PAGE_READONLY, high, low, nullptr);
    if (mapping == nullptr) {
        CloseHandle(handle);
        return false;
    }
    const void* const view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, low);
    if (view == nullptr) {
        CloseHandle(mapping);
        CloseHandle(handle);
        return false;
    }
    file->file = host_file_of(handle);
    file->mapping = reinterpret_cast<intptr_t>(mapping);
    file->view = static_cast<const uint8_t*>(view);
    file->size = length;
    return true;
}

void unmap_read_only(mapped_file* file) {
    UnmapViewOfFile(file->view);
    CloseHandle(reinterpret_cast<HANDLE>(file->mapping));
    CloseHandle(handle_of(file->file));
    *file = mapped_file{};
}

// Large pages on Windows need a privilege that a user does not hold by
// default, and come from VirtualAlloc, not from the heap the buffer is in.
void advise_huge_pages(void*, size_t) {}

// Pages are committed at allocation and faulted in as they are touched.
void prefault_for_writing(void*, size_t) {}

bool standard_output_is_terminal() {
    // _isatty is true for any character device, NUL among them; only a
    // console has a console mode.
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

void set_standard_output_binary() {
    _setmode(_fileno(stdout), _O_BINARY);
}

path_kind query_path_kind(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return path_kind::unknown;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? path_kind::directory : path_kind::other;
}

make_directory_result make_directory(const char* path) {
    if (CreateDirectoryA(path, nullptr)) return make_directory_result::created;
    return GetLastError() == ERROR_ALREADY_EXISTS ? make_directory_result::already_exists
                                                  : make_directory_result::failed;
}

bool open_for_overwrite(const char* path, host_file* file) {
    const HANDLE handle = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    *file = host_file_of(handle);
    return true;
}
