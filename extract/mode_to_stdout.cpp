// SPDX-License-Identifier: MIT
#include <cstdio>

#include "extract/entry_modes.h"

namespace {

struct piped_entry {
    const output_sink& sink;
    bool failed = false;
};

void pipe_block(void* context, const uint8_t* bytes, uint32_t count) {
    piped_entry& p = *static_cast<piped_entry*>(context);
    if (!p.failed) p.failed = !p.sink.write_stream(p.sink.context, bytes, count);
}

} // namespace

entry_result pipe_entry(content_room* room, const output_sink& sink, const archive_entry& entry,
                        char* reason) {
    piped_entry piped{sink};
    const entry_result result = streamed_content(room, entry, block_sink{pipe_block, &piped});
    // A damaged or short stream's good blocks have gone out all the same:
    // what reached the pipe cannot be taken back. Content that never came
    // (outside the archive, no memory) sent nothing that could fail.
    if (piped.failed) {
        std::snprintf(reason, REASON_SIZE, "cannot write to standard output");
        return entry_result::failed;
    }
    if (result != entry_result::ok) {
        std::snprintf(reason, REASON_SIZE, "%s", content_reason(result));
        return result;
    }
    return entry_result::written;
}
