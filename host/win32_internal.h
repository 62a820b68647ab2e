// SPDX-License-Identifier: MIT
// What the Win32 host's files share: a host file as the HANDLE it holds, the
// form the run's paths are in and the calls that take a path in that form,
// and what a handle's information tells as a path_info. Included only by the
// Win32 host's files.
#pragma once

#include <cstdlib>
#include <windows.h>

#include "host/host.h"

// The default host_file, -1, is INVALID_HANDLE_VALUE.
inline HANDLE handle_of(host_file file) {
    return reinterpret_cast<HANDLE>(file.value);
}

inline host_file host_file_of(HANDLE handle) {
    return host_file{reinterpret_cast<intptr_t>(handle)};
}

// How the calls below read paths, as set_path_text last set it.
extern path_text current_path_text;

// `text` in `code_page` as UTF-16 on the heap, terminated; null, with the
// error set, when it is not well-formed there or memory is short.
wchar_t* widen_from(UINT code_page, const char* text);

// UTF-8 `text` as UTF-16, for a wide call.
wchar_t* widen(const char* text);

// UTF-16 `text` as UTF-8 on the heap, terminated; null when it is not
// well-formed.
char* narrow_to_utf8(const wchar_t* text);

// The most bytes one unit of UTF-16 takes in any code page: three in UTF-8.
constexpr size_t CODE_PAGE_BYTES_PER_UNIT = 3;

// `length` units of `text` in the system's code page, the bytes the 8-bit
// calls take, at most `capacity` of them, terminated; false when the code
// page lacks one of its characters, which the system's own conversion would
// turn into a look-alike or '?', or when `capacity` is short.
bool in_code_page(const wchar_t* text, size_t length, char* bytes, size_t capacity);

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
HANDLE create_file(const char* path, DWORD access, DWORD share, DWORD disposition, DWORD flags);
DWORD file_attributes(const char* path);
bool delete_file(const char* path);

inline path_info info_of(const BY_HANDLE_FILE_INFORMATION& file, DWORD file_type) {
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
