// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>

// The compressed stream's numbers, for the decoder that reads it and the
// encoder that writes it. doc/format.md describes the stream section by
// section; each group below names its section.

// --- "Block headers" ------------------------------------------------------

constexpr uint8_t BLOCK_FLAG_COMPRESSED = 1;
constexpr uint8_t BLOCK_FLAG_LONG_HEADER = 2;
// Bits 2 to 7 of block_flags mean nothing; readers ignore them.
constexpr uint8_t BLOCK_FLAGS_UNUSED = 0xFC;
// block_flags, stored_size and decoded_size: one byte each in a short header,
// a byte and two 32-bit words in a long one.
constexpr uint32_t SHORT_BLOCK_HEADER_SIZE = 3;
constexpr uint32_t LONG_BLOCK_HEADER_SIZE = 9;
constexpr uint32_t SHORT_BLOCK_FIELD_MAX = 255;
constexpr uint32_t LONG_STORED_SIZE_OFFSET = 1;
constexpr uint32_t LONG_DECODED_SIZE_OFFSET = 5;

// --- "The window and the two paths" ---------------------------------------

// The history that consecutive blocks of one stream share. A block whose
// content fits what is left of it goes through it; any other block is
// decoded in place and empties it.
constexpr uint32_t STREAM_WINDOW_SIZE = 131072;

// The fit test: true when a block of `decoded_size` bytes, arriving with
// `fill` bytes of the window in use, takes the window path.
constexpr bool takes_window_path(uint32_t fill, uint32_t decoded_size) {
    const uint64_t fill_after = uint64_t{fill} + decoded_size;
    return fill_after >= 1 && fill_after <= STREAM_WINDOW_SIZE;
}

// --- "Control words" -------------------------------------------------------

// Bit i (0 to 30) flags item i+1 that follows: 1 a match, 0 a literal. Bit 31
// is always set, so the word shifted right once per item reads 1 exactly when
// its flags are used up.
constexpr uint32_t CONTROL_WORD_SIZE = 4;
constexpr uint32_t ITEMS_PER_CONTROL_WORD = 31;
constexpr uint32_t CONTROL_SENTINEL = uint32_t{1} << ITEMS_PER_CONTROL_WORD;

// --- "Literals and the literal tail" ----------------------------------------

// A literal run is one 4-byte store of up to 4 literals; the number is the
// count of literal flags from the current item on, found in this table by the
// control value's low 4 bits (only even indexes occur: the current item is a
// literal).
constexpr uint32_t LITERAL_RUN_MAX = 4;
constexpr uint32_t LITERAL_RUN_TABLE[16] = {4, 0, 1, 0, 2, 0, 1, 0, 3, 0, 1, 0, 2, 0, 1, 0};

// The tail rule. A literal run starts only while the output position lies
// more than TAIL_MARGIN bytes before the block's last byte, that is with more
// than TAIL_LENGTH_MAX bytes of the block left, its own included. The first
// literal met with TAIL_LENGTH_MAX or fewer left starts the literal tail,
// which copies the rest of the block byte by byte and takes every item in it
// as a literal, so no match may follow a literal in that last stretch.
// TAIL_MARGIN is the rule as the format states it; the code asks the
// question it implies, how many bytes are left, through TAIL_LENGTH_MAX.
constexpr uint32_t TAIL_MARGIN = 10;
constexpr uint32_t TAIL_LENGTH_MAX = TAIL_MARGIN + 1;
// The run's store stays inside the block.
static_assert(TAIL_LENGTH_MAX >= LITERAL_RUN_MAX);

// --- "Matches" ---------------------------------------------------------------

// A match is copied by 4-byte moves that load from `offset` back and advance
// by MATCH_COPY_STEP, so the smallest offset whose loaded bytes are all final
// is that step. The last move stores up to MATCH_STORE_OVERRUN bytes past the
// match's end.
constexpr uint32_t MATCH_COPY_STEP = 3;
constexpr uint32_t MATCH_MOVE_SIZE = 4;
constexpr uint32_t MATCH_STORE_OVERRUN = MATCH_MOVE_SIZE - 1;
constexpr uint32_t MIN_MATCH_OFFSET = MATCH_COPY_STEP;
static_assert(MATCH_COPY_STEP < MATCH_MOVE_SIZE);

// The five match forms. A header is 1 to 4 bytes, read as a little-endian
// number; its low bits select the form. Every field is a bit range of the
// header: the length is its field plus `length_add` (forms 1 and 2 have no
// length field and always copy 3 bytes), the offset its field as it stands.
struct match_form_layout {
    uint8_t header_size;    // bytes
    uint8_t selector_mask;  // of the header's low bits
    uint8_t selector_value; // the form's bits under the mask
    uint8_t length_shift;
    uint8_t length_bits;
    uint8_t length_add;
    uint8_t offset_shift;
    uint8_t offset_bits;
};

