// SPDX-License-Identifier: MIT
// The standard streams on Win32: whether they are consoles, the console's
// width, the pipe's size and the text written to them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "host/host.h"
#include "host/win32_internal.h"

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

namespace {

// Blanks the console's line the cursor is on and puts the cursor at its
// start; false when standard error is no console. The console's own calls
// rather than the terminal's escapes, which a console shows as they are
// unless asked to read them.
bool blank_cursor_line(HANDLE console) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(console, &info)) return false;
    const COORD start = {0, info.dwCursorPosition.Y};
    const DWORD width = DWORD(info.dwSize.X);
    DWORD done = 0;
    FillConsoleOutputCharacterA(console, ' ', width, start, &done);
    FillConsoleOutputAttribute(console, info.wAttributes, width, start, &done);
    SetConsoleCursorPosition(console, start);
    return true;
}

} // namespace

void show_status_line(const char* text) {
    const HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
    if (!blank_cursor_line(console)) return;
    DWORD written = 0;
    WriteConsoleA(console, text, DWORD(std::strlen(text)), &written, nullptr);
}

void clear_status_line() {
    blank_cursor_line(GetStdHandle(STD_ERROR_HANDLE));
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
