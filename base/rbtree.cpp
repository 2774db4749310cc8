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

void rotate_left(rbtree_node* node, rbtree_node** root) noexcept {
    rbtree_node* right = node->right;
    rbtree_node* parent = rbtree_parent(node);
    node->right = right->left;
    if (right->left) set_parent(right->left, node);
    right->left = node;
    set_parent(node, right);
    set_parent(right, parent);
    change_child(node, right, parent, root);
}

void rotate_right(rbtree_node* node, rbtree_node** root) noexcept {
    rbtree_node* left = node->left;
    rbtree_node* parent = rbtree_parent(node);
    node->left = left->right;
    if (left->right) set_parent(left->right, node);
    left->right = node;
    set_parent(node, left);
    set_parent(left, parent);
    change_child(node, left, parent, root);
}

// x took the place of a removed black node (x may be null); p is its parent.
void erase_fixup(rbtree_node* x, rbtree_node* p, rbtree_node** root) noexcept {
    while (x != *root && is_black_or_null(x)) {
        if (p->left == x) {
            rbtree_node* w = p->right;
            if (is_red(w)) {
                set_black(w);
                set_red(p);
                rotate_left(p, root);
                w = p->right;
            }
            if (is_black_or_null(w->left) && is_black_or_null(w->right)) {
                set_red(w);
                x = p;
                p = rbtree_parent(x);
            } else {
                if (is_black_or_null(w->right)) {
                    set_black(w->left);
                    set_red(w);
                    rotate_right(w, root);
                    w = p->right;
                }
                set_colour_of(w, p);
                set_black(p);
                set_black(w->right);
                rotate_left(p, root);
                x = *root;
            }
        } else {
            rbtree_node* w = p->left;
            if (is_red(w)) {
                set_black(w);
                set_red(p);
                rotate_right(p, root);
                w = p->left;
            }
            if (is_black_or_null(w->left) && is_black_or_null(w->right)) {
                set_red(w);
                x = p;
                p = rbtree_parent(x);
            } else {
                if (is_black_or_null(w->left)) {
                    set_black(w->right);
                    set_red(w);
                    rotate_left(w, root);
                    w = p->left;
                }
                set_colour_of(w, p);
                set_black(p);
                set_black(w->left);
                rotate_right(p, root);
                x = *root;
            }
        }
    }
    if (x) set_black(x);
}

bool in_no_tree(const rbtree_node* node) noexcept { return rbtree_parent(node) == node; }

}  // namespace

void rbtree_insert_fixup(rbtree_node* node, rbtree_node** root) noexcept {
    rbtree_node* parent;
    while ((parent = rbtree_parent(node)) && is_red(parent)) {
        // A red parent is never the root, so the grandparent exists.
        rbtree_node* grand = rbtree_parent(parent);
        if (parent == grand->left) {
            rbtree_node* uncle = grand->right;
            if (is_red(uncle)) {
                set_black(uncle);
                set_black(parent);
                set_red(grand);
                node = grand;
                continue;
            }
            if (parent->right == node) {
                rotate_left(parent, root);
                rbtree_node* t = parent;
                parent = node;
                node = t;
            }
            set_black(parent);
            set_red(grand);
            rotate_right(grand, root);
        } else {
            rbtree_node* uncle = grand->left;
            if (is_red(uncle)) {
                set_black(uncle);
                set_black(parent);
                set_red(grand);
                node = grand;
                continue;
            }
            if (parent->left == node) {
                rotate_right(parent, root);
                rbtree_node* t = parent;
                parent = node;
                node = t;
            }
            set_black(parent);
            set_red(grand);
            rotate_left(grand, root);
        }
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

rbtree_node* rbtree_first(rbtree_node* root) noexcept {
    if (!root) return nullptr;
    while (root->left) root = root->left;
    return root;
}

rbtree_node* rbtree_last(rbtree_node* root) noexcept {
    if (!root) return nullptr;
    while (root->right) root = root->right;
    return root;
}

rbtree_node* rbtree_next(const rbtree_node* node) noexcept {
    if (in_no_tree(node)) return nullptr;
    if (node->right) {
        rbtree_node* n = node->right;
        while (n->left) n = n->left;
        return n;
    }
    rbtree_node* parent;
    while ((parent = rbtree_parent(node)) && node == parent->right) node = parent;
    return parent;
}

rbtree_node* rbtree_prev(const rbtree_node* node) noexcept {
    if (in_no_tree(node)) return nullptr;
    if (node->left) {
        rbtree_node* n = node->left;
        while (n->right) n = n->right;
        return n;
    }
    rbtree_node* parent;
    while ((parent = rbtree_parent(node)) && node == parent->left) node = parent;
    return parent;
}

void rbtree_replace(rbtree_node* old, rbtree_node* replacement, rbtree_node** root) noexcept {
    change_child(old, replacement, rbtree_parent(old), root);
    if (old->left) set_parent(old->left, replacement);
    if (old->right) set_parent(old->right, replacement);
    *replacement = *old;
}
