// SPDX-License-Identifier: MIT
#include "tests/support/run_program.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

// A file that cannot be opened yields an empty string rather than an error.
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
    // mkdtemp rewrites the XXXXXX in place, so it is given the string's own buffer through data().
    std::string pattern = (fs::temp_directory_path() / "unchunk-test.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    root = pattern;
}

scratch_dir::~scratch_dir() {
    // Errors from removal are ignored, so the destructor does not throw.
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

fs::path linux_program_path(const std::string& name) {
    // The programs are built beside the test executables.
    return fs::canonical("/proc/self/exe").parent_path() / name;
}

program_run run_command(const std::vector<std::string>& command,
                        const std::vector<std::string>& args, const fs::path& cwd,
                        const program_limits& limits) {
    // Output goes to temporary files rather than pipes, so a program writing a lot cannot stall on
    // a full pipe while the parent sits in wait4.
    char out_name[] = "/tmp/unchunk-run-out.XXXXXX";
    char err_name[] = "/tmp/unchunk-run-err.XXXXXX";
    const int out_fd = mkstemp(out_name);
    const int err_fd = mkstemp(err_name);
    const pid_t pid = fork();
    if (pid == 0) {
        // Descriptors 1 and 2 become the capture files before anything else runs in the child.
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        // Only the standard streams, whatever the test's runner left open: a
        // cap on descriptors then counts the program's own.
        close_range(3, ~0u, 0);
        // Exit status 126 marks a failure to set up the child and 127 a failed exec, as the shell
        // uses them.
        if (chdir(cwd.c_str()) != 0) _exit(126);
        // A limit of 0 means none is set. Soft and hard limits are equal, so the program cannot
        // raise them.
        if (limits.address_space != 0) {
            const rlimit limit{limits.address_space, limits.address_space};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
        }
        if (limits.file_size != 0) {
            const rlimit limit{limits.file_size, limits.file_size};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        }
        if (limits.open_files != 0) {
            const rlimit limit{limits.open_files, limits.open_files};
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
        }
        std::vector<char*> argv;
        for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // argv[0] is the runner when one is set, otherwise the program. execv does no PATH search,
        // so it must be a path.
        execv(argv[0], argv.data());
        _exit(127);
    }
    int w = 0;
    rusage usage{};
    // wait4 also reports the child's peak resident size in ru_maxrss, which Linux gives in
    // kilobytes.
    wait4(pid, &w, 0, &usage);
    close(out_fd);
    close(err_fd);
    // A program that was killed by a signal reports -1 as its status.
    program_run r{WIFEXITED(w) ? WEXITSTATUS(w) : -1, read_file(out_name), read_file(err_name),
                  uint64_t(usage.ru_maxrss)};
    unlink(out_name);
    unlink(err_name);
    return r;
}

} // namespace

fs::path program_path(const std::string& name) {
    // UNCHUNK_BIN overrides the directory and UNCHUNK_EXE_SUFFIX is appended to the name. Without
    // a directory, the programs are taken from beside the test executable.
    const std::string dir = environment("UNCHUNK_BIN");
    const std::string file = name + environment("UNCHUNK_EXE_SUFFIX");
    return dir.empty() ? linux_program_path(file) : fs::path(dir) / file;
}

std::vector<std::string> program_command(const std::string& name) {
    std::vector<std::string> command;
    const std::string runner = environment("UNCHUNK_RUNNER");
    // A runner, when set, goes before the program so that it launches it.
    if (!runner.empty()) command.push_back(runner);
    command.push_back(program_path(name).string());
    return command;
}

bool programs_are_for_windows() {
    return environment("UNCHUNK_HOST") == "windows";
}

program_run run_program(const std::string& name, const std::vector<std::string>& args,
                        const fs::path& cwd, const program_limits& limits) {
    return run_command(program_command(name), args, cwd, limits);
}

program_run run_linux_program(const std::string& name, const std::vector<std::string>& args,
                              const fs::path& cwd) {
    // This ignores the environment overrides and sets no limits, so it always runs the program
    // built beside the test directly.
    return run_command({linux_program_path(name).string()}, args, cwd, {});
}

std::map<std::string, std::string> tree_of(const fs::path& dir) {
    std::map<std::string, std::string> tree;
    // Keys are paths relative to dir. Directories map to "<dir>", so empty ones still show, and
    // every other entry maps to its contents.
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string rel = fs::relative(e.path(), dir).string();
        tree[rel] = e.is_directory() ? "<dir>" : read_file(e.path());
    }
    return tree;
}
