#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/archive_bytes.h"

// A fresh scratch directory holding the archive file and an empty directory
// to extract into; removed with everything in it when the test ends.
struct scratch {
    std::filesystem::path root;
    std::filesystem::path archive;
    std::filesystem::path out;
    scratch();
    ~scratch();
    void write_archive(const bytes& content) const;
};

struct run_result {
    int status; // exit status, or -1 when the process did not exit normally
    std::string out;
    std::string err;
};

// Runs build/unchunk with these arguments, with `cwd` as its working directory,
// after the shell commands in `setup` (resource limits, say).
run_result run_unchunk(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                       const std::string& setup = "");

// Every file and directory under `dir`: a file maps to its content, a
// directory to "<dir>".
std::map<std::string, std::string> tree_of(const std::filesystem::path& dir);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& content);
