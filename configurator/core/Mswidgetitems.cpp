/*
 * Keeps a widget's geometry inside its binary record and derives from it the rectangles used for
 * hit testing and repainting. SetWidget, SetBounds and LoadFromStream change the record, then call
 * UpdateRects and Changed, which reaches the page through the collection. The collection owns the
 * items and tells the page before one is destroyed. An item without a collection or page still
 * works, but no page limits apply to it. The last function checks typed geometry against the
 * screen size before handing out a rectangle.
 */
#include "configurator/core/Mswidgetitems.h"

#include <algorithm>

#include "base/Prompt.h"
#include "configurator/core/Mspagedocument.h"
#include "configurator/core/Mstexts.h"
#include "model/Regconfig.h"
#include "model/Regrecordbytes.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"

namespace Configurator {

// The payload begins with four 16-bit fields: left, top, width and height at offsets 0, 2, 4 and
// 6.
int WidgetLeft(const TRegMSWidgetItem& w) noexcept { return LoadU16(w.Payload.data()); }
int WidgetTop(const TRegMSWidgetItem& w) noexcept { return LoadU16(w.Payload.data() + 2); }
int WidgetWidth(const TRegMSWidgetItem& w) noexcept { return LoadU16(w.Payload.data() + 4); }
int WidgetHeight(const TRegMSWidgetItem& w) noexcept { return LoadU16(w.Payload.data() + 6); }

void SetWidgetGeometry(TRegMSWidgetItem& w, int left, int top, int width, int height) noexcept {
    std::uint8_t* p = w.Payload.data();
    StoreU16(p, static_cast<std::uint32_t>(left));
    StoreU16(p + 2, static_cast<std::uint32_t>(top));
    StoreU16(p + 4, static_cast<std::uint32_t>(width));
    StoreU16(p + 6, static_cast<std::uint32_t>(height));
}

// Start 300 with size 50 and limit 320 gives 270. A size above the limit makes the difference
// negative, which gives 0.
int ClampIntoPage(int start, int size, int limit) noexcept {
    const int m = std::min(start, limit - size);
    return m < 1 ? 0 : m;
}

// Expects a size no larger than the limit, which UpdateRects ensures for widgets on a page. Start
// 5 moved by -8 gives 0; start 250 moved by 40 with size 50 and limit 320 gives 270.
int StepIntoPage(int start, int delta, int size, int limit) noexcept {
    const int moved = start + delta;
    return moved < 0 ? 0 : std::min(moved, limit - size);
}

// ---- TMSWidgetItem ----

void TMSWidgetItem::Assign(const TMSWidgetItem& source) {
    // The rectangles are copied as they are, with no fitting to this item's own page and no
    // repaint.
    Widget.CopyLink(source.Widget);
    BoundsRect = source.BoundsRect;
    FrameRect = source.FrameRect;
    InnerRect = source.InnerRect;
    HandleRects = source.HandleRects;
}

void TMSWidgetItem::SetWidget(const TRegMSWidgetItem& widget) {
    // The old place must be marked before the record changes, as UpdateRects overwrites the
    // rectangles.
    if (TMSPageDocument* view = FCollection ? FCollection->GetView() : nullptr) view->InvalidateWidget(*this);
    Widget.CopyLink(widget);
    UpdateRects();
    Changed();
}

// Takes edges but stores a size. It repaints only the new place, so callers that move a widget
// invalidate the old one first.
void TMSWidgetItem::SetBounds(int left, int top, int right, int bottom) {
    SetWidgetGeometry(Widget, left, top, right - left, bottom - top);
    UpdateRects();
    Changed();
}

void TMSWidgetItem::UpdateRects() {
    int left = WidgetLeft(Widget), top = WidgetTop(Widget);
    int width = WidgetWidth(Widget), height = WidgetHeight(Widget);
    // Sizes are limited before positions because the position limit depends on the size: left 300
    // and width 400 on a page of 320 become 0 and 320. The result is written back, so the record
    // and the rectangles agree.
    if (const TMSPageDocument* view = FCollection ? FCollection->GetView() : nullptr) {
        const int w = view->PageWidth(), h = view->PageHeight();
        width = std::min(width, w);
        height = std::min(height, h);
        left = ClampIntoPage(left, width, w);
        top = ClampIntoPage(top, height, h);
        SetWidgetGeometry(Widget, left, top, width, height);
    }
    const int L = left, T = top, R = left + width, B = top + height;
    BoundsRect = {L, T, R, B};
    // The border zones reach 4 pixels to either side of each edge. Corners are squares of 8, and
    // the side zones fill the gap between them: for edges at 100 and 140, hTop runs from 104 to
    // 136.
    FrameRect = {L - 4, T - 4, R + 4, B + 4};
    InnerRect = {L + 4, T + 4, R - 4, B - 4};
    HandleRects[hTopLeft] = {L - 4, T - 4, L + 4, T + 4};
    HandleRects[hTopRight] = {R - 4, T - 4, R + 4, T + 4};
    HandleRects[hBottomLeft] = {L - 4, B - 4, L + 4, B + 4};
    HandleRects[hBottomRight] = {R - 4, B - 4, R + 4, B + 4};
    HandleRects[hTop] = {L + 4, T - 4, R - 4, T + 4};
    HandleRects[hBottom] = {L + 4, B - 4, R - 4, B + 4};
    HandleRects[hLeft] = {L - 4, T + 4, L + 4, B - 4};
    HandleRects[hRight] = {R - 4, T + 4, R + 4, B - 4};
}

void TMSWidgetItem::SaveToStream(rtl::TStream& stream) const { Widget.WriteLink(stream); }

void TMSWidgetItem::LoadFromStream(rtl::TStream& stream) {
    // Reads into a temporary, so a record that throws while being read leaves the widget
    // unchanged.
    TRegMSWidgetItem read;
    read.ReadLink(stream);
    Widget.CopyLink(read);
    UpdateRects();
    Changed();
}

bool TMSWidgetItem::IsLinkValid() const {
    const TMSPageDocument* view = FCollection ? FCollection->GetView() : nullptr;
    // Validity is judged against a device configuration, so without one the link counts as not
    // valid.
    if (!view || !view->Config()) return false;
    return Widget.IsLinkValid(*view->Config());
}

int TMSWidgetItem::Index() const { return FCollection ? FCollection->IndexOf(this) : -1; }

bool TMSWidgetItem::Selected() const {
    const TMSPageDocument* view = FCollection ? FCollection->GetView() : nullptr;
    // The selection is kept by the page, not by the item, so it is looked up by index.
    return view && view->IsWidgetSelected(Index());
}

void TMSWidgetItem::SetSelected(bool selected) {
    TMSPageDocument* view = FCollection ? FCollection->GetView() : nullptr;
    if (!view) return;
    if (selected)
        view->SelectWidget(Index());
    else
        view->UnselectWidget(Index());
}

void TMSWidgetItem::Changed() {
    if (FCollection) FCollection->Update(this);
}

// ---- TMSWidgetCollection ----

TMSWidgetItem& TMSWidgetCollection::Insert(int index) {
    index = std::clamp(index, 0, Count());
    // Items are held by pointer, so their addresses stay the same when the vector shifts; the
    // page's selection keeps raw pointers to them.
    auto it = FItems.insert(FItems.begin() + index, std::make_unique<TMSWidgetItem>(this));
    return **it;
}

TMSWidgetItem& TMSWidgetCollection::AddWidget(const TRegMSWidgetItem& widget) {
    TMSWidgetItem& item = Add();
    item.SetWidget(widget);
    return item;
}

void TMSWidgetCollection::Delete(int index) {
    TMSWidgetItem& item = Items(index);
    // The page has to hear of this while the item still exists, before erase destroys it.
    if (FView) FView->WidgetLeaving(item);
    FItems.erase(FItems.begin() + index);
}

void TMSWidgetCollection::Clear() {
    while (!FItems.empty()) Delete(Count() - 1);
    Update(nullptr);
}

// The target is the index after removal: in A B C D, moving 0 to 2 gives B C A D, and moving 2 to
// 0 restores it. Undoing index moves relies on this. A bad source index is ignored, while the
// target is clamped.
void TMSWidgetCollection::Move(int from, int to) {
    if (from == to || from < 0 || from >= Count()) return;
    to = std::clamp(to, 0, Count() - 1);
    auto item = std::move(FItems[static_cast<std::size_t>(from)]);
    FItems.erase(FItems.begin() + from);
    FItems.insert(FItems.begin() + to, std::move(item));
    Update(nullptr);
}

int TMSWidgetCollection::IndexOf(const TMSWidgetItem* item) const noexcept {
    for (std::size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == item) return static_cast<int>(i);
    return -1;
}

// A null item stands for a change to the whole collection and repaints everything.
void TMSWidgetCollection::Update(const TMSWidgetItem* item) {
    if (!FView) return;
    if (item)
        FView->InvalidateWidget(*item);
    else
        FView->InvalidateAll();
}

// ---- Geometry check ----

std::string GeometryFieldCaption(TGeometryField field) {
    // Indexed by the field value, so the order must match TGeometryField.
    static const char* const captions[4] = {"Слева", "Сверху", "Ширина", "Высота"};
    return captions[field];
}

// Returns true only when all four fields are accepted, and writes rect only then. Otherwise it
// stops at the first problem with the focus on that field.
bool CheckWidgetGeometry(const TRegInfo& info, TGeometryEdits& edits, TMSRect& rect) {
    std::uint32_t screenWidth = 0, screenHeight = 0;
    info.GetSchemeBackground(screenWidth, screenHeight);
    const int W = static_cast<int>(screenWidth), H = static_cast<int>(screenHeight);
    int values[4];
    for (int f = gfLeft; f <= gfHeight; ++f) {
        const auto field = static_cast<TGeometryField>(f);
        const std::string text = edits.Text(field);
        if (!rtl::TryStrToInt(text, values[f])) {
            Prompt().ReportError(rtl::Format(NotAnIntegerText, GeometryFieldCaption(field), text), false);
            edits.Focus(field);
            return false;
        }
    }
    const int width = values[gfWidth], height = values[gfHeight];
    struct Check {
        bool Broken;
        int Message, Limit;
        TGeometryField Field;
    };
    const Check checks[4] = {{width < 10, 150, 10, gfWidth},
                             {width > W, 151, W, gfWidth},
                             {height < 10, 152, 10, gfHeight},
                             {height > H, 153, H, gfHeight}};
    // Even when the user accepts the limit, the result is false: a width of 400 on a screen of 320
    // is rewritten as 320, and the check has to be run again.
    for (const Check& c : checks) {
        if (!c.Broken) continue;
        if (Prompt().WarnYesNo(rtl::Format(rtl::LoadStr(c.Message), c.Limit), false))
            edits.SetText(c.Field, std::to_string(c.Limit));
        edits.Focus(c.Field);
        return false;
    }
    // A position that does not fit is moved without a message: left 300 with width 50 on a screen
    // of 320 becomes 270.
    const int left = ClampIntoPage(values[gfLeft], width, W);
    const int top = ClampIntoPage(values[gfTop], height, H);
    rect = {left, top, left + width, top + height};
    return true;
}

}  // namespace Configurator
