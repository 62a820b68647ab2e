// SPDX-License-Identifier: MIT
#include "extract/disk/name_set.h"

#include <cassert>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// The value starts where malloc's alignment allows any type to.
constexpr size_t VALUE_OFFSET = (sizeof(name_node) + alignof(std::max_align_t) - 1) /
                                alignof(std::max_align_t) * alignof(std::max_align_t);

void* value_of(name_node* node) {
    return reinterpret_cast<char*>(node) + VALUE_OFFSET;
}

const char* name_of(const name_node* node, size_t value_size) {
    return reinterpret_cast<const char*>(node) + VALUE_OFFSET + value_size;
}

int height_of(const name_node* node) {
    return node == nullptr ? 0 : node->height;
}

void update_height(name_node* node) {
    const int lesser = height_of(node->below[0]);
    const int greater = height_of(node->below[1]);
    node->height = 1 + (lesser > greater ? lesser : greater);
}

// Lifts the child on `side` above `node`; returns the subtree's new root.
name_node* rotate(name_node* node, int side) {
    name_node* const lifted = node->below[side];
    node->below[side] = lifted->below[1 - side];
    lifted->below[1 - side] = node;
    update_height(node);
    update_height(lifted);
    return lifted;
}

// Brings the subtree under `node`, whose two sides differ in height by at
// most two, back within one; returns its root.
name_node* rebalance(name_node* node) {
    update_height(node);
    const int lean = height_of(node->below[1]) - height_of(node->below[0]);
    if (lean > -2 && lean < 2) return node;
    const int side = lean > 0 ? 1 : 0;
    name_node* const child = node->below[side];
    // A child leaning the other way is turned first, or the rotation would
    // only move the excess to the other side.
    if (height_of(child->below[1 - side]) > height_of(child->below[side]))
        node->below[side] = rotate(child, 1 - side);
    return rotate(node, side);
}

name_node* new_node(const char* name, size_t value_size) {
    const size_t length = std::strlen(name);
    auto* const node = static_cast<name_node*>(std::malloc(VALUE_OFFSET + value_size + length + 1));
    if (node == nullptr) return nullptr;
    node->below[0] = node->below[1] = nullptr;
    node->height = 1;
    std::memset(value_of(node), 0, value_size);
    std::memcpy(const_cast<char*>(name_of(node, value_size)), name, length + 1);
    return node;
}

// What adding a name to a subtree found or made.
struct added_name {
    name_node* root; // of the subtree after
    name_node* node; // holding the name, or null when memory ran out
    bool added;
};

// Recursion is as deep as the tree is high: under 64 levels for any count
// of names memory can hold.
added_name add_below(name_node* root, const char* name, size_t value_size) {
    if (root == nullptr) {
        name_node* const node = new_node(name, value_size);
        return {node, node, node != nullptr};
    }
    const int order = std::strcmp(name, name_of(root, value_size));
    if (order == 0) return {root, root, false};
    const int side = order > 0 ? 1 : 0;
    const added_name below = add_below(root->below[side], name, value_size);
    root->below[side] = below.root;
    return {below.added ? rebalance(root) : root, below.node, below.added};
}

void free_below(name_node* node) {
    if (node == nullptr) return;
    free_below(node->below[0]);
    free_below(node->below[1]);
    std::free(node);
}

} // namespace

void* add_name(name_set* set, const char* name, bool* added) {
    const added_name result = add_below(set->root, name, set->value_size);
    set->root = result.root;
    *added = result.added;
    if (result.node == nullptr) return nullptr;
    if (result.added) ++set->count;
    assert(height_of(set->root) < 64);
    return value_of(result.node);
}

void* find_name(const name_set* set, const char* name) {
    for (name_node* node = set->root; node != nullptr;) {
        const int order = std::strcmp(name, name_of(node, set->value_size));
        if (order == 0) return value_of(node);
        node = node->below[order > 0 ? 1 : 0];
    }
    return nullptr;
}

void release_names(name_set* set) {
    free_below(set->root);
    set->root = nullptr;
    set->count = 0;
}
