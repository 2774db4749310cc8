#include "base/rbtree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {

struct Item {
    rbtree_node node;  // first, as the tree's callers lay their records out
    std::uint32_t key;
};

Item* item_of(rbtree_node* n) { return reinterpret_cast<Item*>(n); }

class Tree {
public:
    rbtree_node* root = nullptr;

    // The caller's side of an insertion: descend, link a red leaf, fix up.
    bool Insert(Item* item) {
        rbtree_node** slot = &root;
        rbtree_node* parent = nullptr;
        while (*slot) {
            parent = *slot;
            const std::uint32_t k = item_of(parent)->key;
            if (item->key == k) return false;
            slot = item->key < k ? &parent->left : &parent->right;
        }
        item->node.parent_colour = reinterpret_cast<std::uintptr_t>(parent);
        item->node.left = item->node.right = nullptr;
        *slot = &item->node;
        rbtree_insert_fixup(&item->node, &root);
        return true;
    }

    Item* Find(std::uint32_t key) const {
        rbtree_node* n = root;
        while (n) {
            const std::uint32_t k = item_of(n)->key;
            if (k == key) return item_of(n);
            n = key < k ? n->left : n->right;
        }
        return nullptr;
    }

    std::vector<std::uint32_t> InOrder() const {
        std::vector<std::uint32_t> keys;
        for (rbtree_node* n = rbtree_first(root); n; n = rbtree_next(n)) keys.push_back(item_of(n)->key);
        return keys;
    }
    std::vector<std::uint32_t> ReverseOrder() const {
        std::vector<std::uint32_t> keys;
        for (rbtree_node* n = rbtree_last(root); n; n = rbtree_prev(n)) keys.push_back(item_of(n)->key);
        return keys;
    }
};

struct Shape {
    int blackHeight = 0;
    int height = 0;
    std::size_t count = 0;
};

// Walks the subtree checking links, colours and key order; returns its shape.
Shape Check(const rbtree_node* n, const rbtree_node* parent, std::uint64_t lo, std::uint64_t hi) {
    if (!n) return {1, 0, 0};
    EXPECT_EQ(rbtree_parent(n), parent);
    EXPECT_EQ(n->parent_colour & 2u, 0u) << "bit 1 of the parent word must stay clear";
    const std::uint32_t key = reinterpret_cast<const Item*>(n)->key;
    EXPECT_GE(key, lo);
    EXPECT_LT(key, hi);
    if (!rbtree_is_black(n)) {
        EXPECT_TRUE(!n->left || rbtree_is_black(n->left)) << "red node " << key << " has a red child";
        EXPECT_TRUE(!n->right || rbtree_is_black(n->right)) << "red node " << key << " has a red child";
    }
    const Shape l = Check(n->left, n, lo, key);
    const Shape r = Check(n->right, n, std::uint64_t(key) + 1, hi);
    EXPECT_EQ(l.blackHeight, r.blackHeight) << "black counts differ below " << key;
    return {l.blackHeight + (rbtree_is_black(n) ? 1 : 0), 1 + std::max(l.height, r.height),
            l.count + r.count + 1};
}

Shape CheckTree(const Tree& t) {
    if (t.root) {
        EXPECT_TRUE(rbtree_is_black(t.root));
        EXPECT_EQ(rbtree_parent(t.root), nullptr);
    }
    return Check(t.root, nullptr, 0, std::uint64_t(1) << 33);
}

TEST(RbTree, AscendingInsertKeepsHeightBoundAndOrder) {
    std::vector<Item> items(1000);
    Tree t;
    for (std::uint32_t i = 0; i < items.size(); ++i) {
        items[i].key = i + 1;
        ASSERT_TRUE(t.Insert(&items[i]));
    }
    const Shape s = CheckTree(t);
    EXPECT_EQ(s.count, 1000u);
    EXPECT_LE(s.height, 2 * std::log2(1001.0));

    const std::vector<std::uint32_t> keys = t.InOrder();
    ASSERT_EQ(keys.size(), 1000u);
    for (std::uint32_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i], i + 1);
    const std::vector<std::uint32_t> back = t.ReverseOrder();
    ASSERT_EQ(back.size(), 1000u);
    EXPECT_EQ(back.front(), 1000u);
    EXPECT_EQ(back.back(), 1u);
}

TEST(RbTree, EndsOfTheWalk) {
    Tree empty;
    EXPECT_EQ(rbtree_first(empty.root), nullptr);
    EXPECT_EQ(rbtree_last(empty.root), nullptr);

    Item items[5];
    Tree t;
    for (std::uint32_t i = 0; i < 5; ++i) {
        items[i].key = 10 * i;
        t.Insert(&items[i]);
    }
    EXPECT_EQ(rbtree_first(t.root), &items[0].node);
    EXPECT_EQ(rbtree_last(t.root), &items[4].node);
    EXPECT_EQ(rbtree_next(&items[4].node), nullptr);
    EXPECT_EQ(rbtree_prev(&items[0].node), nullptr);

    // A node marked as in no tree answers null both ways.
    Item loose{};
    loose.node.parent_colour = reinterpret_cast<std::uintptr_t>(&loose.node);
    loose.node.left = &items[0].node;
    loose.node.right = &items[1].node;
    EXPECT_EQ(rbtree_next(&loose.node), nullptr);
    EXPECT_EQ(rbtree_prev(&loose.node), nullptr);
}

