#pragma once
// A colour choice as a drop-down list: the default colour, optionally
// "нет" (no colour), the standard and system colours, and "Ещё..." for
// any colour. Colours are the chart's 0x00BBGGRR values.

#include <QComboBox>
#include <functional>

#include "viewer/core/Trendcanvas.h"

class QColor;

namespace Viewer {

QColor ToQColor(TrendView::TColor color);
TrendView::TColor FromQColor(const QColor& color);

class TColorEdit : public QComboBox {
    Q_OBJECT
public:
    // With `allowNone` the list offers "нет", clNone.
    explicit TColorEdit(QWidget* parent = nullptr, bool allowNone = false);

    TrendView::TColor DefaultColor() const { return FDefault; }
    void SetDefaultColor(TrendView::TColor color);
    TrendView::TColor SelectedColor() const;
    // A colour the list lacks becomes its own item before "Ещё...".
    void SetSelectedColor(TrendView::TColor color);
    // Asks for the colour of "Ещё..."; the colour dialog by default, tests
    // answer it.
    std::function<bool(TrendView::TColor& color)> PickColor;

private:
    void ItemChosen(int index);
    TrendView::TColor ColorAt(int index) const;
    int MoreIndex() const { return count() - 1; }
    TrendView::TColor FDefault = 0;
    int FLastIndex = 0;
};

}  // namespace Viewer
