#pragma once
// The widgets of the scheme page being edited: each item keeps its own
// copy of the widget record, clamped into the page, and the rectangles
// that hit tests, resizing and repainting need. The collection's order is
// the z-order and the stored order, bottom first.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "model/Regsection_programs.h"

class TRegInfo;

namespace rtl {
class TStream;
}

namespace Configurator {

class TMSPageDocument;
class TMSWidgetCollection;

// Page pixels; right and bottom exclusive.
struct TMSRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;

    int Width() const noexcept { return Right - Left; }
    int Height() const noexcept { return Bottom - Top; }
    bool Contains(int x, int y) const noexcept { return x >= Left && x < Right && y >= Top && y < Bottom; }
    bool operator==(const TMSRect&) const = default;
};

// Resize zones in the order the rectangles are kept.
enum TMSHandle : int { hTopLeft, hTopRight, hBottomLeft, hBottomRight, hTop, hBottom, hLeft, hRight };

// Reads and writes the widget record's geometry words.
int WidgetLeft(const TRegMSWidgetItem& w) noexcept;
int WidgetTop(const TRegMSWidgetItem& w) noexcept;
int WidgetWidth(const TRegMSWidgetItem& w) noexcept;
int WidgetHeight(const TRegMSWidgetItem& w) noexcept;
void SetWidgetGeometry(TRegMSWidgetItem& w, int left, int top, int width, int height) noexcept;

// The start of an extent of `size` kept inside 0 .. limit − size.
int ClampIntoPage(int start, int size, int limit) noexcept;
// A start moved by delta: 0 if it goes negative, else at most limit − size.
int StepIntoPage(int start, int delta, int size, int limit) noexcept;

class TMSWidgetItem {
public:
    explicit TMSWidgetItem(TMSWidgetCollection* collection = nullptr) : FCollection(collection) {}

    TRegMSWidgetItem Widget;
    TMSRect BoundsRect, FrameRect, InnerRect;
    std::array<TMSRect, 8> HandleRects{};

    // The record and the rectangles as they are, without clamping anew.
    void Assign(const TMSWidgetItem& source);
    void SetWidget(const TRegMSWidgetItem& widget);
    // Callers invalidate the old frame themselves.
    void SetBounds(int left, int top, int right, int bottom);
    void UpdateRects();
    void SaveToStream(rtl::TStream& stream) const;
    // The model's refusals leave the item as it was.
    void LoadFromStream(rtl::TStream& stream);
    bool IsLinkValid() const;

    int Type() const noexcept { return Widget.Type; }
    int Left() const noexcept { return BoundsRect.Left; }
    int Top() const noexcept { return BoundsRect.Top; }
    int Width() const noexcept { return BoundsRect.Width(); }
    int Height() const noexcept { return BoundsRect.Height(); }
    int Index() const;
    bool Selected() const;
    void SetSelected(bool selected);
    TMSWidgetCollection* Collection() const noexcept { return FCollection; }

private:
    void Changed();
    TMSWidgetCollection* FCollection;
};

class TMSWidgetCollection {
public:
    explicit TMSWidgetCollection(TMSPageDocument* view = nullptr) : FView(view) {}
    TMSWidgetCollection(const TMSWidgetCollection&) = delete;
    TMSWidgetCollection& operator=(const TMSWidgetCollection&) = delete;

    int Count() const noexcept { return static_cast<int>(FItems.size()); }
    TMSWidgetItem& Items(int index) const { return *FItems.at(static_cast<std::size_t>(index)); }
    TMSWidgetItem& Add() { return Insert(Count()); }
    TMSWidgetItem& Insert(int index);
    TMSWidgetItem& AddWidget(const TRegMSWidgetItem& widget);
    // The view drops a deleted item from its selection.
    void Delete(int index);
    void Clear();
    // Gives the item at `from` the collection index `to`.
    void Move(int from, int to);
    int IndexOf(const TMSWidgetItem* item) const noexcept;
    TMSPageDocument* GetView() const noexcept { return FView; }
    // An item's area changed, or the whole collection without one.
    void Update(const TMSWidgetItem* item);

private:
    TMSPageDocument* FView;
    std::vector<std::unique_ptr<TMSWidgetItem>> FItems;
};

// The four edits of a widget property dialog's geometry.
enum TGeometryField : int { gfLeft, gfTop, gfWidth, gfHeight };

class TGeometryEdits {
public:
    virtual ~TGeometryEdits() = default;
    virtual std::string Text(TGeometryField field) const = 0;
    virtual void SetText(TGeometryField field, const std::string& text) = 0;
    virtual void Focus(TGeometryField field) = 0;
};

// The caption of a geometry edit, as the refusal of a malformed number
// names it.
std::string GeometryFieldCaption(TGeometryField field);

// The OK check of the widget property dialogs; the boxes go through the
// prompt. True with the position clamped into the screen in `rect`.
bool CheckWidgetGeometry(const TRegInfo& info, TGeometryEdits& edits, TMSRect& rect);

}  // namespace Configurator
