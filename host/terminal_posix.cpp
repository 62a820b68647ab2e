// SPDX-License-Identifier: MIT
// The standard streams on POSIX: whether they are terminals, the terminal's
// width, the pipe's size and the text written to them.
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/host.h"
#include "host/posix_internal.h"

bool is_terminal(standard_stream stream) {
    return isatty(stream == standard_stream::output ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

uint32_t terminal_columns() {
    struct winsize size {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
    return size.ws_col;
}

// POSIX streams have no text mode.
void set_standard_output_binary() {}

void set_standard_error_binary() {}

void enlarge_standard_output_pipe() {
#if defined(F_SETPIPE_SZ)
    // 1 MiB is the most an unprivileged process may ask for by default
    // (/proc/sys/fs/pipe-max-size); a refusal leaves the pipe as it was.
    constexpr int PIPE_BYTES = 1 << 20;
    struct stat st;
    if (fstat(STDOUT_FILENO, &st) == 0 && S_ISFIFO(st.st_mode))
        fcntl(STDOUT_FILENO, F_SETPIPE_SZ, PIPE_BYTES);
#endif
}

void write_to_standard_error(const char* text) {
    write_all(host_file_of(STDERR_FILENO), reinterpret_cast<const uint8_t*>(text),
              std::strlen(text));
}

void show_status_line(const char* text) {
    // A carriage return, the text over the old line and an erase of what is
    // left of it after the text: the line is never blank between two draws.
    constexpr char START[] = "\r";
    constexpr char ERASE_TO_END[] = "\x1b[K";
    char line[1024];
    const size_t length = std::strlen(text);
    if (length + sizeof START + sizeof ERASE_TO_END > sizeof line) return;
    std::memcpy(line, START, sizeof START - 1);
    std::memcpy(line + sizeof START - 1, text, length);
    std::memcpy(line + sizeof START - 1 + length, ERASE_TO_END, sizeof ERASE_TO_END);
    write_to_standard_error(line);
}

void clear_status_line() {
    write_to_standard_error("\r\x1b[K");
}

// A terminal here takes the bytes and shows them in its own encoding.
bool write_console_text(standard_stream, const char*, size_t) {
    return false;
}
