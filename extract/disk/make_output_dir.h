// SPDX-License-Identifier: MIT
#pragma once

// Makes `dir` with every missing parent and makes it the directory the
// entries' names start from. True when it is a directory and the current one.
bool make_output_dir(const char* dir);
