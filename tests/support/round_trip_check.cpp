// SPDX-License-Identifier: MIT
#include "tests/support/round_trip_check.h"

#include <algorithm>
#include <memory>

#include "decompress/decode_stream.h"

std::string check_round_trip(std::span<const uint8_t> content, std::span<const uint8_t> packed,
                             stream_counts& counts) {
    // The stream checker runs first and must reproduce the content before the decoder is tried. A
    // malformed stream is therefore reported as such, not as a decoder failure.
    const checked_stream checked = check_encoded_stream(packed, counts);
    if (!checked.fault.empty()) return "stream check: " + checked.fault;
    if (!std::ranges::equal(checked.output, content))
        return "stream check: output differs from the content";

    // The state is allocated on the heap rather than the stack.
    auto state = std::make_unique<stream_state>();
    // The capacity is exactly the content's size, so a stream that declares more output than the
    // content has cannot pass.
    std::vector<uint8_t> output(content.size());
    const decode_result r = decode_stream(state.get(), output.data(), uint32_t(output.size()),
                                          packed.data(), uint32_t(packed.size()));
    if (r.damaged) return "decode_stream: reported damage";
    if (r.count != content.size()) return "decode_stream: wrong count";
    if (!std::ranges::equal(output, content))
        return "decode_stream: output differs from the content";
    return {};
}
