#include "viewer/Coloredit.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

namespace Viewer {

using TrendView::clNone;
using TrendView::TColor;

namespace {

constexpr int ColorRole = Qt::UserRole;

struct TNamedColor {
    const char* Name;
    TColor Color;
};

constexpr TNamedColor StandardColors[] = {
    {"Черный", 0x000000},       {"Темно-красный", 0x000080}, {"Зеленый", 0x008000},    {"Оливковый", 0x008080},
    {"Темно-синий", 0x800000},  {"Фиолетовый", 0x800080},    {"Сине-зеленый", 0x808000}, {"Серый", 0x808080},
    {"Серебристый", 0xC0C0C0},  {"Красный", 0x0000FF},       {"Салатовый", 0x00FF00},  {"Желтый", 0x00FFFF},
    {"Синий", 0xFF0000},        {"Розовый", 0xFF00FF},       {"Голубой", 0xFFFF00},    {"Белый", 0xFFFFFF},
};

QIcon Swatch(TColor color) {
    QPixmap pixmap(16, 12);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(Qt::black);
    if (color == clNone) {
        p.drawRect(0, 0, 15, 11);
        p.drawLine(0, 11, 15, 0);
    } else {
        p.setBrush(ToQColor(color));
        p.drawRect(0, 0, 15, 11);
    }
    return QIcon(pixmap);
}

}  // namespace

QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
TColor FromQColor(const QColor& c) { return c.red() | c.green() << 8 | c.blue() << 16; }

TColorEdit::TColorEdit(QWidget* parent, bool allowNone) : QComboBox(parent) {
    addItem(Swatch(FDefault), QStringLiteral("по умолчанию"), QVariant::fromValue<int>(FDefault));
    if (allowNone) addItem(Swatch(clNone), QStringLiteral("нет"), QVariant::fromValue<int>(clNone));
    for (const auto& c : StandardColors) addItem(Swatch(c.Color), QString::fromUtf8(c.Name), QVariant::fromValue<int>(c.Color));
    const std::pair<const char*, QPalette::ColorRole> system[] = {{"Окно", QPalette::Base},
                                                                  {"Текст окна", QPalette::Text},
                                                                  {"Поверхность кнопки", QPalette::Button},
                                                                  {"Тень", QPalette::Dark}};
    for (const auto& [name, role] : system) {
        const TColor c = FromQColor(palette().color(role));
        addItem(Swatch(c), QString::fromUtf8(name), QVariant::fromValue<int>(c));
    }
    addItem(QStringLiteral("Ещё..."));
    PickColor = [this](TColor& color) {
        const QColor chosen = QColorDialog::getColor(ToQColor(color), this);
        if (!chosen.isValid()) return false;
        color = FromQColor(chosen);
        return true;
    };
    connect(this, &QComboBox::activated, this, &TColorEdit::ItemChosen);
}

void TColorEdit::SetDefaultColor(TColor color) {
    FDefault = color;
    setItemData(0, QVariant::fromValue<int>(color), ColorRole);
    setItemIcon(0, Swatch(color));
}

TColor TColorEdit::ColorAt(int index) const {
    if (index <= 0 || index >= MoreIndex()) return FDefault;
    return static_cast<TColor>(itemData(index, ColorRole).toInt());
}

TColor TColorEdit::SelectedColor() const { return ColorAt(currentIndex()); }

void TColorEdit::SetSelectedColor(TColor color) {
    if (color == FDefault) {
        setCurrentIndex(FLastIndex = 0);
        return;
    }
    for (int i = 1; i < MoreIndex(); ++i)
        if (itemData(i, ColorRole).toInt() == color) {
            setCurrentIndex(FLastIndex = i);
            return;
        }
    insertItem(MoreIndex(), Swatch(color), QStringLiteral("Другой"), QVariant::fromValue<int>(color));
    setCurrentIndex(FLastIndex = MoreIndex() - 1);
}

void TColorEdit::ItemChosen(int index) {
    if (index != MoreIndex()) {
        FLastIndex = index;
        return;
    }
    TColor color = ColorAt(FLastIndex);
    if (PickColor && PickColor(color))
        SetSelectedColor(color);
    else
        setCurrentIndex(FLastIndex);
}

}  // namespace Viewer
