// SPDX-License-Identifier: MIT
#include <cstdio>

#include "extract/entry_modes.h"

namespace {

// The entry's content, decoded when the writer asks for it.
struct pending_content {
    content_room* room;
    const archive_entry& entry;
    bool keep_partial;
    entry_result result = entry_result::listed; // listed: not asked for
};

bool get_content(void* context, const uint8_t** bytes, uint32_t* count) {
    pending_content& p = *static_cast<pending_content*>(context);
    p.result = whole_content(p.room, p.entry, bytes, count);
    const bool partial =
        p.result == entry_result::damaged || p.result == entry_result::short_stream;
    // Content cut short is never put under the entry's name, nor in place of
    // a file that stood there, except where it always was.
    return p.result == entry_result::ok || (partial && p.keep_partial);
}

} // namespace

entry_result extract_entry(content_room* room, const output_sink& sink, const archive_entry& entry,
                           const entry_name& name, bool keep_partial, char* reason,
                           const char** note) {
    if (!name.safe) {
        std::snprintf(reason, REASON_SIZE, "refused name");
        return entry_result::refused;
    }
    // Data outside the archive is known without decoding: no file is begun.
    if (!entry.data_in_archive) {
        std::snprintf(reason, REASON_SIZE, "%s", content_reason(entry_result::outside));
        return entry_result::outside;
    }
    pending_content pending{room, entry, keep_partial};
    switch (sink.write(sink.context, name.text, content_source{get_content, &pending}, reason,
                       REASON_SIZE)) {
    case sink_result::written:
        break;
    case sink_result::replaced_earlier:
        *note = "replaces an earlier entry";
        break;
    case sink_result::kept:
        return entry_result::kept;
    case sink_result::no_content:
        break;
    case sink_result::failed:
        return entry_result::failed;
    case sink_result::out_of_space:
        return entry_result::out_of_space;
    }
    if (pending.result != entry_result::ok) {
        std::snprintf(reason, REASON_SIZE, "%s", content_reason(pending.result));
        return pending.result;
    }
    return entry_result::written;
}
