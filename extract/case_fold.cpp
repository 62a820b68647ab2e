// SPDX-License-Identifier: MIT
#include "extract/case_fold.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

#include "host/host.h"

namespace {

// The characters first, first + stride, ... up to last each fold to
// themselves plus delta.
struct fold_run {
    uint16_t first;
    uint16_t last;
    int16_t delta;
    // The step between characters that fold: with 2, as in {0x0102, 0x0106, 1, 2}, 0x0102, 0x0104
    // and 0x0106 fold to the next code point, and the odd ones between are skipped.
    uint8_t stride;
};

// Made by tests/tools/case_fold_table from the host's folding of every
// character the encodings decode to (ASCII is folded apart); its --check
// compares the two.
constexpr fold_run FOLD_RUNS[] = {
    // FOLD_RUNS_BEGIN
    {0x00B5, 0x00B5, 775, 1},   {0x00C0, 0x00D6, 32, 1},    {0x00D8, 0x00DE, 32, 1},
    {0x0102, 0x0106, 1, 2},     {0x010C, 0x0110, 1, 2},     {0x0118, 0x011A, 1, 2},
    {0x0126, 0x0126, 1, 1},     {0x0132, 0x0132, 1, 1},     {0x0139, 0x0139, 1, 1},
    {0x013D, 0x0143, 1, 2},     {0x0147, 0x0147, 1, 1},     {0x014A, 0x014A, 1, 1},
    {0x0150, 0x0154, 1, 2},     {0x0158, 0x015A, 1, 2},     {0x015E, 0x0166, 1, 2},
    {0x016E, 0x0170, 1, 2},     {0x0178, 0x0178, -121, 1},  {0x0179, 0x017D, 1, 2},
    {0x0391, 0x03A1, 32, 1},    {0x03A3, 0x03A9, 32, 1},    {0x0401, 0x040C, 80, 1},
    {0x040E, 0x040F, 80, 1},    {0x0410, 0x042F, 32, 1},    {0x0490, 0x0490, 1, 1},
    {0x2126, 0x2126, -7517, 1}, {0x212B, 0x212B, -8262, 1}, {0x2160, 0x216B, 16, 1},
    {0xFF21, 0xFF3A, 32, 1},
    // FOLD_RUNS_END
};

// Encodes one code point as UTF-8 in 1 to 4 bytes, so `out` needs room for 4; for example 0xE9
// gives 0xC3 (0xC0 | 3) then 0xA9 (0x80 | 0x29).
size_t write_utf8_char(uint32_t code_point, char* out) {
    if (code_point < 0x80) {
        out[0] = static_cast<char>(code_point);
        return 1;
    }
    if (code_point < 0x800) {
        out[0] = static_cast<char>(0xC0 | (code_point >> 6));
        out[1] = static_cast<char>(0x80 | (code_point & 0x3F));
        return 2;
    }
    if (code_point < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (code_point >> 12));
        out[1] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (code_point & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (code_point >> 18));
    out[1] = static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (code_point & 0x3F));
    return 4;
}

char fold_ascii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Any count of 0 from read_utf8_char marks bytes it could not read, and one such place makes the
// whole text count as not UTF-8.
bool is_utf8(const uint8_t* bytes, size_t length) {
    for (size_t at = 0; at < length;) {
        uint32_t code_point = 0;
        const size_t count = read_utf8_char(bytes + at, length - at, &code_point);
        if (count == 0) return false;
        at += count;
    }
    return true;
}

} // namespace

uint32_t fold_code_point(uint32_t code_point) {
    // ASCII never reaches the table, whose first run starts at 0xB5.
    if (code_point < 0x80) return static_cast<uint32_t>(fold_ascii(static_cast<char>(code_point)));
    // The runs are in order and apart: the last one starting at or before
    // the character is the only one that can hold it.
    size_t low = 0;
    size_t high = sizeof FOLD_RUNS / sizeof FOLD_RUNS[0];
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (FOLD_RUNS[middle].first <= code_point)
            low = middle + 1;
        else
            high = middle;
    }
    // The search ends with low at the first run starting past the character, so 0 means the
    // character lies below every run.
    if (low == 0) return code_point;
    const fold_run& run = FOLD_RUNS[low - 1];
    // A character between first and last still keeps itself unless it is a whole number of strides
    // past first: 0x0104 folds to 0x0105, while 0x0103 stays as it is.
    if (code_point > run.last || (code_point - run.first) % run.stride != 0) return code_point;
    // The delta can be negative and can lower a character's UTF-8 length: 0x212B minus 8262 is
    // 0xE5, three bytes before and two after.
    return static_cast<uint32_t>(static_cast<int32_t>(code_point) + run.delta);
}

size_t fold_case(const char* text, size_t length, char* out) {
    const uint8_t* const bytes = reinterpret_cast<const uint8_t*>(text);
    // Bytes that are not UTF-8 fold only A to Z, so the output has exactly `length` bytes.
    if (!is_utf8(bytes, length)) {
        for (size_t i = 0; i < length; ++i) out[i] = fold_ascii(text[i]);
        return length;
    }
    size_t written = 0;
    for (size_t at = 0; at < length;) {
        uint32_t code_point = 0;
        // The count is never 0 here, since is_utf8 already read the whole text with the same
        // calls.
        const size_t count = read_utf8_char(bytes + at, length - at, &code_point);
        char one[4];
        const size_t folded = write_utf8_char(fold_code_point(code_point), one);
        // A fold never needs more bytes than its input, so `out` with `length` bytes always has
        // room, and `written` can end below `length`.
        assert(folded <= count);
        for (size_t i = 0; i < folded; ++i) out[written + i] = one[i];
        written += folded;
        at += count;
    }
    return written;
}

char** fold_texts(const char* const* texts, size_t count) {
    size_t size = count * sizeof(char*);
    for (size_t i = 0; i < count; ++i) size += std::strlen(texts[i]) + 1;
    // A single block holds the pointers and then the texts; each text gets strlen + 1 bytes, which
    // is enough because folding never grows a text. A size of 0 asks for 1 byte, so that an empty
    // list is not read as a failure.
    char** const folded = static_cast<char**>(std::malloc(size == 0 ? 1 : size));
    if (folded == nullptr) return nullptr;
    char* at = reinterpret_cast<char*>(folded + count);
    for (size_t i = 0; i < count; ++i) {
        folded[i] = at;
        // Each text's terminator follows its own folded bytes, so bytes a shrinking fold leaves
        // over stay unused at the block's end.
        at += fold_case(texts[i], std::strlen(texts[i]), at);
        *at++ = '\0';
    }
    return folded;
}
