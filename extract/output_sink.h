// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

// What became of an entry handed to a sink.
enum class sink_result : unsigned char {
    written,
    // Written, over a file an earlier entry of the same run had written.
    replaced_earlier,
    // Something stood at the name and was kept, as asked; nothing written.
    kept,
    // The content, asked for, had nothing to write: the walk says why.
    no_content,
    // Passed over; nothing of it is left under its name.
    failed,
    // Passed over for want of room (a full disk, a used-up quota), which
    // every later entry would meet too.
    out_of_space,
};

// An entry's content, decoded only when a sink asks for it, so that an entry
// the sink passes over without writing (a file kept as it stands) costs no
// decoding. False when there is nothing to write; else `bytes` and `count`
// are the content, valid until the sink returns.
struct content_source {
    bool (*get)(void* context, const uint8_t** bytes, uint32_t* count);
    void* context;
};

// Content already in hand, for a caller of a sink that has the bytes.
struct content_in_hand {
    const uint8_t* bytes;
    uint32_t count;
};

inline bool give_content_in_hand(void* context, const uint8_t** bytes, uint32_t* count) {
    const content_in_hand& in_hand = *static_cast<const content_in_hand*>(context);
    *bytes = in_hand.bytes;
    *count = in_hand.count;
    return true;
}

// Where the walk hands what it extracts. `write` takes an entry as a file:
// the name (safe to write, as is_safe_name judges it; with an encoding, the
// text it decodes to in UTF-8, judged by split_name_text) and its content;
// on anything but written, `reason` (room for `reason_size` bytes) may say
// why in words, or be left empty. The disk writer puts it on disk
// (disk_sink); tests and fuzz targets give their own. `write_stream` takes
// -p's bytes for standard output, a block at a time; false when they could
// not all be written.
struct output_sink {
    sink_result (*write)(void* context, const char* name, const content_source& content,
                         char* reason, size_t reason_size);
    bool (*write_stream)(void* context, const uint8_t* bytes, uint32_t count);
    void* context;
};
