/*
 * Backs the end-to-end tests. scratch makes a private temporary directory holding an archive path
 * and an empty out directory, and write_archive fills that archive. run_unchunk builds one shell
 * command that runs setup, enters cwd and starts the unchunk program, with both output streams
 * sent to files it reads back and deletes. tree_of turns an extracted directory into a sorted map
 * that tests compare whole.
 */
#include "tests/run_unchunk.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Wraps s in single quotes and turns each quote inside into '\'' (close, escaped quote, reopen),
// so it's becomes 'it'\''s' and the shell sees each argument as one word.
std::string shell_quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string unchunk_path() {
    // The programs are built beside the test executables.
    const char* dir = std::getenv("UNCHUNK_BIN");
    // UNCHUNK_BIN, when set, takes the place of the test executable's own directory.
    const fs::path bin = dir != nullptr ? fs::path(dir) : fs::canonical("/proc/self/exe").parent_path();
    return (bin / "unchunk").string();
}

} // namespace

scratch::scratch() {
    std::string pattern = (fs::temp_directory_path() / "unchunk-test.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    root = pattern;
    archive = root / "archive.bin";
    out = root / "out";
    fs::create_directory(out);
}

scratch::~scratch() {
    std::error_code ignored;
    // Gives the owner full rights on root again, so remove_all can enter it even if a test took
    // them away; errors go into `ignored` rather than being thrown.
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root, ignored);
}

void scratch::write_archive(const bytes& content) const {
    std::ofstream f(archive, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
}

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

run_result run_unchunk(const std::vector<std::string>& args, const fs::path& cwd,
                       const std::string& setup) {
    // The captures go in cwd's parent rather than in cwd, so they never appear in a tree_of
    // listing of an out directory.
    const fs::path out_file = cwd.parent_path() / "stdout.txt";
    const fs::path err_file = cwd.parent_path() / "stderr.txt";
    std::string command = setup + " cd " + shell_quote(cwd.string()) + " && " + shell_quote(unchunk_path());
    for (const std::string& a : args) command += " " + shell_quote(a);
    command += " >" + shell_quote(out_file.string()) + " 2>" + shell_quote(err_file.string());
    const int w = std::system(command.c_str());
    run_result r;
    // A shell that ends without exiting normally reports -1.
    r.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
    r.out = read_file(out_file);
    r.err = read_file(err_file);
    fs::remove(out_file);
    fs::remove(err_file);
    return r;
}

std::map<std::string, std::string> tree_of(const fs::path& dir) {
    std::map<std::string, std::string> tree;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        // Keys are paths relative to dir, and std::map keeps them sorted, so two trees compare
        // with ==.
        const std::string rel = fs::relative(e.path(), dir).string();
        tree[rel] = e.is_directory() ? "<dir>" : read_file(e.path());
    }
    return tree;
}
