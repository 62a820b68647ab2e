// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

#include "pack/pack_error.h"

// The status code of the packer's error `error`, for the writer and the
// repacking alike.
int pack_status(const pack_error& error);

// `text` into the caller's `buffer` of `capacity` bytes, cut to fit and
// terminated; nothing when `buffer` is null or has no room.
void copy_message(const std::string& text, char* buffer, size_t capacity);
