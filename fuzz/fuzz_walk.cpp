// SPDX-License-Identifier: MIT
// The archive walk on an arbitrary image, with the in-memory writer. The image
// ends flush against an inaccessible page, so a read one byte past the archive
// faults.

#include <cstdint>
#include <cstring>

#include "extract/extract_archive.h"
#include "fuzz/memory_writer.h"
#include "fuzz/quiet_stdout.h"
#include "fuzz/walk_image.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    send_stdout_to_null();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    walk_guarded_image(data, size, output_sink{write_to_memory, nullptr, nullptr});
    return 0;
}
