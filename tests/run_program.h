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
};

// Where build/NAME (unchunk or unchunk-pack) is.
std::filesystem::path program_path(const std::string& name);

// Runs build/NAME (unchunk or unchunk-pack) with `args` in `cwd`, no shell.
// A non-zero `address_space_limit` caps the program's virtual memory (bytes).
program_run run_program(const std::string& name, const std::vector<std::string>& args,
                        const std::filesystem::path& cwd, uint64_t address_space_limit = 0);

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
