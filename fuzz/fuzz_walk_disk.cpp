// SPDX-License-Identifier: MIT
// The archive walk on an arbitrary image with the real writer. Slower than the
// in-memory target, but it drives the real directory making and file creation
// with hostile names.
//
// The walk runs in a working directory nested a few levels inside a fence
// directory of this process's own. After every input the working directory is
// emptied and the fence must hold nothing but the nest: a name that climbs out
// of the working directory leaves something there.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "extract/disk/write_output_file.h"
#include "extract/extract_archive.h"
#include "fuzz/quiet_stdout.h"
#include "fuzz/walk_image.h"

namespace {

const char NEST[] = "/1/2/3";
constexpr int NEST_ENTRIES = 4; // the fence and the three directories of NEST

std::string fence;
std::string work;
int fence_entries;

int remove_one(const char* path, const struct stat*, int, struct FTW* ftw) {
    if (ftw->level == 0) return 0; // the directory being emptied stays
    if (std::remove(path) != 0) std::abort();
    return 0;
}

int count_one(const char*, const struct stat*, int, struct FTW*) {
    ++fence_entries;
    return 0;
}

void empty_directory(const std::string& path) {
    if (nftw(path.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS) != 0) std::abort();
}

// libFuzzer takes the paths on its command line only after this process has
// moved into its working directory, so relative ones become absolute first,
// and crash files go where they would have gone without the move.
const char* const PATH_FLAGS[] = {"-artifact_prefix=", "-exact_artifact_path=", "-dict=",
                                  "-features_dir=", "-merge_control_file="};

std::vector<std::string> arguments;
std::vector<char*> argument_pointers;

std::string absolute(const std::string& base, const std::string& path) {
    return path.empty() || path[0] == '/' ? path : base + "/" + path;
}

void make_paths_absolute(int* argc, char*** argv) {
    char here[4096];
    if (getcwd(here, sizeof here) == nullptr) std::abort();
    bool artifact_prefix = false;
    for (int i = 0; i < *argc; ++i) {
        std::string arg = (*argv)[i];
        if (i > 0 && arg[0] != '-') arg = absolute(here, arg);
        for (const char* flag : PATH_FLAGS) {
            const size_t n = std::strlen(flag);
            if (arg.compare(0, n, flag) != 0) continue;
            arg = flag + absolute(here, arg.substr(n));
            artifact_prefix = artifact_prefix || flag == PATH_FLAGS[0];
        }
        arguments.push_back(arg);
    }
    if (!artifact_prefix) arguments.push_back(std::string(PATH_FLAGS[0]) + here + "/");
    for (std::string& arg : arguments) argument_pointers.push_back(arg.data());
    argument_pointers.push_back(nullptr);
    *argc = static_cast<int>(arguments.size());
    *argv = argument_pointers.data();
}

void remove_fence() {
    empty_directory(fence);
    rmdir(fence.c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    send_stdout_to_null();
    make_paths_absolute(argc, argv);
    const char* tmp = std::getenv("TMPDIR");
    fence = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/unchunk-fuzz-XXXXXX";
    if (mkdtemp(fence.data()) == nullptr) std::abort();
    work = fence;
    for (const char* p = NEST; *p != '\0'; p += 2) {
        work.append(p, 2);
        if (mkdir(work.c_str(), 0700) != 0) std::abort();
    }
    if (chdir(work.c_str()) != 0) std::abort();
    std::atexit(remove_fence);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    disk_writer writer;
    walk_guarded_image(data, size, disk_sink(&writer));
    end_disk_writer(&writer);
    empty_directory(work);
    fence_entries = 0;
    if (nftw(fence.c_str(), count_one, 16, FTW_PHYS) != 0 || fence_entries != NEST_ENTRIES)
        std::abort();
    return 0;
}
