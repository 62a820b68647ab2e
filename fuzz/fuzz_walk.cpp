// The archive walk on an arbitrary image, with the in-memory writer. The image
// ends flush against an inaccessible page, so a read one byte past the archive
// faults.

#include <cstdint>
#include <cstring>

#include "extract/extract_archive.h"
#include "fuzz/guarded_region.h"
#include "fuzz/quiet_stdout.h"

namespace {

// Well above the length libFuzzer is run with.
constexpr size_t MAX_IMAGE_LENGTH = 1 << 20;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    send_stdout_to_null();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const guarded_region image_region = make_guarded_region(MAX_IMAGE_LENGTH);
    if (size > MAX_IMAGE_LENGTH) return 0;
    uint8_t* const image = guarded_tail(image_region, size);
    if (size != 0) std::memcpy(image, data, size);
    extract_archive(image, static_cast<uint32_t>(size));
    return 0;
}
