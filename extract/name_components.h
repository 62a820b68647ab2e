// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

#include "common/archive_format.h"
#include "extract/safe_name.h"
#include "host/host.h"

// A name decoded from its code page into text, split into the components of
// its path. Split after decoding, a double-byte character whose second byte
// is 0x5C stays whole, where the stored bytes split at backslash bytes would
// cut it into wrong directories.

// Room for a decoded name in the host's text and its terminator: a path the
// writer builds from one is at most this long.
constexpr size_t NAME_TEXT_BUFFER_SIZE = NAME_CHARS_MAX * NAME_TEXT_UNITS_PER_BYTE + 1;

// One component: `length` units of the text from `offset`.
struct name_component {
    size_t offset;
    size_t length;
};

// Each separator adds a component, and a name has at most NAME_CHARS_MAX
// characters.
constexpr size_t NAME_COMPONENTS_MAX = NAME_CHARS_MAX + 1;

// The components in order, each as it stands between its separators: an
// empty last one is a name that ends with a separator.
struct name_components {
    size_t count;
    name_component parts[NAME_COMPONENTS_MAX];
};

// Splits `length` units of text (UTF-8 in char, UTF-16 in char16_t, and in
// wchar_t where it holds 16 bits, else UTF-32) at U+005C and, under the
// Windows rules, at '/'. False for a name the rules refuse, judged on its
// characters by the rules is_safe_name applies to bytes: one that begins with
// a separator or a drive prefix, or has a ".." component when split at both
// separators; under the Windows rules also a reserved character or a control
// character, a component that ends in '.' or ' ' (other than "."), or a device
// name, in which the superscript digits U+00B9, U+00B2 and U+00B3 count as
// digits. False too for text that is not well-formed or that holds more than
// NAME_CHARS_MAX characters, which no decoded name does.
bool split_name_text(const char* text, size_t length, name_rules rules,
                     name_components* components);
bool split_name_text(const char16_t* text, size_t length, name_rules rules,
                     name_components* components);
bool split_name_text(const wchar_t* text, size_t length, name_rules rules,
                     name_components* components);
