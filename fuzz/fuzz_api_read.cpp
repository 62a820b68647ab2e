// SPDX-License-Identifier: MIT
// libunchunk's reading on an arbitrary image: every entry's content read
// whole and streamed block by block must be the same bytes with the same
// status, and a buffer one byte short must be refused with nothing written.
// The image ends flush against an inaccessible page, as the walk's does.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/guarded_region.h"
#include "unchunk.h"

namespace {

constexpr size_t MAX_IMAGE_LENGTH = 1 << 20;

int collect(void* context, const void* bytes, size_t count) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(bytes), count);
    return 0;
}

void check(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const guarded_region image_region(MAX_IMAGE_LENGTH);
    if (size > MAX_IMAGE_LENGTH) return 0;
    uint8_t* const image = guarded_tail(image_region, size);
    if (size != 0) std::memcpy(image, data, size);
    unchunk_reader* reader = nullptr;
    const int opened = unchunk_open_memory(image, size, &reader);
    check((opened == UNCHUNK_OK) == (size != 0));
    if (opened != UNCHUNK_OK) return 0;
    const unchunk_entry* entry = nullptr;
    int step;
    while ((step = unchunk_next_entry(reader, &entry)) == UNCHUNK_OK) {
        check(entry->stored_name[entry->stored_name_length] == '\0');
        check((entry->name == nullptr) == (entry->name_status != UNCHUNK_OK));
        size_t needed = 0;
        int read = unchunk_read_entry(reader, entry, nullptr, 0, &needed, UNCHUNK_CHECK_CRC);
        std::string whole;
        if (read == UNCHUNK_E_BUFFER) {
            check(needed > 0);
            std::string short_buffer(needed - 1, '\x5A');
            size_t told = 0;
            check(unchunk_read_entry(reader, entry, short_buffer.data(), needed - 1, &told, 0) ==
                  UNCHUNK_E_BUFFER);
            check(told == needed && short_buffer == std::string(needed - 1, '\x5A'));
            whole.resize(needed);
            size_t got = 0;
            read = unchunk_read_entry(reader, entry, whole.data(), whole.size(), &got,
                                      UNCHUNK_CHECK_CRC);
            check(read != UNCHUNK_E_BUFFER && got == needed);
        }
        std::string streamed;
        check(unchunk_stream_entry(reader, entry, collect, &streamed, UNCHUNK_CHECK_CRC) == read);
        check(streamed == whole);
    }
    // The structure's damage, or the end, said again.
    check(step == UNCHUNK_END || step < 0);
    check(unchunk_next_entry(reader, &entry) == step);
    unchunk_close(reader);
    return 0;
}
