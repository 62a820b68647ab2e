// SPDX-License-Identifier: MIT
#include "decompress/decode_block.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstring>

#include "common/block_format.h"
#include "common/u32le.h"

// The SSSE3 rendering of the fast loop needs GCC's or clang's per-function
// target and their CPU feature test.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define UNCHUNK_SSSE3_LOOP 1
#include <tmmintrin.h>
#else
#define UNCHUNK_SSSE3_LOOP 0
#endif

// A block is decoded in three pieces, each taking from the one before it the
// positions and the control flags left:
//
//   decode_fast_items     far from both ends, where the margins below make
//                         every read and literal store safe without a test;
//   decode_careful_items  the items near the ends, every read and store
//                         tested, up to the first literal that starts the tail;
//   copy_literal_tail     the block's last bytes, one by one.
//
// The fast loop, where the time goes, is built once for any CPU and once more
// for each instruction set that copies some matches better; the fastest one
// the CPU runs is picked when the program starts.

namespace {

// --- Margins ------------------------------------------------------------------

// Control words, match headers and literal runs are read with one 4-byte load.
constexpr uint32_t LOOK_AHEAD_SIZE = sizeof(uint32_t);
static_assert(CONTROL_WORD_SIZE == LOOK_AHEAD_SIZE);
static_assert(MAX_MATCH_HEADER_SIZE <= LOOK_AHEAD_SIZE);
static_assert(LITERAL_RUN_MAX <= LOOK_AHEAD_SIZE);
// The careful loop stores a run as the whole look-ahead word: a run starts
// only with room in the block for all of it.
static_assert(TAIL_LENGTH_MAX + 1 >= LOOK_AHEAD_SIZE);

// With room to spare past a match's end, a match whose offset is at least a
// move's size is copied in moves of that size instead of MATCH_MOVE_SIZE.
constexpr uint32_t WIDE_MOVE = 16;
constexpr uint32_t NARROW_MOVE = 8;
static_assert(MATCH_MOVE_SIZE <= NARROW_MOVE && NARROW_MOVE <= WIDE_MOVE);
// copy_match_fast's pair of wide moves, and the room it needs after a match:
// the opening pair stores SHORT_MATCH_MOVE bytes from the match's start, and
// every later pair starts before the match's end, so ends less than
// SHORT_MATCH_MOVE past it.
constexpr uint32_t SHORT_MATCH_MOVE = 2 * WIDE_MOVE;
// Where that room is missing, the exact moves, which need less, come next.
static_assert(MATCH_STORE_OVERRUN < SHORT_MATCH_MOVE);

// The fast loop's batch of literals: one 16-byte store takes them all, and the
// control word is shifted past them in one step, which stays defined.
constexpr uint32_t LITERAL_BATCH = 16;
static_assert(LITERAL_BATCH < 8 * CONTROL_WORD_SIZE);

// A pass of the fast loop reads a control word, a batch, and the look-ahead
// word at the match header after it, each from where the one before ended.
constexpr uint32_t FAST_INPUT_MARGIN = CONTROL_WORD_SIZE + LITERAL_BATCH + LOOK_AHEAD_SIZE;
// A batch takes literals without the careful loop's test for the tail: its
// last literal, LITERAL_BATCH - 1 bytes on, must leave more than
// TAIL_LENGTH_MAX bytes of the block, and its store must stay inside the
// block.
constexpr uint32_t FAST_OUTPUT_MARGIN = LITERAL_BATCH + TAIL_LENGTH_MAX + 1;
static_assert(FAST_OUTPUT_MARGIN >= LITERAL_BATCH - 1 + TAIL_LENGTH_MAX + 1);
static_assert(FAST_OUTPUT_MARGIN >= LITERAL_BATCH);
// A batch may advance by LITERAL_BATCH, the match after it copy up to
// MAX_MATCH_LENGTH, and copy_match_fast needs SHORT_MATCH_MOVE past that.
constexpr uint32_t FAST_ROOM_MARGIN = LITERAL_BATCH + MAX_MATCH_LENGTH + SHORT_MATCH_MOVE;

// --- Match headers ------------------------------------------------------------

// How a match header's fields sit in the look-ahead word, by its low 7 bits.
// One lookup replaces a chain of tests on the selector bits. The offset is
// the header's top field: shifted up to the word's top and back down, which
// drops both the look-ahead bytes past the header and the fields below it.
// Eight bytes an entry, so that the lookup's address is a scaled index.
struct alignas(8) header_fields {
    uint8_t length_shift;
    uint8_t length_mask;
    uint8_t length_add;
    uint8_t offset_up;
    uint8_t offset_down;
};

constexpr std::array<header_fields, 1u << MATCH_SELECTOR_BITS> make_header_fields() {
    std::array<header_fields, 1u << MATCH_SELECTOR_BITS> fields{};
    for (uint32_t low = 0; low < fields.size(); ++low) {
        const match_form_layout& f = match_form_layout_of(match_form_of_selector(low));
        const uint32_t up = 32 - 8 * f.header_size;
        fields[low] = {f.length_shift, static_cast<uint8_t>(field_mask(f.length_bits)),
                       f.length_add, static_cast<uint8_t>(up),
                       static_cast<uint8_t>(up + f.offset_shift)};
    }
    return fields;
}

constexpr std::array<header_fields, 1u << MATCH_SELECTOR_BITS> HEADER_FIELDS = make_header_fields();
static_assert(sizeof(header_fields) == 8);
// The length mask fits its byte.
static_assert(match_form_max_length(5) - match_form_layout_of(5).length_add <= 0xFF);

// A header's size by its first byte alone. Looked up from a load of its own,
// it does not wait for the form: the next item's position is known as soon
// as that byte is, which is what bounds the fast loop's pace.
constexpr std::array<uint8_t, 256> make_header_sizes() {
    std::array<uint8_t, 256> sizes{};
    for (uint32_t byte = 0; byte < sizes.size(); ++byte)
        sizes[byte] =
            match_form_layout_of(match_form_of_selector(byte & field_mask(MATCH_SELECTOR_BITS)))
                .header_size;
    return sizes;
}

constexpr std::array<uint8_t, 256> MATCH_HEADER_SIZES = make_header_sizes();
static_assert(MATCH_SELECTOR_BITS <= 8);

struct match_header {
    uint32_t length;
    uint32_t offset;
    uint32_t size; // header bytes
};

inline match_header read_match_header(uint32_t word) {
    const header_fields& fields = HEADER_FIELDS[word & field_mask(MATCH_SELECTOR_BITS)];
    return {((word >> fields.length_shift) & fields.length_mask) + fields.length_add,
            (word << fields.offset_up) >> fields.offset_down, MATCH_HEADER_SIZES[word & 0xFF]};
}

// A match must copy from at least MATCH_COPY_STEP back, from no earlier than
// the history's first byte, and end inside the block.
// The three tests are taken as one branch: a match that breaks them is damage,
// which ends the block, so which one failed does not matter.
inline bool match_fits(const match_header& m, const uint8_t* op, const uint8_t* out_end,
                       const uint8_t* history) {
    return !((m.offset < MATCH_COPY_STEP) | (m.length > static_cast<size_t>(out_end - op)) |
             (m.offset > static_cast<size_t>(op - history)));
}

// The look-ahead word at ip; bytes at or past the payload's end count as 0.
inline uint32_t look_ahead(const uint8_t* ip, const uint8_t* in_end) {
    if (in_end - ip >= LOOK_AHEAD_SIZE) return read_u32le(ip);
    uint32_t word = 0;
    for (int i = 0; ip + i < in_end; ++i) word |= uint32_t{ip[i]} << (8 * i);
    return word;
}

// --- The fast loop, once per instruction set ---------------------------------

// What a block may read and write.
struct block_bounds {
    const uint8_t* in_end;  // the payload's end
    uint8_t* out_end;       // the block's end
    const uint8_t* history; // the first byte a match may copy from
    uint8_t* room_end;      // the end of the room the block's stores may use
};

// How far a block has come: the next payload byte, the next output byte, and
// the flags of the current control word not yet used (1: none, a control word
// comes next).
struct block_cursor {
    const uint8_t* ip;
    uint8_t* op;
    uint32_t control;
};

// The rendering for every CPU. A match whose offset is below WIDE_MOVE goes out
// of line.
namespace portable {

// Matches whose offset is below WIDE_MOVE, in copy_match_fast: moves no larger
// than the offset, so that no move reads a byte the match has yet to produce.
// Kept out of line: it is the rarer case, and the hot loop keeps its registers.
[[gnu::noinline]] void copy_near_match(uint8_t* op, const uint8_t* src, uint32_t offset,
                                       const uint8_t* end) {
    assert(offset >= MIN_MATCH_OFFSET && offset < WIDE_MOVE);
    if (offset >= NARROW_MOVE) {
        do {
            std::memcpy(op, src, NARROW_MOVE);
            op += NARROW_MOVE;
            src += NARROW_MOVE;
        } while (op < end);
        return;
    }
    const uint32_t step = offset >= MATCH_MOVE_SIZE ? MATCH_MOVE_SIZE : MATCH_COPY_STEP;
    do {
        write_u32le(op, read_u32le(src));
        op += step;
        src += step;
    } while (op < end);
}

// The byte at base + index. The compiler may fold it into a wider load of the
// same bytes; that costs a step on some CPUs, and this rendering is for all.
inline size_t header_byte(const uint8_t* base, size_t index) {
    return base[index];
}

#include "decompress/decode_fast_items.inc"

} // namespace portable

#if UNCHUNK_SSSE3_LOOP

// The SSSE3 rendering copies a match whose offset is below WIDE_MOVE inline,
// from one shuffle of the WIDE_MOVE bytes at `offset` back: a vector that most
// such matches, being short, store once, in place of a call and a loop of
// narrow moves whose exit is often mispredicted. Shuffled by
// NEAR_PATTERNS[offset], whose lane i holds i % offset, those bytes become the
// match's first WIDE_MOVE bytes: its first `offset` bytes, repeated.
struct alignas(WIDE_MOVE) near_pattern {
    uint8_t lanes[WIDE_MOVE];
};

constexpr std::array<near_pattern, WIDE_MOVE> make_near_patterns() {
    std::array<near_pattern, WIDE_MOVE> patterns{};
    for (uint32_t offset = MIN_MATCH_OFFSET; offset < WIDE_MOVE; ++offset)
        for (uint32_t lane = 0; lane < WIDE_MOVE; ++lane)
            patterns[offset].lanes[lane] = static_cast<uint8_t>(lane % offset);
    return patterns;
}

constexpr std::array<near_pattern, WIDE_MOVE> NEAR_PATTERNS = make_near_patterns();

// The content repeats every `offset` bytes, so the same vector is also the
// match's content at any multiple of the offset further on. It is stored again
// at the largest such multiple it still reaches, to leave no gap.
constexpr std::array<uint8_t, WIDE_MOVE> make_near_steps() {
    std::array<uint8_t, WIDE_MOVE> steps{};
    for (uint32_t offset = MIN_MATCH_OFFSET; offset < WIDE_MOVE; ++offset)
        steps[offset] = static_cast<uint8_t>(WIDE_MOVE - WIDE_MOVE % offset);
    return steps;
}

constexpr std::array<uint8_t, WIDE_MOVE> NEAR_STEPS = make_near_steps();

// The load reads up to WIDE_MOVE - MIN_MATCH_OFFSET bytes at and past op that
// the match has yet to write, and whose values the shuffle drops. A pass of
// the fast loop starts with more than FAST_OUTPUT_MARGIN bytes of the block
// left and a batch takes at most LITERAL_BATCH of them before the match, so
// those bytes still lie inside the block, which decode_block may read.
static_assert(FAST_OUTPUT_MARGIN - LITERAL_BATCH + 1 >= WIDE_MOVE - MIN_MATCH_OFFSET);
// Every store starts before the match's end, so ends less than WIDE_MOVE past
// it: inside the SHORT_MATCH_MOVE of room the fast loop keeps after a match.
static_assert(WIDE_MOVE <= SHORT_MATCH_MOVE);

// Everything up to the matching pop is compiled for SSSE3, the loop included:
// neither compiler inlines a function built for more than its caller.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("ssse3"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("ssse3")
#endif

namespace ssse3 {

inline void copy_near_match(uint8_t* op, const uint8_t* src, uint32_t offset, const uint8_t* end) {
    assert(offset >= MIN_MATCH_OFFSET && offset < WIDE_MOVE);
    const __m128i pattern =
        _mm_load_si128(reinterpret_cast<const __m128i*>(NEAR_PATTERNS[offset].lanes));
    const __m128i content =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src)), pattern);
    const uint32_t step = NEAR_STEPS[offset];
    do {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(op), content);
        op += step;
    } while (op < end);
}

