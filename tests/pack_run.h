#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct program_run {
    int status; // exit status, -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Runs build/NAME (unchunk or unchunk-pack) with `args` in `cwd`, no shell.
program_run run_program(const std::string& name, const std::vector<std::string>& args,
                        const std::filesystem::path& cwd);

// A temporary directory removed with its contents at scope end.
struct pack_scratch {
    std::filesystem::path root;
    pack_scratch();
    ~pack_scratch();
};

std::string slurp(const std::filesystem::path& path);
void spill(const std::filesystem::path& path, const std::string& content);
