#include "base/rbtree.h"

namespace {

constexpr std::uintptr_t kBlack = 1;

bool is_red(const rbtree_node* n) noexcept { return n && !rbtree_is_black(n); }
bool is_black_or_null(const rbtree_node* n) noexcept { return !n || rbtree_is_black(n); }

void set_black(rbtree_node* n) noexcept { n->parent_colour |= kBlack; }
void set_red(rbtree_node* n) noexcept { n->parent_colour &= ~kBlack; }
void set_colour_of(rbtree_node* n, const rbtree_node* from) noexcept {
    n->parent_colour = (n->parent_colour & ~kBlack) | (from->parent_colour & kBlack);
}
void set_parent(rbtree_node* n, rbtree_node* parent) noexcept {
    n->parent_colour = reinterpret_cast<std::uintptr_t>(parent) | (n->parent_colour & kBlack);
}

// Points the slot that held `old` (its parent's child or the root) at `now`.
void change_child(rbtree_node* old, rbtree_node* now, rbtree_node* parent, rbtree_node** root) noexcept {
    if (!parent)
        *root = now;
    else if (parent->left == old)
        parent->left = now;
    else
        parent->right = now;
}

// Mirror-image cases share one routine: `side` picks a child, !side the other.
using Side = bool;
constexpr Side Left = false;
constexpr Side Right = true;

rbtree_node*& child(rbtree_node* n, Side side) noexcept { return side ? n->right : n->left; }
rbtree_node* child(const rbtree_node* n, Side side) noexcept { return side ? n->right : n->left; }

// Lowers `node` towards `side`; its child on the other side takes its place.
void rotate(rbtree_node* node, Side side, rbtree_node** root) noexcept {
    rbtree_node* up = child(node, !side);
    rbtree_node* parent = rbtree_parent(node);
    child(node, !side) = child(up, side);
    if (child(up, side)) set_parent(child(up, side), node);
    child(up, side) = node;
    set_parent(node, up);
    set_parent(up, parent);
    change_child(node, up, parent, root);
}

// x took the place of a removed black node (x may be null); p is its parent.
void erase_fixup(rbtree_node* x, rbtree_node* p, rbtree_node** root) noexcept {
    while (x != *root && is_black_or_null(x)) {
        const Side side = p->left == x ? Left : Right;
        rbtree_node* w = child(p, !side);
        if (is_red(w)) {
            set_black(w);
            set_red(p);
            rotate(p, side, root);
            w = child(p, !side);
        }
        if (is_black_or_null(w->left) && is_black_or_null(w->right)) {
            set_red(w);
            x = p;
            p = rbtree_parent(x);
        } else {
            if (is_black_or_null(child(w, !side))) {
                set_black(child(w, side));
                set_red(w);
                rotate(w, !side, root);
                w = child(p, !side);
            }
            set_colour_of(w, p);
            set_black(p);
            set_black(child(w, !side));
            rotate(p, side, root);
            x = *root;
        }
    }
    if (x) set_black(x);
}

bool in_no_tree(const rbtree_node* node) noexcept { return rbtree_parent(node) == node; }

rbtree_node* extreme(rbtree_node* n, Side side) noexcept {
    if (!n) return nullptr;
    while (child(n, side)) n = child(n, side);
    return n;
}

// The neighbour on `side` in key order.
rbtree_node* step(const rbtree_node* node, Side side) noexcept {
    if (in_no_tree(node)) return nullptr;
    if (child(node, side)) return extreme(child(node, side), !side);
    rbtree_node* parent;
    while ((parent = rbtree_parent(node)) && node == child(parent, side)) node = parent;
    return parent;
}

}  // namespace

void rbtree_insert_fixup(rbtree_node* node, rbtree_node** root) noexcept {
    rbtree_node* parent;
    while ((parent = rbtree_parent(node)) && is_red(parent)) {
        // A red parent is never the root, so the grandparent exists.
        rbtree_node* grand = rbtree_parent(parent);
        const Side side = parent == grand->left ? Left : Right;
        rbtree_node* uncle = child(grand, !side);
        if (is_red(uncle)) {
            set_black(uncle);
            set_black(parent);
            set_red(grand);
            node = grand;
            continue;
        }
        if (child(parent, !side) == node) {
            rotate(parent, side, root);
            rbtree_node* t = parent;
            parent = node;
            node = t;
        }
        set_black(parent);
        set_red(grand);
        rotate(grand, !side, root);
    }
    set_black(*root);
}

void rbtree_erase(rbtree_node* node, rbtree_node** root) noexcept {
    rbtree_node* child;
    rbtree_node* parent;
    bool removedBlack;

    if (node->left && node->right) {
        // The successor takes over the node's place, links and colour; what
        // leaves a position is the successor's own colour at its old place.
        rbtree_node* succ = node->right;
        while (succ->left) succ = succ->left;

        child = succ->right;
        parent = rbtree_parent(succ);
        removedBlack = rbtree_is_black(succ);

        change_child(node, succ, rbtree_parent(node), root);
        if (parent == node) {
            parent = succ;  // the successor was the direct right child
        } else {
            if (child) set_parent(child, parent);
            parent->left = child;
            succ->right = node->right;
            set_parent(node->right, succ);
        }
        succ->parent_colour = node->parent_colour;
        succ->left = node->left;
        set_parent(node->left, succ);
    } else {
        child = node->left ? node->left : node->right;
        parent = rbtree_parent(node);
        removedBlack = rbtree_is_black(node);
        if (child) set_parent(child, parent);
        change_child(node, child, parent, root);
    }

    if (removedBlack) erase_fixup(child, parent, root);
}

rbtree_node* rbtree_first(rbtree_node* root) noexcept { return extreme(root, Left); }

rbtree_node* rbtree_last(rbtree_node* root) noexcept { return extreme(root, Right); }

rbtree_node* rbtree_next(const rbtree_node* node) noexcept { return step(node, Right); }

rbtree_node* rbtree_prev(const rbtree_node* node) noexcept { return step(node, Left); }

void rbtree_replace(rbtree_node* old, rbtree_node* replacement, rbtree_node** root) noexcept {
    change_child(old, replacement, rbtree_parent(old), root);
    if (old->left) set_parent(old->left, replacement);
    if (old->right) set_parent(old->right, replacement);
    *replacement = *old;
}