// The byte at base + index, by a load of its own from that address form. Left
// to itself, the compiler takes it from the match header's word instead,
// loaded after the advance to base + index: an extraction and an addition
// more between one header and the next, which cost 2 to 3% on binaries.
// The payload is never written while it is decoded, so the load needs no
// ordering against the loop's stores.
inline size_t header_byte(const uint8_t* base, size_t index) {
    size_t byte;
    asm("movzbl (%1,%2), %k0" : "=r"(byte) : "r"(base), "r"(index));
    return byte;
}

#include "decompress/decode_fast_items.inc"

} // namespace ssse3

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif // UNCHUNK_SSSE3_LOOP

// --- The other two pieces -----------------------------------------------------

// Any match that ends inside the room: stores may run past op + length, but
// never to room_end or beyond. Near the end of the room it falls back to the
// exact 4-byte moves, and to a byte-by-byte copy where not even their overrun
// fits.
inline void copy_match(uint8_t* op, uint32_t offset, uint32_t length, uint8_t* room_end) {
    uint8_t* const end = op + length;
    assert(end <= room_end);
    const size_t room_after = static_cast<size_t>(room_end - end);
    if (room_after >= SHORT_MATCH_MOVE) {
        // Built for any CPU, as this piece is; the shuffle's load would also
        // need the fast loop's margin before the block's end.
        portable::copy_match_fast(op, offset, length);
        return;
    }
    const uint8_t* src = op - offset;
    if (room_after >= MATCH_STORE_OVERRUN) {
        do {
            assert(static_cast<size_t>(room_end - op) >= MATCH_MOVE_SIZE);
            write_u32le(op, read_u32le(src));
            op += MATCH_COPY_STEP;
            src += MATCH_COPY_STEP;
        } while (op < end);
        return;
    }
    while (op < end) *op++ = *src++;
}

