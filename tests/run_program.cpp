/*
 * Test helpers that read and write whole files, make a temporary directory that is removed with
 * its contents on destruction, run a built program in a child process, and snapshot a directory
 * tree. run_program sends the child's standard output and error to two temporary files, waits for
 * it, reads both back and unlinks them. tree_of gives a directory as a map of relative paths to
 * contents, with "<dir>" for directories, the form that tests compare against expected maps.
 */
#include "tests/run_program.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void write_file(const fs::path& path, const std::string& content) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << content;
}

scratch_dir::scratch_dir() {
    std::string pattern = (fs::temp_directory_path() / "unchunk-test.XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the created directory's name.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    root = pattern;
}

scratch_dir::~scratch_dir() {
    // Errors are swallowed so the destructor never throws.
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

fs::path program_path(const std::string& name) {
    // The programs are built beside the test executables.
    const char* dir = std::getenv("UNCHUNK_BIN");
    // UNCHUNK_BIN overrides the location; otherwise the directory of the running test executable
    // is read through /proc/self/exe, which is Linux-only.
    return (dir != nullptr ? fs::path(dir) : fs::canonical("/proc/self/exe").parent_path()) / name;
}

program_run run_program(const std::string& name, const std::vector<std::string>& args,
                        const fs::path& cwd, uint64_t address_space_limit) {
    const fs::path program = program_path(name);
    char out_name[] = "/tmp/unchunk-run-out.XXXXXX";
    char err_name[] = "/tmp/unchunk-run-err.XXXXXX";
    const int out_fd = mkstemp(out_name);
    const int err_fd = mkstemp(err_name);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        // The child exits with 126 when its setup fails and 127 when exec fails, so these can be
        // told apart from a program that never started.
        if (chdir(cwd.c_str()) != 0) _exit(126);
        // A limit of 0 means the address space is left unbounded.
        if (address_space_limit != 0) {
            const rlimit limit{address_space_limit, address_space_limit};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
        }
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int w = 0;
    waitpid(pid, &w, 0);
    close(out_fd);
    close(err_fd);
    // A child ended by a signal reports status -1.
    program_run r{WIFEXITED(w) ? WEXITSTATUS(w) : -1, read_file(out_name), read_file(err_name)};
    unlink(out_name);
    unlink(err_name);
    return r;
}

std::map<std::string, std::string> tree_of(const fs::path& dir) {
    std::map<std::string, std::string> tree;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string rel = fs::relative(e.path(), dir).string();
        // Each path is relative to dir, so "d/f" names file f inside subdirectory d.
        tree[rel] = e.is_directory() ? "<dir>" : read_file(e.path());
    }
    return tree;
}
