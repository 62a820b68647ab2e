// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Runs of the Linux programs with standard error on a pseudo-terminal, as a
// user at a terminal runs them: what is shown there only on a terminal (the
// progress lines, names made harmless) is seen by no other run.

// Where the program's standard output goes.
enum class output_to { terminal, file, pipe };

struct terminal_run {
    int status;           // exit status, -1 when the program did not exit normally
    std::string terminal; // every byte the terminal was sent, as sent
    std::string out;      // standard output, when a file or a pipe
};

// Runs build/NAME (unchunk or unchunk-pack) with `args` in `cwd`, as
// run_program does but with no runner: a POSIX pseudo-terminal is for the
// Linux programs. The terminal is 80 columns wide and passes the bytes as
// they are written, "\n" not made "\r\n". Both streams are read while the
// program runs, so that a long output never leaves it waiting.
terminal_run run_on_terminal(const std::string& name, const std::vector<std::string>& args,
                             const std::filesystem::path& cwd, output_to output);