// Near the ends, each read and store is tested: control words and match
// headers against the payload's end, matches against the block's end and the
// room. Literal runs stop at the first literal with TAIL_LENGTH_MAX or fewer
// bytes of the block left, where the tail starts. False
// on damage.
inline bool decode_careful_items(block_cursor* at, const block_bounds& b) {
    const uint8_t* ip = at->ip;
    uint8_t* op = at->op;
    uint32_t control = at->control;

    for (;;) {
        assert(ip <= b.in_end && op <= b.out_end);
        if (control == 1) {
            if (static_cast<size_t>(b.in_end - ip) < CONTROL_WORD_SIZE) return false;
            control = read_u32le(ip);
            ip += CONTROL_WORD_SIZE;
        }
        const uint32_t word = look_ahead(ip, b.in_end);
        if (control & 1) {
            control >>= 1;
            const match_header m = read_match_header(word);
            if (static_cast<size_t>(b.in_end - ip) < m.size ||
                !match_fits(m, op, b.out_end, b.history))
                return false;
            ip += m.size;
            copy_match(op, m.offset, m.length, b.room_end);
            op += m.length;
            continue;
        }
        if (static_cast<size_t>(b.out_end - op) <= TAIL_LENGTH_MAX) break;
        const uint32_t run = LITERAL_RUN_TABLE[control & 15];
        assert(run >= 1 && run <= LITERAL_RUN_MAX);
        if (static_cast<size_t>(b.in_end - ip) < run) return false;
        assert(static_cast<size_t>(b.out_end - op) >= LOOK_AHEAD_SIZE);
        write_u32le(op, word);
        op += run;
        ip += run;
        control >>= run;
    }
    *at = {ip, op, control};
    return true;
}

