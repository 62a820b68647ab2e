// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

#include "host/host.h"

// Writes `length` bytes to the standard stream. Where `utf8_for_console`,
// the text holds names as UTF-8 (decoded, or listed, through an encoding),
// which a console that reads bytes in its own code page (Windows) is handed
// as characters; otherwise, and on any stream that is no such console, the
// bytes are written as they are. The one choice both programs make for the
// text they show.
void write_shown_text(standard_stream stream, const char* text, size_t length,
                      bool utf8_for_console);
