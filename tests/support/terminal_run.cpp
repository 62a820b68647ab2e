// SPDX-License-Identifier: MIT
#include "tests/support/terminal_run.h"

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "tests/support/run_program.h"

namespace fs = std::filesystem;

terminal_run run_on_terminal(const std::string& name, const std::vector<std::string>& args,
                             const fs::path& cwd, output_to output) {
    // status stays -1 until the child is waited on; each early return leaves it so, with the
    // reason in the terminal text.
    terminal_run run{-1, "", ""};
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        run.terminal = "no pseudo-terminal";
        return run;
    }
    // Opened here, to be set up before the program inherits it.
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    if (terminal < 0) {
        run.terminal = "no pseudo-terminal";
        return run;
    }
    // Turning off OPOST keeps "\n" from reaching the master as "\r\n".
    struct termios modes {};
    tcgetattr(terminal, &modes);
    modes.c_oflag &= ~tcflag_t(OPOST);
    tcsetattr(terminal, TCSANOW, &modes);
    struct winsize size {};
    size.ws_col = 80;
    size.ws_row = 24;
    ioctl(terminal, TIOCSWINSZ, &size);
    char out_name[] = "/tmp/unchunk-terminal-out.XXXXXX";
    // Output goes to the terminal by default, and falls back there when pipe() fails; a failed
    // mkstemp leaves -1, which makes the child's dup2 fail.
    int out_fd = terminal;
    int pipe_ends[2] = {-1, -1};
    if (output == output_to::file) out_fd = mkstemp(out_name);
    if (output == output_to::pipe && pipe(pipe_ends) == 0) out_fd = pipe_ends[1];
    const std::string program = program_path(name).string();
    const pid_t child = fork();
    // The child exits 99 when it cannot enter cwd or redirect, and 98 when execv fails. Standard
    // input stays the test's own, and argv[0] is the program's path.
    if (child == 0) {
        if (chdir(cwd.c_str()) != 0 || dup2(terminal, STDERR_FILENO) < 0 ||
            dup2(out_fd, STDOUT_FILENO) < 0)
            _exit(99);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(98);
    }
    // The parent closes its copies of the terminal and of the pipe's write end, so that reads see
    // the end once the program's copies close.
    close(terminal);
    if (output == output_to::pipe) close(pipe_ends[1]);
    // Both are read while the program runs, so that it never waits on a full
    // buffer. The terminal reads as ended (EIO) once the program and every
    // child of it have closed it; the pipe as it is closed.
    pollfd ends[2] = {{master, POLLIN, 0}, {pipe_ends[0], POLLIN, 0}};
    bool terminal_open = true;
    bool pipe_open = output == output_to::pipe;
    char buffer[4096];
    while (terminal_open || pipe_open) {
        // poll skips a negative descriptor, so a stream that has ended is no longer waited on.
        ends[0].fd = terminal_open ? master : -1;
        ends[1].fd = pipe_open ? pipe_ends[0] : -1;
        if (poll(ends, 2, -1) < 0) break;
        if (ends[0].revents != 0) {
            const ssize_t n = read(master, buffer, sizeof buffer);
            // A read of 0 or an error, such as EIO on the master, ends that stream.
            if (n > 0)
                run.terminal.append(buffer, size_t(n));
            else
                terminal_open = false;
        }
        if (ends[1].revents != 0) {
            const ssize_t n = read(pipe_ends[0], buffer, sizeof buffer);
            if (n > 0)
                run.out.append(buffer, size_t(n));
            else
                pipe_open = false;
        }
    }
    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    close(master);
    // The file is read only after the program has exited, and is then removed.
    if (output == output_to::file) {
        close(out_fd);
        run.out = read_file(out_name);
        unlink(out_name);
    }
    if (output == output_to::pipe) close(pipe_ends[0]);
    return run;
}