// The literal tail: only the flag of its first item was looked at; every byte
// up to the block's end is a literal, and a control word met on the way is
// stepped over unread. False on damage.
inline bool copy_literal_tail(block_cursor at, const block_bounds& b) {
    const uint8_t* ip = at.ip;
    uint8_t* op = at.op;
    uint32_t control = at.control;
    // Entered at a literal flag where a run may no longer start.
    assert((control & 1) == 0);
    assert(ip <= b.in_end);
    assert(op <= b.out_end && static_cast<size_t>(b.out_end - op) <= TAIL_LENGTH_MAX);

    while (op < b.out_end) {
        if (control == 1) {
            if (static_cast<size_t>(b.in_end - ip) < CONTROL_WORD_SIZE) return false;
            ip += CONTROL_WORD_SIZE;
            control = CONTROL_SENTINEL;
        }
        if (ip == b.in_end) return false;
        *op++ = *ip++;
        control >>= 1;
    }
    return true;
}

// --- Choosing a rendering -----------------------------------------------------

bool cpu_runs(decode_variant variant) {
    switch (variant) {
    case decode_variant::portable:
        return true;
    case decode_variant::ssse3:
#if UNCHUNK_SSSE3_LOOP
        // Also called from a static initializer, which may run before the one
        // that reads the CPU's features.
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3");
#else
        return false;
#endif
    }
    return false;
}

