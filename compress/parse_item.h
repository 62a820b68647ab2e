// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// One step of a block's parse: `length` literals when `offset` is 0, else a
// match. `form` 0 lets the payload writer take the shortest header.
struct parse_item {
    uint32_t length;
    uint32_t offset;
    int form;
};

// Where a block lies in its stream's content, and how far back its matches may
// reach: its path decides that.
struct block_span {
    uint32_t begin;
    uint32_t end;
    uint32_t history_begin;
};