constexpr uint32_t MATCH_FORM_COUNT = 5;
// Forms are numbered 1 to 5, in order of header size; row i is form i + 1.
constexpr match_form_layout MATCH_FORM_LAYOUTS[MATCH_FORM_COUNT] = {
    {1, 0x03, 0, 0, 0, 3, 2, 6},   // 1: offset 3..63, length 3
    {2, 0x03, 1, 0, 0, 3, 2, 14},  // 2: offset 3..16383, length 3
    {2, 0x03, 2, 2, 4, 3, 6, 10},  // 3: offset 3..1023, length 3..18
    {3, 0x03, 3, 2, 5, 2, 7, 17},  // 4: offset 3..131071, length 3..33 (field 0 is form 5)
    {4, 0x7F, 3, 7, 8, 3, 15, 17}, // 5: offset 3..131071, length 3..258
};
constexpr uint32_t MAX_MATCH_HEADER_SIZE = 4;

// The selector bits reach at most to bit 6; a header's form follows from
// those 7 bits alone.
constexpr uint32_t MATCH_SELECTOR_BITS = 7;

constexpr const match_form_layout& match_form_layout_of(int form) {
    return MATCH_FORM_LAYOUTS[form - 1];
}

// The form of a header whose low 7 bits are `low`: of the forms whose
// selector matches, the one with the widest mask. Bits 1-0 = 11 with bits 6-2
// all 0 is form 5, never a form-4 header carrying length 2.
constexpr int match_form_of_selector(uint32_t low) {
    int best = 0;
    uint32_t best_mask = 0;
    for (uint32_t i = 0; i < MATCH_FORM_COUNT; ++i) {
        const match_form_layout& f = MATCH_FORM_LAYOUTS[i];
        if ((low & f.selector_mask) == f.selector_value && f.selector_mask >= best_mask) {
            best = int(i) + 1;
            best_mask = f.selector_mask;
        }
    }
    return best;
}

constexpr uint32_t field_mask(uint32_t bits) {
    return bits >= 32 ? ~uint32_t{0} : (uint32_t{1} << bits) - 1;
}

constexpr uint32_t match_form_min_length(int form) {
    const match_form_layout& f = match_form_layout_of(form);
    // A zero length field would make form 4 read as form 5.
    return f.length_add + (form == 4 ? 1 : 0);
}
constexpr uint32_t match_form_max_length(int form) {
    const match_form_layout& f = match_form_layout_of(form);
    return f.length_add + field_mask(f.length_bits);
}
constexpr uint32_t match_form_max_offset(int form) {
    return field_mask(match_form_layout_of(form).offset_bits);
}

constexpr uint32_t largest_match_length() {
    uint32_t most = 0;
    for (int form = 1; form <= int(MATCH_FORM_COUNT); ++form)
        most = match_form_max_length(form) > most ? match_form_max_length(form) : most;
    return most;
}

constexpr uint32_t MIN_MATCH_LENGTH = 3;
constexpr uint32_t MAX_MATCH_LENGTH = largest_match_length();
// The longest reach is from the window's last byte back to its first.
constexpr uint32_t MAX_MATCH_OFFSET = match_form_max_offset(5);
static_assert(MAX_MATCH_LENGTH == 258);
static_assert(MAX_MATCH_OFFSET == STREAM_WINDOW_SIZE - 1);

// Every selector value names exactly one form, and each form's header holds
// its fields.
constexpr bool match_forms_are_consistent() {
    for (uint32_t low = 0; low < (1u << MATCH_SELECTOR_BITS); ++low)
        if (match_form_of_selector(low) == 0) return false;
    for (int form = 1; form <= int(MATCH_FORM_COUNT); ++form) {
        const match_form_layout& f = match_form_layout_of(form);
        if (match_form_min_length(form) != MIN_MATCH_LENGTH) return false;
        if (f.offset_shift + f.offset_bits != 8u * f.header_size) return false;
        if (f.length_bits != 0 && f.length_shift + f.length_bits > f.offset_shift) return false;
        if (f.header_size > MAX_MATCH_HEADER_SIZE) return false;
    }
    return true;
}
static_assert(match_forms_are_consistent());

// No item gives more content per payload byte than the longest match of the
// form with the best ratio of length to header; a compressed block cannot
// decode to more than this many bytes per payload byte.
constexpr uint32_t largest_block_expansion() {
    uint32_t most = 1; // a literal
    for (int form = 1; form <= int(MATCH_FORM_COUNT); ++form) {
        const uint32_t size = match_form_layout_of(form).header_size;
        const uint32_t ratio = (match_form_max_length(form) + size - 1) / size;
        most = ratio > most ? ratio : most;
    }
    return most;
}
constexpr uint32_t MAX_BLOCK_EXPANSION = largest_block_expansion();
