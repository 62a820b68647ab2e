// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

// Case folding for -C: the simple folding of Unicode (each character to one
// character, lower case but for a few: the Greek final sigma, the micro sign,
// the long s), for ASCII and for every character the encodings of -e decode
// a name to, which is a finite set: Latin-1, Latin Extended-A, Greek,
// Cyrillic, the fullwidth forms, Roman numerals and a few signs. No library
// is linked for it; tests/tools/case_fold_table derives the table from the
// host's own folding and checks it against the host.

// The character `code_point` folds to; itself when it has no case, or is
// outside the set. The Turkish dotted and dotless i fold to nothing else:
// which letter they are the case of depends on the language.
uint32_t fold_code_point(uint32_t code_point);

// Writes `length` bytes of `text` folded into `out`, which has room for
// `length` bytes (no folded character takes more bytes than its own), and
// returns the bytes written, without a terminator. Text that is UTF-8 folds
// character by character; other bytes, a name in some code page read as
// bytes, fold their ASCII letters only and keep every other byte as it is.
size_t fold_case(const char* text, size_t length, char* out);

// Copies of the `count` texts, each folded and terminated, in one block that
// std::free releases (the pointers first, then the texts); null when there is
// no memory for it.
char** fold_texts(const char* const* texts, size_t count);
