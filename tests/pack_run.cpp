/*
 * Helpers for tests that run the built programs: whole-file binary reads and writes, a scratch
 * directory made by mkdtemp and removed with its contents on destruction, and run_program.
 * run_program forks, sends the child's standard output and error to mkstemp files, changes into
 * cwd and execs the program without a shell, then waits and reads both files back before unlinking
 * them.
 */
#include "tests/pack_run.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void spill(const fs::path& path, const std::string& content) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << content;
}

pack_scratch::pack_scratch() {
    std::string pattern = (fs::temp_directory_path() / "unchunk-pack-test.XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern then names the created directory.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    root = pattern;
}

pack_scratch::~pack_scratch() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing if removal fails.
    fs::remove_all(root, ignored);
}

program_run run_program(const std::string& name, const std::vector<std::string>& args,
                        const fs::path& cwd) {
    const char* dir = std::getenv("UNCHUNK_BIN");
    // Without UNCHUNK_BIN, programs are looked for beside the running test binary.
    const fs::path bin =
        dir != nullptr ? fs::path(dir) : fs::canonical("/proc/self/exe").parent_path();
    const fs::path program = bin / name;
    char out_name[] = "/tmp/unchunk-run-out.XXXXXX";
    char err_name[] = "/tmp/unchunk-run-err.XXXXXX";
    const int out_fd = mkstemp(out_name);
    const int err_fd = mkstemp(err_name);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        // Exit 126 here and 127 after a failed execv surface as ordinary exit statuses.
        if (chdir(cwd.c_str()) != 0) _exit(126);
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
    // The output files are read only after waitpid, once the child has finished writing them.
    program_run r{WIFEXITED(w) ? WEXITSTATUS(w) : -1, slurp(out_name), slurp(err_name)};
    unlink(out_name);
    unlink(err_name);
    return r;
}
