#include "archivemodel/Datacache.h"

#include <utility>

namespace RegArchive {

namespace {

template <class Item>
Item* ItemOf(rbtree_node* node) noexcept {
    static_assert(offsetof(Item, Node) == 0);
    return reinterpret_cast<Item*>(node);
}

}  // namespace

void TRegDataCache2::TList::PushFront(TRegDataCacheItem& item) noexcept {
    item.Prev = nullptr;
    item.Next = Head;
    if (Head) Head->Prev = &item;
    else Tail = &item;
    Head = &item;
}

void TRegDataCache2::TList::Unlink(TRegDataCacheItem& item) noexcept {
    (item.Prev ? item.Prev->Next : Head) = item.Next;
    (item.Next ? item.Next->Prev : Tail) = item.Prev;
    item.Prev = item.Next = nullptr;
}

TRegDataCache2::TRegDataCache2() {
    for (auto it = FSlots.rbegin(); it != FSlots.rend(); ++it) FFree.PushFront(*it);
}

void TRegDataCache2::Clear() {
    while (FUsed.Head) Remove(*FUsed.Head);
}

TRegDataCache2::TRegDataCacheItem* TRegDataCache2::Lookup(std::uint32_t key) const noexcept {
    rbtree_node* n = FRoot;
    while (n) {
        TRegDataCacheItem* item = ItemOf<TRegDataCacheItem>(n);
        if (key == item->Key) return item;
        n = key < item->Key ? n->left : n->right;
    }
    return nullptr;
}

void TRegDataCache2::Insert(TRegDataCacheItem& item) noexcept {
    rbtree_node** link = &FRoot;
    rbtree_node* parent = nullptr;
    while (*link) {
        parent = *link;
        link = item.Key < ItemOf<TRegDataCacheItem>(parent)->Key ? &parent->left : &parent->right;
    }
    item.Node.parent_colour = reinterpret_cast<std::uintptr_t>(parent);
    item.Node.left = item.Node.right = nullptr;
    *link = &item.Node;
    rbtree_insert_fixup(&item.Node, &FRoot);
}

void TRegDataCache2::Remove(TRegDataCacheItem& item) noexcept {
    FUsed.Unlink(item);
    rbtree_erase(&item.Node, &FRoot);
    FFree.PushFront(item);
    FTotalBytes -= item.Bytes;
    --FCount;
    ++FRemovals;
    item.Bytes = 0;
    item.Key = 0;
    item.Data.reset();
}

TRegChannelDataPtr TRegDataCache2::Find(std::uint32_t key) {
    TRegDataCacheItem* item = Lookup(key);
    if (!item) return nullptr;
    if (!item->Data->Loaded) {
        Remove(*item);
        return nullptr;
    }
    FUsed.Unlink(*item);
    FUsed.PushFront(*item);
    return item->Data;
}

void TRegDataCache2::Add(std::uint32_t key, TRegChannelDataPtr data) {
    if (!data) return;
    RemoveKey(key);
    if (LimitBytes > 0)
        while (FTotalBytes > LimitBytes && EvictOldest()) {
        }
    if (!FFree.Head) EvictOldest();
    TRegDataCacheItem& item = *FFree.Head;
    FFree.Unlink(item);
    item.Key = key;
    item.Bytes = static_cast<std::int64_t>(data->ByteSize());
    item.Data = std::move(data);
    FUsed.PushFront(item);
    Insert(item);
    FTotalBytes += item.Bytes;
    ++FCount;
}

void TRegDataCache2::RemoveKey(std::uint32_t key) {
    if (TRegDataCacheItem* item = Lookup(key)) Remove(*item);
}

bool TRegDataCache2::EvictOldest() {
    if (!FUsed.Tail) return false;
    Remove(*FUsed.Tail);
    return true;
}

}  // namespace RegArchive
