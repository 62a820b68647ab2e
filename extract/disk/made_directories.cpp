// SPDX-License-Identifier: MIT
#include "extract/disk/made_directories.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// A run may make tens of thousands of directories; each entry outside the
// directory of the one before asks about every one on its way.
constexpr size_t FIRST_CAPACITY = 64;

size_t hash_of(const char* path) {
    // FNV-1a: paths are short, and any spread will do.
    uint64_t h = 0xCBF29CE484222325ull;
    for (const char* p = path; *p != '\0'; ++p)
        h = (h ^ static_cast<uint8_t>(*p)) * 0x100000001B3ull;
    return static_cast<size_t>(h);
}

made_directory* slot_for(made_directory* slots, size_t capacity, const char* path) {
    for (size_t i = hash_of(path) & (capacity - 1);; i = (i + 1) & (capacity - 1))
        if (slots[i].path == nullptr || std::strcmp(slots[i].path, path) == 0) return &slots[i];
}

bool grow(made_directories* made) {
    const size_t capacity = made->capacity == 0 ? FIRST_CAPACITY : made->capacity * 2;
    auto* const slots = static_cast<made_directory*>(std::calloc(capacity, sizeof(made_directory)));
    if (slots == nullptr) return false;
    for (size_t i = 0; i < made->capacity; ++i)
        if (made->slots[i].path != nullptr)
            *slot_for(slots, capacity, made->slots[i].path) = made->slots[i];
    std::free(made->slots);
    made->slots = slots;
    made->capacity = capacity;
    return true;
}

} // namespace

bool remember_made(made_directories* made, const char* path, const file_identity& identity) {
    // Kept at most half full, so that a probe ends soon on a free slot.
    if (2 * (made->count + 1) > made->capacity && !grow(made)) return false;
    made_directory* const slot = slot_for(made->slots, made->capacity, path);
    if (slot->path == nullptr) {
        const size_t length = std::strlen(path);
        slot->path = static_cast<char*>(std::malloc(length + 1));
        if (slot->path == nullptr) return false;
        std::memcpy(slot->path, path, length + 1);
        ++made->count;
    }
    slot->identity = identity;
    return true;
}

const file_identity* find_made(const made_directories* made, const char* path) {
    if (made->count == 0) return nullptr;
    const made_directory* const slot = slot_for(made->slots, made->capacity, path);
    return slot->path == nullptr ? nullptr : &slot->identity;
}

void forget_made(made_directories* made) {
    for (size_t i = 0; i < made->capacity; ++i) std::free(made->slots[i].path);
    std::free(made->slots);
    *made = made_directories{};
}
