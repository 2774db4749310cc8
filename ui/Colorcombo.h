#pragma once
// The window programs' one colour picker: a drop-down list of the basic
// colours with a swatch each, an entry that asks for any other colour, and
// an empty face for "no colour". Colours are 0x00BBGGRR values; a value
// with the top byte 0x80 is a system colour (0x80 | element index), and
// ColorNone (0x1FFFFFFF) stands for no colour.

#include <QComboBox>

#include <cstdint>
#include <functional>
#include <optional>

class TColorCombo : public QComboBox {
    Q_OBJECT
public:
    using TColor = std::int32_t;
    static constexpr TColor ColorNone = 0x1FFFFFFF;

    explicit TColorCombo(QWidget* Parent = nullptr);

    // An entry above the basic colours, such as a form's default colour or
    // "нет" (ColorNone); a later call with the same name gives it the new
    // colour. A colour that is both a top entry and a basic one shows as
    // the top entry.
    void SetTopEntry(const QString& Name, TColor Color);

    // A colour outside the list joins it as a custom entry; ColorNone
    // selects a top entry holding it, or clears the selection.
    void SetSelectedColor(TColor Color);
    TColor SelectedColor() const noexcept { return FColor; }

    // Asks for another colour starting from the current one; nothing when
    // the user cancels. The colour dialog by default; tests put theirs here.
    std::function<std::optional<TColor>(TColor Current)> AskCustomColor;

    static QColor ToQColor(TColor Color);
    static TColor FromQColor(const QColor& Color);

Q_SIGNALS:
    // The user picked a colour (not sent by SetSelectedColor).
    void ColorPicked(TColor Color);

private:
    void Activated(int Index);
    int IndexOf(TColor Color) const;
    int AddColor(TColor Color, const QString& Name);
    void ShowColor();

    TColor FColor = ColorNone;
    int FCustomIndex = -1;  // the custom entry, -1 while none
    int FOtherIndex = -1;   // "Другой…"
    int FTopCount = 0;      // entries above the basic colours
};
