/*
 * Loads a combo box from a list without setting off its change handlers, reads the selection back
 * as an optional index, and paints a colour square with a caller's painter. Both fill overloads
 * end in the same code, and filling and reading alike treat Qt's index -1 as no selection.
 */
#include "configurator/editors/Displayframewidgets.h"

#include <QComboBox>
#include <QPainter>
#include <QSignalBlocker>

namespace Configurator {

void FillDisplayList(QComboBox& combo, const std::vector<std::string>& items, std::optional<int> index) {
    const QSignalBlocker quiet(combo);
    combo.setEditable(false);
    combo.clear();
    for (const std::string& item : items) combo.addItem(QString::fromStdString(item));
    // Qt selects the first item added to an empty combo, so the index is set even when it is -1.
    // An index of 5 in a list of 3 leaves nothing selected.
    combo.setCurrentIndex(index && *index >= 0 && *index < combo.count() ? *index : -1);
}

void FillDisplayList(QComboBox& combo, const char* const* texts, int count, std::optional<int> index) {
    FillDisplayList(combo, std::vector<std::string>(texts, texts + count), index);
}

std::optional<int> DisplayListChoice(const QComboBox& combo) {
    if (combo.currentIndex() < 0) return std::nullopt;
    return combo.currentIndex();
}

void PaintColourSwatch(QPainter& painter, const QRect& rect, const TSlotSwatch& swatch, bool selected) {
    const QRect frame = rect.adjusted(4, 4, -4, -4);
    // The frame takes a pixel on each side, so a 10 by 10 cell, shrunk to 2 by 2, stays unpainted.
    if (frame.width() < 3 || frame.height() < 3) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QColor edge = selected ? Qt::white : Qt::black;
    const QRect inner = frame.adjusted(1, 1, -1, -1);
    if (!swatch.Known) {
        // An index beyond the device's colours: the frame around nothing.
        painter.setPen(edge);
        painter.setBrush(Qt::NoBrush);
        // A one pixel pen draws one pixel beyond the rectangle's width and height, hence the -1.
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
    } else {
        painter.fillRect(frame, edge);
        const std::uint32_t c = swatch.Colour;
        // The lowest byte is red: 0x0000FF gives (255, 0, 0).
        painter.fillRect(inner, QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)));
        if (swatch.NoColour) {
            painter.setPen(QPen(Qt::red, 1));
            painter.drawLine(inner.topLeft(), inner.bottomRight());
            painter.drawLine(inner.topRight(), inner.bottomLeft());
        }
    }
    painter.restore();
}

}  // namespace Configurator
