// SPDX-License-Identifier: MIT
// The file removed on Win32 when a console event ends the run.
#include <csignal>
#include <cstring>
#include <windows.h>

#include "host/host.h"
#include "host/win32_internal.h"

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

// An abort (memory that could not be had, an unhandled exception) leaves
// nothing half-made either; the C runtime's abort goes on when this returns.
extern "C" void on_abort(int) {
    if (interrupt_path[0] != '\0') {
        CloseHandle(interrupt_file);
        delete_file(interrupt_path);
    }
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
    if (!installed) {
        installed = SetConsoleCtrlHandler(on_console_event, TRUE) != 0;
        signal(SIGABRT, on_abort);
    }
}
