// SPDX-License-Identifier: MIT
// Round trip: arbitrary content packed by the encoder, with options and a
// variation seed taken from the input, then decoded and compared byte for
// byte. Input: seed (8 bytes), options (1 byte), block size (4 bytes), content
// length (3 bytes), then the content. With OPTION_GROW, a content length above
// what the input holds repeats the input's content up to it, so a short input
// can still make a stream that crosses the window.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "compress/encode_stream.h"
#include "decompress/decode_stream.h"
#include "fuzz/fuzz_input.h"
#include "tests/support/guarded_region.h"

namespace {

// Three windows and a bit: enough for blocks on both paths and for resets.
constexpr uint32_t MAX_CONTENT = 3 * STREAM_WINDOW_SIZE + 4096;
// Stored blocks, long headers and padding can make a stream larger than its
// content; tiny blocks at most about doubles it.
constexpr size_t MAX_STREAM = 4 * size_t{MAX_CONTENT};
// Tiny blocks are worth trying but make a large content slow to encode.
constexpr uint32_t MIN_BLOCK_SIZE = 16;

constexpr uint8_t OPTION_VARY = 4;
constexpr uint8_t OPTION_GROW = 8;

std::vector<uint8_t> make_content(fuzz_input in, bool grow, uint32_t wanted) {
    std::vector<uint8_t> content(in.data, in.data + in.size);
    if (content.size() > MAX_CONTENT) content.resize(MAX_CONTENT);
    if (!grow || content.empty()) return content;
    wanted %= MAX_CONTENT + 1;
    // Each repeat is changed a little so the stream is not one long match.
    const size_t period = content.size();
    content.reserve(wanted);
    for (size_t i = period; i < wanted; ++i)
        content.push_back(static_cast<uint8_t>(content[i - period] + i / period));
    return content;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const guarded_region packed_region(MAX_STREAM);
    static const guarded_region output_region(MAX_CONTENT);
    static stream_state* const state = static_cast<stream_state*>(std::malloc(STREAM_STATE_SIZE));

    fuzz_input in{data, size};
    encode_options options;
    options.seed = take_number(in, 8);
    const uint8_t flags = take_u8(in);
    options.level = MIN_LEVEL + flags % (MAX_LEVEL - MIN_LEVEL + 1);
    options.vary = (flags & OPTION_VARY) != 0;
    const uint32_t block_size = take_u32(in);
    if (block_size != 0)
        options.block_size = block_size < MIN_BLOCK_SIZE ? MIN_BLOCK_SIZE : block_size;
    const uint32_t wanted = static_cast<uint32_t>(take_number(in, 3));
    const std::vector<uint8_t> content = make_content(in, (flags & OPTION_GROW) != 0, wanted);

    const std::vector<uint8_t> stream = encode_stream(content, options);
    if (stream.size() > MAX_STREAM) std::abort();
    uint8_t* const packed = guarded_tail(packed_region, stream.size());
    if (!stream.empty()) std::memcpy(packed, stream.data(), stream.size());
    uint8_t* const output = guarded_tail(output_region, content.size());

    const uint32_t content_size = static_cast<uint32_t>(content.size());
    const decode_result decoded =
        decode_stream(state, output, content_size, packed, static_cast<uint32_t>(stream.size()));
    if (decoded.damaged || decoded.count != content_size) std::abort();
    if (content_size != 0 && std::memcmp(output, content.data(), content_size) != 0) std::abort();
    return 0;
}
