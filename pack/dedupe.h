// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>

#include "pack/sha256.h"

// A file equal to an earlier one shares that one's data. The workers, which
// take entries in any order, mark the likely copies by their hash, so as not
// to compress them; the writer, in archive order, makes sure byte by byte.

// A hash that finds candidates for equal content; equality itself is checked
// byte by byte.
uint64_t content_hash(std::span<const uint8_t> content);

// The hashes the workers have met so far, each with the lowest index of an
// entry that has it.
struct hash_sightings {
    std::unordered_map<uint64_t, size_t> first_with_hash;
};

// Notes that entry `index` has `hash`; true when an entry before it has been
// seen with the same hash, which makes this one most likely a copy.
bool note_hash(hash_sightings* sightings, uint64_t hash, size_t index);

// What identifies a content: its size, its hash and its SHA-256.
struct content_key {
    uint64_t size;
    uint64_t hash;
    sha256_digest digest;
};

content_key key_of(std::span<const uint8_t> content);

// The entries written so far with data of their own, by the hash of their
// content.
struct dedupe_index {
    struct written_entry {
        size_t index; // in the archive's table
        uint64_t size;
        sha256_digest digest;
    };
    std::unordered_multimap<uint64_t, written_entry> by_hash;
};

// The index of an earlier entry whose content has `key`, or -1.
int64_t find_copy(const dedupe_index& index, const content_key& key);
// Adds entry `entry`, whose data is its own.
void add_to_index(dedupe_index* index, const content_key& key, size_t entry);
