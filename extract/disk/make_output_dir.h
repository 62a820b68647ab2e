// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

// Which step of readying the output directory failed, with its own reason:
// the making of a directory on the way (the first of those that failed after
// the last one that served, which the failures below it follow from), or,
// once the directory is there, the entering of it.
enum class output_dir_step { ready, make, enter };

// Room for a reason in words, copied since later host calls replace the
// host's own.
constexpr size_t OUTPUT_DIR_REASON_SIZE = 256;

struct output_dir_failure {
    output_dir_step step = output_dir_step::ready;
    // The directory the step failed at is the first `length` bytes of `dir`.
    size_t length = 0;
    char reason[OUTPUT_DIR_REASON_SIZE] = {};
};

// Makes `dir` with every missing parent and makes it the directory the
// entries' names start from. ready when it is a directory and the current
// one; otherwise `failure` tells which step failed, where and why.
output_dir_step make_output_dir(const char* dir, output_dir_failure* failure);
