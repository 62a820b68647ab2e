// SPDX-License-Identifier: MIT
// The table of extract/case_fold.cpp, from this host's own case mapping: the
// C library's towupper and towlower under a UTF-8 locale on Linux, and on
// Windows the C runtime's under the user's locale (which asks the system's
// tables). A character folds to the lower case of its upper case, which is
// Unicode's simple folding: the final sigma and the micro sign fold with the
// sigma and the mu. The Turkish dotted and dotless i are left alone, as
// Unicode leaves them: they are not the case of I or i in every language.
//
//   case_fold_table          prints the runs to put between FOLD_RUNS_BEGIN
//                            and FOLD_RUNS_END
//   case_fold_table --check  compares the built table with the host's folding
//                            for every character of the Basic Multilingual
//                            Plane, printing each that differs; exit 1 if one
//                            does
//   case_fold_table --check-encodings
//                            the same for the characters the code pages
//                            decode a name to: every byte and, for a
//                            double-byte page, every pair, through the same
//                            conversion as -e
//
// A UTF-8 name may hold any character, so the table covers the whole plane,
// but for the few whose folded form takes more bytes in UTF-8 (U+023A folds
// to U+2C65): folding is done in place, and those are left as they are. The
// table is made on Linux. Windows' C runtime knows less of the plane, and
// leaves the micro, ohm and angstrom signs as they are, so there the check of
// the encodings' characters prints those three, which scripts/windows.sh
// expects, and nothing else.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <vector>

#include "cli/name_encoding.h"
#include "extract/case_fold.h"
#include "host/host.h"

namespace {

constexpr size_t BMP = 0x10000;
constexpr size_t TEXT_MAX = 16;
// What a failure to set the locale exits with: ctest counts it as skipped.
constexpr int NO_LOCALE = 77;

// Marks the characters of `length` units of the host's text, UTF-8 or UTF-16
// by the width of its unit. Every code page's characters are in the BMP.
void mark(const host_char* text, size_t length, std::vector<bool>& seen) {
    if (sizeof(host_char) != 1) {
        for (size_t i = 0; i < length; ++i) seen[static_cast<uint16_t>(text[i])] = true;
        return;
    }
    const uint8_t* const bytes = reinterpret_cast<const uint8_t*>(text);
    for (size_t at = 0; at < length;) {
        uint32_t code_point = 0;
        const size_t count = read_utf8_char(bytes + at, length - at, &code_point);
        if (count == 0) return;
        if (code_point < BMP) seen[code_point] = true;
        at += count;
    }
}

void mark_decoded(const name_encoding& encoding, const uint8_t* bytes, size_t length,
                  std::vector<bool>& seen) {
    host_char text[TEXT_MAX];
    size_t text_length = 0;
    if (decode_name_text(bytes, length, {encoding.code_page, encoding.iconv_name}, text, TEXT_MAX,
                         &text_length) == convert_result::converted)
        mark(text, text_length, seen);
}

std::vector<bool> characters_of_the_encodings() {
    std::vector<bool> seen(BMP, false);
    for (size_t e = 0; e < NAME_ENCODING_COUNT; ++e) {
        const name_encoding& encoding = NAME_ENCODINGS[e];
        // UTF-8 reads any character: its letters are not a finite set.
        if (encoding.code_page == 65001) continue;
        for (unsigned b = 1; b <= 0xFF; ++b) {
            const uint8_t byte = static_cast<uint8_t>(b);
            mark_decoded(encoding, &byte, 1, seen);
        }
        if (encoding.double_byte)
            for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
                for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                    const uint8_t pair[2] = {static_cast<uint8_t>(lead),
                                             static_cast<uint8_t>(trail)};
                    mark_decoded(encoding, pair, 2, seen);
                }
    }
    return seen;
}

std::vector<bool> characters_of_the_plane() {
    std::vector<bool> seen(BMP, true);
    for (uint32_t c = 0xD800; c <= 0xDFFF; ++c) seen[c] = false; // no characters
    return seen;
}

size_t utf8_length(uint32_t code_point) {
    return code_point < 0x80 ? 1 : code_point < 0x800 ? 2 : code_point < 0x10000 ? 3 : 4;
}

// The host's folding as the table gives it: none for a character whose
// folded form would take more bytes.
uint32_t host_fold(uint32_t code_point) {
    if (code_point == 0x130 || code_point == 0x131) return code_point;
    const uint32_t folded =
        static_cast<uint32_t>(std::towlower(std::towupper(static_cast<wint_t>(code_point))));
    return utf8_length(folded) > utf8_length(code_point) ? code_point : folded;
}

struct run {
    uint32_t first;
    uint32_t last;
    int32_t delta;
    uint32_t stride;
    size_t count;
};

int print_runs(const std::vector<bool>& seen) {
    std::vector<run> runs;
    for (uint32_t c = 0x80; c < BMP; ++c) {
        if (!seen[c]) continue;
        const uint32_t folded = host_fold(c);
        if (folded == c) continue;
        const int32_t delta = static_cast<int32_t>(folded) - static_cast<int32_t>(c);
        // A run goes on while the delta and the step stay the same: one
        // character after another, or every other one, as the upper and the
        // lower case of Latin Extended-A alternate.
        if (!runs.empty()) {
            run& r = runs.back();
            const uint32_t step = c - r.last;
            if (r.delta == delta && (r.count == 1 ? step <= 2 : step == r.stride)) {
                r.stride = step;
                r.last = c;
                ++r.count;
                continue;
            }
        }
        runs.push_back({c, c, delta, 1, 1});
    }
    for (const run& r : runs)
        std::printf("    {0x%04X, 0x%04X, %d, %u},\n", static_cast<unsigned>(r.first),
                    static_cast<unsigned>(r.last), static_cast<int>(r.delta),
                    static_cast<unsigned>(r.stride));
    return 0;
}

int check(const std::vector<bool>& seen) {
    size_t checked = 0;
    size_t differing = 0;
    for (uint32_t c = 1; c < BMP; ++c) {
        if (c >= 0x80 && !seen[c]) continue;
        ++checked;
        const uint32_t table = fold_code_point(c);
        const uint32_t host = host_fold(c);
        if (table == host) continue;
        ++differing;
        std::printf("U+%04X: the table folds it to U+%04X, the host to U+%04X\n",
                    static_cast<unsigned>(c), static_cast<unsigned>(table),
                    static_cast<unsigned>(host));
    }
    std::printf("%zu characters, %zu folded differently\n", checked, differing);
    return differing == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
    const char* const locale = "";
#else
    const char* const locale = "C.UTF-8";
#endif
    if (std::setlocale(LC_CTYPE, locale) == nullptr) {
        std::fprintf(stderr, "case_fold_table: no locale %s to fold characters with\n", locale);
        return NO_LOCALE;
    }
    if (argc == 2 && std::strcmp(argv[1], "--check") == 0) return check(characters_of_the_plane());
    if (argc == 2 && std::strcmp(argv[1], "--check-encodings") == 0)
        return check(characters_of_the_encodings());
    if (argc != 1) {
        std::fprintf(stderr, "usage: case_fold_table [--check | --check-encodings]\n");
        return 2;
    }
    return print_runs(characters_of_the_plane());
}
