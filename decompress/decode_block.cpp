#include "decompress/decode_block.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "common/block_format.h"
#include "common/u32le.h"

namespace {

// With room to spare past a match's end, a match whose offset is at least a
// move's size is copied in moves of that size instead.
constexpr uint32_t WIDE_MOVE = 16;
constexpr uint32_t NARROW_MOVE = 8;
constexpr uint32_t SHORT_MATCH_MOVE = 2 * WIDE_MOVE;

// The fast loop's batch of literals: one 16-byte store takes them all.
constexpr uint32_t LITERAL_BATCH = 16;
// Room in the payload for a control word, a batch and a match header.
constexpr uint32_t FAST_INPUT_MARGIN = CONTROL_WORD_SIZE + LITERAL_BATCH + MAX_MATCH_HEADER_SIZE;
// Room in the block for a whole batch whose last literal still lies more than
// TAIL_MARGIN bytes before the block's last byte.
constexpr uint32_t FAST_OUTPUT_MARGIN = LITERAL_BATCH + LITERAL_RUN_MIN_LEFT;
// Writable room for a batch, the longest match after it, and the moves that
// run past that match's end.
constexpr uint32_t FAST_ROOM_MARGIN = LITERAL_BATCH + MAX_MATCH_LENGTH + SHORT_MATCH_MOVE;

// How a match header's fields sit in the look-ahead word, by its low 7 bits.
// One lookup replaces a chain of tests on the selector bits.
struct match_form {
    uint8_t header_size;
    uint8_t length_shift;
    uint8_t length_add;
    uint8_t offset_shift;
    uint32_t length_mask;
    uint32_t offset_mask;
};

constexpr std::array<match_form, 1u << MATCH_SELECTOR_BITS> make_match_forms() {
    std::array<match_form, 1u << MATCH_SELECTOR_BITS> forms{};
    for (uint32_t low = 0; low < forms.size(); ++low) {
        const match_form_layout& f = match_form_layout_of(match_form_of_selector(low));
        forms[low] = {f.header_size,
                      f.length_shift,
                      f.length_add,
                      f.offset_shift,
                      field_mask(f.length_bits),
                      field_mask(f.offset_bits)};
    }
    return forms;
}

constexpr std::array<match_form, 1u << MATCH_SELECTOR_BITS> MATCH_FORMS = make_match_forms();

struct match_header {
    uint32_t length;
    uint32_t offset;
    uint32_t size; // header bytes
};

inline match_header read_match_header(uint32_t word) {
    const match_form& form = MATCH_FORMS[word & field_mask(MATCH_SELECTOR_BITS)];
    return {((word >> form.length_shift) & form.length_mask) + form.length_add,
            (word >> form.offset_shift) & form.offset_mask, form.header_size};
}

// A match must copy from at least MATCH_COPY_STEP back, from no earlier than
// the history's first byte, and end inside the block.
inline bool match_fits(const match_header& m, const uint8_t* op, const uint8_t* oend,
                       const uint8_t* history) {
    return m.offset >= MATCH_COPY_STEP && static_cast<size_t>(oend - op) >= m.length &&
           static_cast<size_t>(op - history) >= m.offset;
}

// The 4 payload bytes at ip; those at or past the payload's end count as 0.
inline uint32_t look_ahead(const uint8_t* ip, const uint8_t* iend) {
    if (iend - ip >= 4) return read_u32le(ip);
    uint32_t word = 0;
    for (int i = 0; ip + i < iend; ++i) word |= uint32_t{ip[i]} << (8 * i);
    return word;
}

// Matches whose offset is below WIDE_MOVE, in the fast loop: moves no larger
// than the offset, so that no move reads a byte the match has yet to produce.
// Kept out of line: it is the rarer case, and the hot loop keeps its registers.
[[gnu::noinline]] void copy_near_match(uint8_t* op, const uint8_t* src, uint32_t offset,
                                       const uint8_t* end) {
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

// Copies `length` bytes from `offset` back to op, with the result of a forward
// byte-by-byte copy for every offset of MATCH_COPY_STEP or more, given at least
// SHORT_MATCH_MOVE bytes of room after the match for the moves' overrun.
// Matches up to SHORT_MATCH_MOVE bytes far enough back, the most common by far,
// take a fixed pair of moves and no loop whose exit would be mispredicted.
inline void copy_match_fast(uint8_t* op, uint32_t offset, uint32_t length) {
    const uint8_t* src = op - offset;
    uint8_t* const end = op + length;
    if (offset < WIDE_MOVE) {
        copy_near_match(op, src, offset, end);
        return;
    }
    std::memcpy(op, src, WIDE_MOVE);
    std::memcpy(op + WIDE_MOVE, src + WIDE_MOVE, WIDE_MOVE);
    if (length <= SHORT_MATCH_MOVE) return;
    op += SHORT_MATCH_MOVE;
    src += SHORT_MATCH_MOVE;
    do {
        std::memcpy(op, src, WIDE_MOVE);
        op += WIDE_MOVE;
        src += WIDE_MOVE;
    } while (op < end);
}

// Any match: stores may run past op + length, but never to room_end or beyond.
// Near the end of the room it falls back to the exact 4-byte moves, and to a
// byte-by-byte copy where not even their overrun fits.
inline void copy_match(uint8_t* op, uint32_t offset, uint32_t length, uint8_t* room_end) {
    uint8_t* const end = op + length;
    const size_t room_after = static_cast<size_t>(room_end - end);
    if (room_after >= SHORT_MATCH_MOVE) {
        copy_match_fast(op, offset, length);
        return;
    }
    const uint8_t* src = op - offset;
    if (room_after >= MATCH_STORE_OVERRUN) {
        do {
            write_u32le(op, read_u32le(src));
            op += MATCH_COPY_STEP;
            src += MATCH_COPY_STEP;
        } while (op < end);
        return;
    }
    while (op < end) *op++ = *src++;
}

} // namespace

decode_result decode_block(const uint8_t* payload, uint8_t* destination, uint32_t size,
                           const uint8_t* payload_end, const uint8_t* history, uint8_t* room_end) {
    constexpr decode_result DAMAGED{0, true};
    const uint8_t* ip = payload;
    const uint8_t* const iend = payload_end;
    uint8_t* op = destination;
    uint8_t* const oend = destination + size;
    uint32_t control = 1;

    // Far from both ends, every read and literal store below stays inside the
    // payload and the block without a test of its own. Each pass takes the
    // literals before the next match (none, or up to LITERAL_BATCH of them in
    // one 16-byte store), then the match, so that the unpredictable choice
    // between a literal and a match costs no branch. With FAST_OUTPUT_MARGIN of
    // the block left, every run the table would have started inside a batch
    // starts more than TAIL_MARGIN bytes before the block's last byte: the
    // batch is the same runs, stored at once.
    const uint8_t* const ilimit =
        size_t(iend - ip) >= FAST_INPUT_MARGIN ? iend - FAST_INPUT_MARGIN : ip;
    const size_t room = static_cast<size_t>(room_end - destination);
    const size_t fast_span =
        size >= FAST_OUTPUT_MARGIN && room >= FAST_ROOM_MARGIN
            ? std::min<size_t>(size - FAST_OUTPUT_MARGIN, room - FAST_ROOM_MARGIN)
            : 0;
    uint8_t* const olimit = destination + fast_span;
    while (ip < ilimit && op < olimit) {
        if (control == 1) {
            control = read_u32le(ip);
            ip += CONTROL_WORD_SIZE;
        }
        // The count of literal flags before the next match or the sentinel. A
        // control value of 0 (a word without its sentinel bit) counts 32: a
        // full batch, which keeps the loop moving.
        const uint32_t run = std::min<uint32_t>(std::countr_zero(control), LITERAL_BATCH);
        std::memcpy(op, ip, LITERAL_BATCH);
        op += run;
        ip += run;
        control >>= run;
        // Either the batch was full, or the flags ran out at the sentinel.
        if ((control & 1) == 0 || control == 1) continue;

        control >>= 1;
        const match_header m = read_match_header(read_u32le(ip));
        if (!match_fits(m, op, oend, history)) return DAMAGED;
        ip += m.size;
        copy_match_fast(op, m.offset, m.length);
        op += m.length;
    }

    for (;;) {
        if (control == 1) {
            if (static_cast<size_t>(iend - ip) < CONTROL_WORD_SIZE) return DAMAGED;
            control = read_u32le(ip);
            ip += CONTROL_WORD_SIZE;
        }
        const uint32_t word = look_ahead(ip, iend);
        if (control & 1) {
            control >>= 1;
            const match_header m = read_match_header(word);
            if (static_cast<size_t>(iend - ip) < m.size || !match_fits(m, op, oend, history))
                return DAMAGED;
            ip += m.size;
            copy_match(op, m.offset, m.length, room_end);
            op += m.length;
            continue;
        }
        if (static_cast<size_t>(oend - op) < LITERAL_RUN_MIN_LEFT) break;
        const uint32_t run = LITERAL_RUN_TABLE[control & 15];
        if (static_cast<size_t>(iend - ip) < run) return DAMAGED;
        write_u32le(op, word);
        op += run;
        ip += run;
        control >>= run;
    }

    // The literal tail: only the flag of its first item was looked at; every
    // byte up to the block's end is a literal, and a control word met on the
    // way is stepped over unread.
    while (op < oend) {
        if (control == 1) {
            if (static_cast<size_t>(iend - ip) < CONTROL_WORD_SIZE) return DAMAGED;
            ip += CONTROL_WORD_SIZE;
            control = CONTROL_SENTINEL;
        }
        if (ip == iend) return DAMAGED;
        *op++ = *ip++;
        control >>= 1;
    }
    return {size, false};
}
