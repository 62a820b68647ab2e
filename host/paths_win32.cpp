// SPDX-License-Identifier: MIT
// How the Win32 host names files and reads paths: its naming rules, the form
// the run's paths are in and the calls that take one, the arguments in the
// code page and as text, and a name's key.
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

char* narrow_to_utf8(const wchar_t* text) {
    const int bytes =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    char* const converted = bytes > 0 ? static_cast<char*>(std::malloc(size_t(bytes))) : nullptr;
    if (converted != nullptr)
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, converted, bytes, nullptr,
                            nullptr);
    return converted;
}

bool in_code_page(const wchar_t* text, size_t length, char* bytes, size_t capacity) {
    size_t written = 0;
    if (capacity == 0 ||
        encode_name_text(text, length, {GetACP(), nullptr}, reinterpret_cast<uint8_t*>(bytes),
                         capacity - 1, &written) != convert_result::converted)
        return false;
    bytes[written] = '\0';
    return true;
}

// The C library's own split of the wide command line, by the rules its 8-bit
// arguments are split by.
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env, int expand_wildcards,
                              int* start_info);

namespace {

// An argument the code page lacks a character of, put with the code page's
// default character, or U+FFFD in UTF-8, in the place of each: what holds
// its place among the arguments, never a look-alike that names a file.
char* placeholder_of(const wchar_t* argument, size_t length, size_t capacity) {
    char* const bytes = static_cast<char*>(std::malloc(capacity));
    if (bytes == nullptr) return nullptr;
    const DWORD flags = GetACP() == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const int written = WideCharToMultiByte(CP_ACP, flags, argument, int(length), bytes,
                                            int(capacity - 1), nullptr, nullptr);
    bytes[written > 0 ? written : 0] = '\0';
    return bytes;
}

} // namespace

char** arguments_in_code_page(int* argc, char**, int* unheld) {
    int count = 0;
    wchar_t** wide = nullptr;
    wchar_t** environment = nullptr;
    int start_info = 0;
    if (__wgetmainargs(&count, &wide, &environment, 0, &start_info) != 0) return nullptr;
    char** const bytes = static_cast<char**>(std::calloc(size_t(count) + 1, sizeof(char*)));
    if (bytes == nullptr) return nullptr;
    *unheld = -1;
    for (int i = 0; i < count; ++i) {
        const size_t length = std::wcslen(wide[i]);
        const size_t capacity = length * CODE_PAGE_BYTES_PER_UNIT + 1;
        bytes[i] = static_cast<char*>(std::malloc(capacity));
        if (bytes[i] != nullptr && !in_code_page(wide[i], length, bytes[i], capacity)) {
            if (*unheld < 0) *unheld = i;
            std::free(bytes[i]);
            bytes[i] = placeholder_of(wide[i], length, capacity);
        }
        if (bytes[i] == nullptr) {
            free_arguments(bytes, i);
            return nullptr;
        }
    }
    *argc = count;
    return bytes;
}

char** arguments_as_utf8(int argc, char**) {
    int wide_count = 0;
    wchar_t** wide = nullptr;
    wchar_t** environment = nullptr;
    int start_info = 0;
    // `argv` came from the same split, by arguments_in_code_page.
    if (__wgetmainargs(&wide_count, &wide, &environment, 0, &start_info) != 0 || wide_count != argc)
        return nullptr;
    char** const text = static_cast<char**>(std::calloc(size_t(argc) + 1, sizeof(char*)));
    for (int i = 0; text != nullptr && i < argc; ++i) {
        text[i] = narrow_to_utf8(wide[i]);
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
