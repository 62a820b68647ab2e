// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct program_run {
    int status; // exit status, -1 when the program did not exit normally
    std::string out;
    std::string err;
    // The most memory the program (and what it waited for) held resident,
    // in KiB; 0 where the host does not tell.
    uint64_t peak_resident_kib = 0;
};

// The programs under test are build/NAME (unchunk or unchunk-pack) beside
// the test executable. scripts/windows.sh points the same tests at the
// Windows build instead, through the environment: UNCHUNK_BIN is the
// programs' directory, UNCHUNK_EXE_SUFFIX follows NAME (".exe"),
// UNCHUNK_RUNNER starts them (Wine's launcher), and UNCHUNK_HOST=windows says
// which host's rules they follow.

// Where build/NAME (unchunk or unchunk-pack) is.
std::filesystem::path program_path(const std::string& name);
// The command line that starts build/NAME: the runner, if any, then the program.
std::vector<std::string> program_command(const std::string& name);
// Whether the programs under test are the Windows ones.
bool programs_are_for_windows();

// Limits a program runs under; 0 leaves one as it is.
struct program_limits {
    uint64_t address_space = 0; // its virtual memory, in bytes
    uint64_t file_size = 0;     // the largest file it may write, in bytes
    uint64_t open_files = 0;    // one more than the highest descriptor it may open
};

// Runs build/NAME (unchunk or unchunk-pack) with `args` in `cwd`, no shell.
program_run run_program(const std::string& name, const std::vector<std::string>& args,
                        const std::filesystem::path& cwd, const program_limits& limits = {});
// Runs the Linux NAME built beside the test executable, whichever programs
// are under test: the other end of a round trip between hosts.
program_run run_linux_program(const std::string& name, const std::vector<std::string>& args,
                              const std::filesystem::path& cwd);

// A temporary directory removed with its contents at scope end.
struct scratch_dir {
    std::filesystem::path root;
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& content);

// Every file and directory under `dir`: a file maps to its content, a
// directory to "<dir>".
std::map<std::string, std::string> tree_of(const std::filesystem::path& dir);
