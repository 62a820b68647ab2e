// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>

#include "common/archive_reader.h"
#include "extract/entry_result.h"

// One line of --json for `entry`: its index, its name as text (`text`, UTF-8,
// escaped as JSON strings are) and as the stored bytes in hexadecimal, its
// header's numbers, its method and what came of it.
void print_json_record(std::FILE* records, const archive_entry& entry, const char* text,
                       entry_result result);
