// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The encoder's output held to every rule of a well-formed payload and stream:
// a strict, byte-at-a-time reading written apart from both the decoder and the
// encoder. It follows the decoder's grouping of literals into runs and its
// literal tail, and counts what it meets, so that tests can tell which shapes
// the encoder reached.
struct stream_counts {
    uint64_t match_forms[6] = {};    // by form 1..5
    uint64_t literal_runs[5] = {};   // by run length 1..4
    uint64_t literal_tails[12] = {}; // by tail length 0..11
    uint64_t short_headers = 0;
    uint64_t long_headers = 0;
    uint64_t window_blocks = 0;
    uint64_t direct_blocks = 0;
    uint64_t stored_blocks = 0;
    uint64_t compressed_blocks = 0;
    uint64_t empty_blocks = 0;
    uint64_t junk_flag_blocks = 0;   // block_flags with bits 2-7 set
    uint64_t final_match_words = 0;  // an extra control word after a 31st-item final match
    uint64_t window_edge_blocks = 0; // window-path blocks that end at the window's last byte
    uint64_t far_matches = 0;        // matches that reach into an earlier block
};

struct checked_stream {
    std::vector<uint8_t> output; // the content, up to the first fault
    std::string fault;           // empty for a well-formed stream
};

// Adds what the stream holds to `counts`.
checked_stream check_encoded_stream(std::span<const uint8_t> packed, stream_counts& counts);
