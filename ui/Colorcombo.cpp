#include "ui/Colorcombo.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

#include <array>

namespace {

struct TNamedColor {
    TColorCombo::TColor Color;
    const char* Name;
};

// The sixteen basic colours, in the order of the usual palette.
constexpr std::array<TNamedColor, 16> BasicColors{{
    {0x000000, "Чёрный"},     {0x000080, "Бордовый"},   {0x008000, "Зелёный"},  {0x008080, "Оливковый"},
    {0x800000, "Тёмно-синий"}, {0x800080, "Фиолетовый"}, {0x808000, "Морской"},  {0x808080, "Серый"},
    {0xC0C0C0, "Серебристый"}, {0x0000FF, "Красный"},    {0x00FF00, "Лайм"},     {0x00FFFF, "Жёлтый"},
    {0xFF0000, "Синий"},      {0xFF00FF, "Фуксия"},     {0xFFFF00, "Голубой"},  {0xFFFFFF, "Белый"},
}};

constexpr TColorCombo::TColor SystemColorFlag = static_cast<TColorCombo::TColor>(0x80000000u);

// No colour: a crossed frame.
QIcon Swatch(const QColor& Color) {
    QPixmap pixmap(16, 12);
    pixmap.fill(Color.isValid() ? Color : QColor(Qt::white));
    QPainter p(&pixmap);
    p.setPen(Qt::black);
    p.drawRect(0, 0, pixmap.width() - 1, pixmap.height() - 1);
    if (!Color.isValid()) p.drawLine(0, pixmap.height() - 1, pixmap.width() - 1, 0);
    return QIcon(pixmap);
}

}  // namespace

TColorCombo::TColorCombo(QWidget* Parent) : QComboBox(Parent) {
    setObjectName("ColorCombo");
    setIconSize(QSize(16, 12));
    for (const TNamedColor& c : BasicColors) AddColor(c.Color, QString::fromUtf8(c.Name));
    insertSeparator(count());
    FOtherIndex = count();
    addItem(QStringLiteral("Другой…"));
    setCurrentIndex(-1);
    AskCustomColor = [this](TColor Current) -> std::optional<TColor> {
        const QColor chosen = QColorDialog::getColor(Current == ColorNone ? QColor(Qt::white) : ToQColor(Current),
                                                     this, QStringLiteral("Цвет"));
        if (!chosen.isValid()) return std::nullopt;
        return FromQColor(chosen);
    };
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int Index) { Activated(Index); });
}

QColor TColorCombo::ToQColor(TColor Color) {
    if (Color == ColorNone) return {};
    if (Color & SystemColorFlag) return QColor(Qt::lightGray);  // no system palette to read here
    const auto v = static_cast<std::uint32_t>(Color);
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF));
}

TColorCombo::TColor TColorCombo::FromQColor(const QColor& Color) {
    if (!Color.isValid()) return ColorNone;
    return static_cast<TColor>(static_cast<std::uint32_t>(Color.red()) | static_cast<std::uint32_t>(Color.green()) << 8 |
                               static_cast<std::uint32_t>(Color.blue()) << 16);
}

int TColorCombo::AddColor(TColor Color, const QString& Name) {
    const int index = FOtherIndex < 0 ? count() : FOtherIndex - 1;  // custom entries go before the separator
    insertItem(index, Swatch(ToQColor(Color)), Name, QVariant::fromValue(static_cast<qint64>(Color)));
    if (FOtherIndex >= 0) FOtherIndex = count() - 1;
    return index;
}

void TColorCombo::SetTopEntry(const QString& Name, TColor Color) {
    const QVariant data = QVariant::fromValue(static_cast<qint64>(Color));
    int index = findText(Name);
    if (index < 0 || index >= FTopCount) {
        index = FTopCount++;
        insertItem(index, Name);
        ++FOtherIndex;
        if (FCustomIndex >= 0) ++FCustomIndex;
    }
    setItemIcon(index, Swatch(ToQColor(Color)));
    setItemData(index, data);
    ShowColor();
}

int TColorCombo::IndexOf(TColor Color) const {
    for (int i = 0; i < count(); ++i) {
        const QVariant v = itemData(i);
        if (v.isValid() && static_cast<TColor>(v.toLongLong()) == Color) return i;
    }
    return -1;
}

void TColorCombo::SetSelectedColor(TColor Color) {
    FColor = Color;
    ShowColor();
}

void TColorCombo::ShowColor() {
    int index = IndexOf(FColor);
    if (FColor == ColorNone) {
        setCurrentIndex(index);
        return;
    }
    if (index < 0) {
        if (FCustomIndex >= 0) {
            setItemIcon(FCustomIndex, Swatch(ToQColor(FColor)));
            setItemData(FCustomIndex, QVariant::fromValue(static_cast<qint64>(FColor)));
            setItemText(FCustomIndex, QStringLiteral("Другой цвет"));
            index = FCustomIndex;
        } else {
            index = FCustomIndex = AddColor(FColor, QStringLiteral("Другой цвет"));
        }
    }
    setCurrentIndex(index);
}

void TColorCombo::Activated(int Index) {
    if (Index == FOtherIndex) {
        const std::optional<TColor> chosen = AskCustomColor ? AskCustomColor(FColor) : std::nullopt;
        if (chosen) FColor = *chosen;
        ShowColor();
        if (chosen) Q_EMIT ColorPicked(FColor);
        return;
    }
    const QVariant v = itemData(Index);
    if (!v.isValid()) {
        ShowColor();
        return;
    }
    FColor = static_cast<TColor>(v.toLongLong());
    Q_EMIT ColorPicked(FColor);
}
