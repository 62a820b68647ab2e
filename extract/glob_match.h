// SPDX-License-Identifier: MIT
#pragma once

// Whether `name` matches the glob `pattern`: '*' any run of bytes,
// separators included; '?' one byte; "[...]" one byte of a set, with ranges
// (a-z) and '!' or '^' first for the bytes outside it, and ']' first for
// itself. Everything else matches itself, except that '\' and '/' match
// each other, as the archive and the host separate names at either.
// Case-sensitive. A '[' with no ']' to close it is an ordinary byte.
bool glob_match(const char* pattern, const char* name);
