// SPDX-License-Identifier: MIT
// Memory on Win32: a file mapped read-only, the guard against the file
// shrinking under its view, and advice on how pages come in.
#include <windows.h>

#include "host/host.h"
#include "host/win32_internal.h"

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

// Large pages on Windows need a privilege that a user does not hold by
// default, and come from VirtualAlloc, not from the heap the buffer is in.
void advise_huge_pages(void*, size_t) {}

// Pages are committed at allocation and faulted in as they are touched.
void prefault_for_writing(void*, size_t) {}
