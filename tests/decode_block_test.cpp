// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "common/block_format.h"
#include "decompress/decode_block.h"
#include "tests/support/guarded_region.h"
#include "tests/support/payload_items.h"

namespace {

struct block_run {
    decode_result result;
    bytes output;
};

// Decodes with the payload flush against a guard page, and with the history,
// the block and `room_after` writable bytes flush against another, so that any
// read past the payload or store past the room faults.
block_run run_block(const bytes& payload, uint32_t size, const bytes& history = {},
                    size_t room_after = 3) {
    const guarded_region in(payload.size());
    const uint8_t* const packed = place_at_tail(in, payload);
    const guarded_region out(history.size() + size + room_after);
    std::memset(out.start, 0xEE, out.capacity);
    std::copy(history.begin(), history.end(), out.start);
    uint8_t* const destination = out.start + history.size();
    const decode_result r = decode_block(packed, destination, size, in.end(), out.start, out.end());
    return {r, bytes(destination, destination + size)};
}

bytes repeat(const bytes& unit, size_t times) {
    bytes out;
    for (size_t i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

bytes counting(uint8_t first, size_t n) {
    bytes out(n);
    std::iota(out.begin(), out.end(), first);
    return out;
}

struct good_case {
    std::string name;
    bytes history;
    bytes payload;
    uint32_t size;
    bytes expected;
};

std::vector<good_case> good_cases() {
    std::vector<good_case> cases;
    // A literal run of 3 with one store, a form-3 match of offset 3 and length 9,
    // and a literal tail of 4 that stores the match's overrun byte again.
    cases.push_back({"run_match_tail",
                     {},
                     {0x08, 0x00, 0x00, 0x80, 0x61, 0x62, 0x63, 0xDA, 0x00, 0x57, 0x58, 0x59, 0x5A},
                     16,
                     cat({repeat({0x61, 0x62, 0x63}, 4), {0x57, 0x58, 0x59, 0x5A}})});
    // A form-5 match (low bits 0000011) whose source lies wholly in the history.
    cases.push_back({"form5_into_history",
                     {0x48, 0x45, 0x4C, 0x4C, 0x4F},
                     {0x01, 0x00, 0x00, 0x80, 0x83, 0x83, 0x02, 0x00, 0x21, 0x21, 0x21, 0x21},
                     14,
                     cat({repeat({0x48, 0x45, 0x4C, 0x4C, 0x4F}, 2), {0x21, 0x21, 0x21, 0x21}})});
    // The tail starts at 28 and steps over the second control word at 31
    // unread: whatever the word says, the same bytes. A decoder that took its
    // flags would step over another word at once or after 4 bytes.
    for (uint32_t skipped : {0x80000000u, 0x00000002u, 0x00000010u}) {
        bytes payload = cat({{0x00, 0x00, 0x00, 0x80}, counting(0x30, 31)});
        put_u32(payload, skipped);
        cases.push_back({"tail_skips_control_word_" + std::to_string(skipped),
                         {},
                         cat({payload, counting(0x4F, 5)}),
                         36,
                         counting(0x30, 36)});
    }
    cases.push_back({"empty_block", {}, {0x00, 0x00, 0x00, 0x80}, 0, {}});
    for (uint32_t n = 1; n <= 12; ++n) {
        bytes plain = counting(0x41, n);
        bytes payload = cat({{0x00, 0x00, 0x00, 0x80}, plain});
        cases.push_back({"literals_" + std::to_string(n), {}, payload, n, plain});
    }
    cases.push_back({"form5_offset3_len258",
                     {0x61, 0x62, 0x63},
                     encode_payload({match(5, 3, 258)}),
                     258,
                     repeat({0x61, 0x62, 0x63}, 86)});
    bytes far(MAX_MATCH_OFFSET);
    for (size_t i = 0; i < far.size(); ++i) far[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    cases.push_back({"form4_offset131071", far, encode_payload({match(4, MAX_MATCH_OFFSET, 33)}),
                     33, bytes(far.begin(), far.begin() + 33)});
    cases.push_back({"form5_offset131071", far, encode_payload({match(5, MAX_MATCH_OFFSET, 258)}),
                     258, bytes(far.begin(), far.begin() + 258)});
    // Every form, each with its smallest and largest offset and length.
    const bytes h = counting(1, 16383);
    auto tail_of = [&](uint32_t offset, uint32_t length) {
        bytes src(h.end() - offset, h.end() - offset + length);
        return src;
    };
    const struct {
        int form;
        uint32_t offset, length;
    } forms[] = {{1, 3, 3},     {1, 63, 3}, {2, 3, 3},      {2, 16383, 3}, {3, 3, 3},
                 {3, 1023, 18}, {4, 3, 3},  {4, 16383, 33}, {5, 3, 3},     {5, 16383, 258}};
    for (const auto& f : forms) {
        bytes expected = f.offset >= f.length ? tail_of(f.offset, f.length) : bytes{};
        if (expected.empty()) {
            bytes grow(h.end() - f.offset, h.end());
            while (expected.size() < f.length) expected.push_back(grow[expected.size() % f.offset]);
        }
        cases.push_back({"form" + std::to_string(f.form) + "_off" + std::to_string(f.offset) +
                             "_len" + std::to_string(f.length),
                         h, encode_payload({match(f.form, f.offset, f.length)}), f.length,
                         expected});
    }
    // 20 literals and a final match: one more look-ahead after it, flag 0, stop.
    {
        std::vector<payload_item> items;
        bytes plain = counting(0x61, 20);
        for (uint8_t b : plain) items.push_back(lit(b));
        items.push_back(match(3, 8, 12));
        bytes expected = plain;
        for (int i = 0; i < 12; ++i) expected.push_back(expected[expected.size() - 8]);
        cases.push_back({"final_match_after_20_literals", {}, encode_payload(items), 32, expected});
    }
    // A final match that is the 31st item of its word: one more control word.
    {
        std::vector<payload_item> items = literals({0x61, 0x62, 0x63});
        for (int i = 0; i < 28; ++i) items.push_back(match(1, 3, 3));
        cases.push_back({"final_match_is_31st_item",
                         {},
                         encode_payload(items),
                         87,
                         repeat({0x61, 0x62, 0x63}, 29)});
    }
    // Only the tail's first flag is examined: the same bytes with junk flags after it.
    cases.push_back({"tail_ignores_later_flags",
                     {},
                     {0x1E, 0x00, 0x00, 0x80, 0x01, 0x02, 0x03, 0x04, 0x05},
                     5,
                     {0x01, 0x02, 0x03, 0x04, 0x05}});
    // The tail's edge. A literal met with 11 bytes of the block left starts the
    // tail, so the set flags after it are junk and every byte up to the end is
    // a literal; one met with 12 left starts a run, and the flag after it is a
    // match, here one that ends the block. A decoder whose margin is one byte
    // off either way decodes a match header as literals or junk as a match.
    for (uint32_t before : {0u, 12u}) {
        const bytes plain = counting(0x41, before + 11);
        // Flags up to item `before` clear, every later one set.
        bytes payload;
        put_u32(payload, ~uint32_t{0} << (before + 1));
        payload = cat({payload, plain});
        cases.push_back({"tail_from_11_left_after_" + std::to_string(before) + "_ignores_set_flags",
                         {},
                         payload,
                         static_cast<uint32_t>(plain.size()),
                         plain});
    }
    for (uint32_t before : {4u, 12u}) {
        const bytes plain = counting(0x61, before + 1);
        std::vector<payload_item> items;
        for (uint8_t b : plain) items.push_back(lit(b));
        items.push_back(match(3, 3, 11));
        bytes expected = plain;
        for (int i = 0; i < 11; ++i) expected.push_back(expected[expected.size() - 3]);
        cases.push_back({"run_from_12_left_after_" + std::to_string(before) + "_then_final_match",
                         {},
                         encode_payload(items),
                         static_cast<uint32_t>(expected.size()),
                         expected});
    }
    // Matches ending 3 bytes before the end of the block, and closer.
    for (uint32_t length : {9u, 10u, 11u}) {
        std::vector<payload_item> items = literals({0x61, 0x62, 0x63});
        items.push_back(match(5, 3, length));
        for (uint8_t b : {0x78, 0x79, 0x7A}) items.push_back(lit(b));
        bytes expected = repeat({0x61, 0x62, 0x63}, 1 + (length + 2) / 3);
        expected.resize(3 + length);
        expected.insert(expected.end(), {0x78, 0x79, 0x7A});
        cases.push_back({"match_len" + std::to_string(length) + "_then_3",
                         {},
                         encode_payload(items),
                         static_cast<uint32_t>(expected.size()),
                         expected});
    }
    for (uint32_t after = 0; after <= 2; ++after) {
        std::vector<payload_item> items = literals({0x61, 0x62, 0x63});
        items.push_back(match(3, 3, 10));
        bytes expected = repeat({0x61, 0x62, 0x63}, 5);
        expected.resize(13);
        for (uint32_t i = 0; i < after; ++i) {
            items.push_back(lit(static_cast<uint8_t>(0x70 + i)));
            expected.push_back(static_cast<uint8_t>(0x70 + i));
        }
        cases.push_back({"match_len10_then_" + std::to_string(after),
                         {},
                         encode_payload(items),
                         static_cast<uint32_t>(expected.size()),
                         expected});
    }
    return cases;
}

TEST(DecodeBlock, WellFormedPayloadsDecodeExactly) {
    for (const good_case& c : good_cases()) {
        SCOPED_TRACE(c.name);
        // With the block's 3 bytes of room and with none: the output is the same.
        for (size_t room : {size_t{3}, size_t{0}}) {
            const block_run run = run_block(c.payload, c.size, c.history, room);
            EXPECT_FALSE(run.result.damaged) << "room " << room;
            EXPECT_EQ(run.result.count, c.size);
            EXPECT_EQ(run.output, c.expected) << "room " << room;
        }
    }
}

TEST(DecodeBlock, StoresPastTheBlockStayInsideTheRoomGiven) {
    // A final match of length 10 stores 2 bytes past itself; with room for them
    // they land there and never become content, without room none is stored.
    const bytes payload = encode_payload({lit(0x61), lit(0x62), lit(0x63), match(3, 3, 10)});
    const guarded_region in(payload.size());
    const uint8_t* const packed = place_at_tail(in, payload);
    const guarded_region out(13 + 3);
    std::memset(out.start, 0xEE, out.capacity);
    const decode_result r =
        decode_block(packed, out.start, 13, in.end(), out.start, out.start + 13);
    EXPECT_FALSE(r.damaged);
    EXPECT_EQ(out.start[13], 0xEE);
    EXPECT_EQ(out.start[14], 0xEE);
    EXPECT_EQ(out.start[15], 0xEE);
}

struct damaged_case {
    std::string name;
    bytes history;
    bytes payload;
    uint32_t size;
};

TEST(DecodeBlock, DamageIsReportedWithoutStrayAccess) {
    const damaged_case cases[] = {
        {"offset_2", {1, 2, 3, 4}, {0x01, 0, 0, 0x80, 2 << 2}, 3},
        {"offset_0", {1, 2, 3, 4}, {0x01, 0, 0, 0x80, 0}, 3},
        {"source_before_history", {1, 2}, {0x01, 0, 0, 0x80, 3 << 2}, 3},
        {"source_before_history_far", {}, encode_payload({match(5, MAX_MATCH_OFFSET, 258)}), 258},
        {"match_past_block_end", {1, 2, 3}, encode_payload({match(3, 3, 6)}), 5},
        {"match_after_final_match", {1, 2, 3}, {0x03, 0, 0, 0x80, 3 << 2, 3 << 2}, 3},
        {"match_flag_in_empty_block", {1, 2, 3}, {0x01, 0, 0, 0x80, 3 << 2}, 0},
        {"header_cut_short", {1, 2, 3}, {0x01, 0, 0, 0x80, 0x03}, 3},
        {"no_control_word", {}, {0x00, 0x00}, 0},
        {"tail_past_payload", {}, {0x00, 0, 0, 0x80, 1, 2, 3}, 5},
        {"run_past_payload", {}, {0x00, 0, 0, 0x80, 1, 2}, 20},
        {"skipped_word_past_payload", {}, cat({{0x00, 0, 0, 0x80}, counting(1, 31)}), 35},
        {"missing_word_after_31_matches",
         {1, 2, 3},
         [] {
             std::vector<payload_item> items(31, match(1, 3, 3));
             bytes p = encode_payload(items);
             p.resize(p.size() - 4);
             return p;
         }(),
         93},
    };
    for (const damaged_case& c : cases) {
        SCOPED_TRACE(c.name);
        const block_run run = run_block(c.payload, c.size, c.history, 0);
        EXPECT_TRUE(run.result.damaged);
    }
}

} // namespace
