// SPDX-License-Identifier: MIT
// The file removed on POSIX when a signal ends the run.
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "host/host.h"
#include "host/posix_internal.h"

namespace {

// The handler may use only what is async-signal-safe: the name lives in a
// fixed buffer, complete before the flag that publishes it is set, and the
// directory it is in is a descriptor held open meanwhile.
constexpr size_t INTERRUPT_PATH_MAX = 4096;
char interrupt_path[INTERRUPT_PATH_MAX];
volatile sig_atomic_t interrupt_dir = AT_FDCWD;
volatile sig_atomic_t interrupt_path_set = 0;

extern "C" void on_interrupt(int signal_number) {
    if (interrupt_path_set) unlinkat(interrupt_dir, interrupt_path, 0);
    _exit(128 + signal_number);
}

// An abort (memory or a thread that could not be had, an unhandled
// exception) leaves nothing half-made either; the abort then goes on as it
// would have, with its core dump and its status.
extern "C" void on_abort(int signal_number) {
    if (interrupt_path_set) unlinkat(interrupt_dir, interrupt_path, 0);
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

} // namespace

void remove_on_interrupt(const char* path, host_file file) {
    remove_on_interrupt_at(current_directory(), path, 0, file);
}

void remove_on_interrupt_at(host_directory dir, const char* path, size_t leaf, host_file) {
    interrupt_path_set = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    const char* const name = path + leaf;
    const size_t length = std::strlen(name);
    if (length == 0 || length >= INTERRUPT_PATH_MAX) return;
    std::memcpy(interrupt_path, name, length + 1);
    interrupt_dir = descriptor_of(dir);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    interrupt_path_set = 1;
    // The handlers once per process: the extractor arms a name per file, and
    // that must cost no system call.
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ})
        sigaction(signal_number, &action, nullptr);
    action.sa_handler = on_abort;
    sigaction(SIGABRT, &action, nullptr);
}
