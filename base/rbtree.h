#pragma once
// Intrusive red-black tree. The header sits at the start of the caller's
// record; the library never allocates and never compares keys: the caller
// descends with its own comparison, links a new node as a red leaf and asks
// for the fix-up.

#include <cstdint>

struct rbtree_node {
    // Parent pointer with the colour in bit 0 (set = black). Records are at
    // least 4-byte aligned, so bits 0 and 1 of a pointer are free.
    std::uintptr_t parent_colour;
    rbtree_node* right;  // larger keys
    rbtree_node* left;   // smaller keys
};

inline rbtree_node* rbtree_parent(const rbtree_node* node) noexcept {
    return reinterpret_cast<rbtree_node*>(node->parent_colour & ~std::uintptr_t(3));
}
inline bool rbtree_is_black(const rbtree_node* node) noexcept { return (node->parent_colour & 1) != 0; }

// Restores the red-black rules after `node` was linked as a red leaf (parent
// field = parent pointer with bit 0 clear, both children null, the parent's
// slot or *root pointing to it). Leaves the root black.
void rbtree_insert_fixup(rbtree_node* node, rbtree_node** root) noexcept;
// Unlinks `node`; its own header is left as it was.
void rbtree_erase(rbtree_node* node, rbtree_node** root) noexcept;

rbtree_node* rbtree_first(rbtree_node* root) noexcept;
rbtree_node* rbtree_last(rbtree_node* root) noexcept;
// Null past either end, and for a node whose parent field points to itself
// (a node in no tree).
rbtree_node* rbtree_next(const rbtree_node* node) noexcept;
rbtree_node* rbtree_prev(const rbtree_node* node) noexcept;

// Puts `replacement` where `old` is, colour included, without rebalancing:
// the caller guarantees it sorts in the same place.
void rbtree_replace(rbtree_node* old, rbtree_node* replacement, rbtree_node** root) noexcept;