decode_variant fastest_variant() {
    return cpu_runs(decode_variant::ssse3) ? decode_variant::ssse3 : decode_variant::portable;
}

// Chosen once, before main. A block decoded from another file's static
// initializer before this one has run finds the value zero: portable, which
// every CPU runs.
static_assert(decode_variant{} == decode_variant::portable);
std::atomic<decode_variant> chosen_variant{fastest_variant()};

bool decode_fast_items(decode_variant variant, block_cursor* at, const block_bounds& b) {
#if UNCHUNK_SSSE3_LOOP
    if (variant == decode_variant::ssse3) return ssse3::decode_fast_items(at, b);
#else
    (void)variant;
#endif
    return portable::decode_fast_items(at, b);
}

} // namespace

decode_result decode_block(const uint8_t* payload, uint8_t* destination, uint32_t size,
                           const uint8_t* payload_end, const uint8_t* history, uint8_t* room_end) {
    // The caller's side of the bounds: the history runs up to the block, and
    // the room holds the block.
    assert(payload <= payload_end);
    assert(history <= destination);
    assert(destination <= room_end && size <= static_cast<size_t>(room_end - destination));

    const block_bounds bounds{payload_end, destination + size, history, room_end};
    block_cursor at{payload, destination, 1};
    if (!decode_fast_items(chosen_variant.load(std::memory_order_relaxed), &at, bounds) ||
        !decode_careful_items(&at, bounds) || !copy_literal_tail(at, bounds))
        return {0, true};
    return {size, false};
}

bool use_decode_variant(decode_variant variant) {
    if (!cpu_runs(variant)) return false;
    chosen_variant.store(variant, std::memory_order_relaxed);
    return true;
}

decode_variant current_decode_variant() {
    return chosen_variant.load(std::memory_order_relaxed);
}
