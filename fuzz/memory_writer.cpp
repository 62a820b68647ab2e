// SPDX-License-Identifier: MIT
// An in-memory writer for the walk fuzz target: it touches what the
// real writer touches (every name byte, every separator, every content byte)
// without the cost of the file system, and checks what the walk promises the
// writer.

#include <cstdlib>
#include <cstring>

#include "extract/extract_archive.h"
#include "extract/safe_name.h"
#include "fuzz/memory_writer.h"

namespace {

// Keeps the sums alive so the reads cannot be optimised away.
volatile uint32_t sink;

} // namespace

sink_result write_to_memory(void*, const char* name, const content_source& content, char*, size_t) {
    // The name comes out of the walk's name buffer, terminated inside it, and
    // only after the walk has refused names that lead out of the directory.
    if (std::strlen(name) >= NAME_BUFFER_SIZE || !is_safe_name(name)) std::abort();
    uint32_t separators = 0;
    for (const char* p = name; *p != '\0'; ++p) separators += *p == '\\';

    const uint8_t* bytes = nullptr;
    uint32_t count = 0;
    if (!content.get(content.context, &bytes, &count)) return sink_result::no_content;
    // A content byte that is not readable faults here, in the guard page or in
    // a sanitizer's redzone.
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) sum += bytes[i];
    sink = sum + separators;
    // Some writes fail, as on a real disk, so the walk's handling of a
    // passed-over entry runs too.
    return name[0] != '\0' && (sum & 0xFF) != 0xFF ? sink_result::written : sink_result::failed;
}