TEST(RbTree, EraseOnlyNodeEmptiesTree) {
    Item a{};
    a.key = 7;
    Tree t;
    t.Insert(&a);
    EXPECT_TRUE(rbtree_is_black(t.root));
    rbtree_erase(&a.node, &t.root);
    EXPECT_EQ(t.root, nullptr);
}

TEST(RbTree, EraseWithDirectRightSuccessorTakesNodeColour) {
    // 2 becomes a black root with red children 1 and 3.
    Item a{}, b{}, c{};
    a.key = 1;
    b.key = 2;
    c.key = 3;
    Tree t;
    t.Insert(&b);
    t.Insert(&a);
    t.Insert(&c);
    ASSERT_EQ(t.root, &b.node);
    ASSERT_FALSE(rbtree_is_black(&c.node));

    rbtree_erase(&b.node, &t.root);
    EXPECT_EQ(t.root, &c.node);
    EXPECT_TRUE(rbtree_is_black(&c.node));
    EXPECT_EQ(c.node.left, &a.node);
    EXPECT_EQ(c.node.right, nullptr);
    EXPECT_EQ(rbtree_parent(&a.node), &c.node);
    CheckTree(t);
    EXPECT_EQ(t.InOrder(), (std::vector<std::uint32_t>{1, 3}));
}

TEST(RbTree, EraseWithDeepSuccessor) {
    std::vector<Item> items(15);
    Tree t;
    for (std::uint32_t i = 0; i < items.size(); ++i) {
        items[i].key = i;
        t.Insert(&items[i]);
    }
    // Pick a node with two children whose successor is not its right child.
    Item* victim = nullptr;
    for (Item& it : items)
        if (it.node.left && it.node.right && it.node.right->left) victim = &it;
    ASSERT_NE(victim, nullptr);
    rbtree_node* succ = rbtree_next(&victim->node);
    const std::uintptr_t colour = victim->node.parent_colour & 1;
    rbtree_node* parent = rbtree_parent(&victim->node);

    rbtree_erase(&victim->node, &t.root);
    CheckTree(t);
    EXPECT_EQ(rbtree_parent(succ), parent);
    EXPECT_EQ(succ->parent_colour & 1, colour);
    EXPECT_EQ(t.Find(victim->key), nullptr);
    EXPECT_EQ(t.InOrder().size(), 14u);
}

TEST(RbTree, RandomInsertEraseKeepsInvariants) {
    for (std::uint32_t seed : {1u, 42u, 20261215u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        std::vector<Item> pool(600);
        for (std::uint32_t i = 0; i < pool.size(); ++i) pool[i].key = i * 3;
        std::vector<bool> inTree(pool.size(), false);
        std::set<std::uint32_t> model;
        Tree t;
        for (int step = 0; step < 6000; ++step) {
            const std::size_t i = rng() % pool.size();
            if (inTree[i] && rng() % 3 != 0) {
                rbtree_erase(&pool[i].node, &t.root);
                model.erase(pool[i].key);
                inTree[i] = false;
            } else if (!inTree[i]) {
                ASSERT_TRUE(t.Insert(&pool[i]));
                model.insert(pool[i].key);
                inTree[i] = true;
            }
            if (step % 97 == 0 || step > 5900) {
                const Shape s = CheckTree(t);
                ASSERT_EQ(s.count, model.size());
                ASSERT_LE(s.height, 2 * std::log2(double(s.count) + 1) + 1e-9);
            }
        }
        EXPECT_EQ(t.InOrder(), std::vector<std::uint32_t>(model.begin(), model.end()));
        // Drain completely in random order.
        for (std::size_t i = 0; i < pool.size(); ++i)
            if (inTree[i]) rbtree_erase(&pool[i].node, &t.root);
        EXPECT_EQ(t.root, nullptr);
    }
}

TEST(RbTree, ReplaceTakesPlaceAndColour) {
    std::vector<Item> items(20);
    Tree t;
    for (std::uint32_t i = 0; i < items.size(); ++i) {
        items[i].key = i * 2;
        t.Insert(&items[i]);
    }
    for (std::uint32_t target : {0u, 10u, 19u}) {
        SCOPED_TRACE(target);
        Item* old = t.Find(target * 2);
        ASSERT_NE(old, nullptr);
        auto fresh = std::make_unique<Item>();
        fresh->key = old->key;
        const bool wasRoot = t.root == &old->node;
        const std::uintptr_t word = old->node.parent_colour;
        rbtree_replace(&old->node, &fresh->node, &t.root);
        EXPECT_EQ(fresh->node.parent_colour, word);
        if (wasRoot) {
            EXPECT_EQ(t.root, &fresh->node);
        }
        EXPECT_EQ(t.Find(target * 2), fresh.get());
        CheckTree(t);
        // Put the original back so the vector's storage stays the tree's.
        rbtree_replace(&fresh->node, &old->node, &t.root);
        CheckTree(t);
    }
    EXPECT_EQ(t.InOrder().size(), 20u);
}

}  // namespace
