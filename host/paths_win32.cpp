// SPDX-License-Identifier: MIT
// How the Win32 host names files and reads paths: its naming rules, the form
// the run's paths are in and the calls that take one, the arguments as text
// and a name's key.
#include <cstdlib>
#include <cwchar>
#include <windows.h>

#include "host/host.h"
#include "host/win32_internal.h"

const host_system HOST_SYSTEM = host_system::windows;
// The name is the host path unchanged: Windows reads '\' as its separator.
const char HOST_SEPARATOR = '\\';
const bool HOST_SPLITS_NAMES_AT_SLASH = true;

path_text current_path_text = path_text::host_bytes;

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

wchar_t* widen(const char* text) {
    return widen_from(CP_UTF8, text);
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
