// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/archive_format.h"

// What of an entry's name is safe: to write it on this host, and to show it
// in the listing.

// Which host's file system a name is judged for.
enum class name_rules { posix, windows };

// False for a name that could lead out of the current directory, on every
// host: one that begins with '/' or '\', one that begins with a drive prefix
// (a letter and a colon), or one with a component equal to ".." when split at
// both '/' and '\'.
//
// Under the Windows rules also false for a name that the Windows file system
// reads as something other than a file at that path: one with a ':' anywhere
// (a drive, or a stream of a file); one with any of < > " | ? * or a byte from
// 1 to 31; one with a component that ends in '.' or ' ' (Windows strips
// those, so "x." writes "x" and ".. " climbs like ".."), apart from a "."
// component, which Windows drops as POSIX does and which names the directory
// it stands in; or one with a component that is a device name (CON, PRN, AUX,
// NUL, COM0 to COM9, LPT0 to LPT9, CONIN$, CONOUT$) in any case, with or
// without an extension.
bool is_safe_name(const char* name, name_rules rules);

// Under the rules of the host the extractor is built for.
bool is_safe_name(const char* name);

// The same rules over `count` characters of a decoded name, as code points.
bool is_safe_characters(const uint32_t* characters, size_t count, name_rules rules);

// The name as the listing shows it on a terminal, by terminal_safe_text: a
// control character becomes '?', so that a name cannot move the cursor or
// send the terminal a command. Writes into `shown` and returns it; the name
// itself is unchanged.
const char* terminal_safe_name(const char* name, char shown[NAME_BUFFER_SIZE]);
