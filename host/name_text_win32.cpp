// SPDX-License-Identifier: MIT
#include <cstdlib>
#include <cstring>
#include <windows.h>

#include "host/host.h"

namespace {

convert_result failure_of(DWORD error) {
    if (error == ERROR_INSUFFICIENT_BUFFER) return convert_result::too_long;
    return convert_result::invalid;
}

} // namespace

convert_result decode_name_text(const uint8_t* bytes, size_t length, host_code_page code_page,
                                host_char* text, size_t capacity, size_t* text_length) {
    if (!IsValidCodePage(code_page.number)) return convert_result::unavailable;
    *text_length = 0;
    // The calls take no empty input, and an empty name has no invalid byte.
    if (length == 0) return convert_result::converted;
    // With no room the call would return the room it needs, not fail.
    if (length > INT_MAX || capacity == 0) return convert_result::too_long;
    const int wanted = capacity > INT_MAX ? INT_MAX : static_cast<int>(capacity);
    // MB_ERR_INVALID_CHARS fails the call where a byte sequence would otherwise
    // become the code page's default character.
    const int written = MultiByteToWideChar(code_page.number, MB_ERR_INVALID_CHARS,
                                            reinterpret_cast<const char*>(bytes),
                                            static_cast<int>(length), text, wanted);
    if (written <= 0) return failure_of(GetLastError());
    *text_length = static_cast<size_t>(written);
    return convert_result::converted;
}

convert_result encode_name_text(const host_char* text, size_t length, host_code_page code_page,
                                uint8_t* bytes, size_t capacity, size_t* bytes_length) {
    if (!IsValidCodePage(code_page.number)) return convert_result::unavailable;
    *bytes_length = 0;
    if (length == 0) return convert_result::converted;
    if (length > INT_MAX || capacity == 0) return convert_result::too_long;
    const int wanted = capacity > INT_MAX ? INT_MAX : static_cast<int>(capacity);
    // Without WC_NO_BEST_FIT_CHARS a character missing from the code page
    // becomes a look-alike (U+00A5 the backslash in cp932), and without the
    // used-default check it becomes '?': both would store another name. UTF-8
    // holds every character and takes neither, only the check for unpaired
    // surrogates.
    const bool utf8 = code_page.number == UTF8_CODE_PAGE.number;
    BOOL used_default = FALSE;
    const int written =
        WideCharToMultiByte(code_page.number, utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS,
                            text, static_cast<int>(length), reinterpret_cast<char*>(bytes), wanted,
                            nullptr, utf8 ? nullptr : &used_default);
    if (written <= 0) return failure_of(GetLastError());
    if (used_default) return convert_result::invalid;
    // Bytes that read back as other text would store another name: cp932
    // writes U+F8F0 as 0xA0, which it does not read.
    wchar_t* back = static_cast<wchar_t*>(std::malloc(length * sizeof(wchar_t)));
    if (back == nullptr) return convert_result::too_long;
    const int back_length = MultiByteToWideChar(code_page.number, MB_ERR_INVALID_CHARS,
                                                reinterpret_cast<const char*>(bytes), written, back,
                                                static_cast<int>(length));
    const bool same = back_length == static_cast<int>(length) &&
                      std::memcmp(back, text, length * sizeof(wchar_t)) == 0;
    std::free(back);
    if (!same) return convert_result::invalid;
    *bytes_length = static_cast<size_t>(written);
    return convert_result::converted;
}
