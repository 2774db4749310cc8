#pragma once
// Stand-ins for the window side of the section grids: a menu chooser that
// answers from a script and keeps what it was offered, and a cell focus
// that records where a check sent the user.

#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "configurator/core/Uicommon.h"
#include "platform/Grid.h"

namespace gridfakes {

class TScriptedChooser final : public TMenuChooser {
public:
    std::deque<std::optional<std::int32_t>> Answers;  // none when empty
    std::vector<TMenuItem> Offered;
    std::optional<std::int32_t> Choose(const TMenuItem& menu) override {
        Offered.push_back(menu);
        if (Answers.empty()) return std::nullopt;
        const std::optional<std::int32_t> a = Answers.front();
        Answers.pop_front();
        return a;
    }
};

class TRecordingFocus final : public TEditorFocus {
public:
    void FocusCell(int col, int row) override { Cells.push_back({col, row}); }
    std::u16string EditorText() override { return Text; }
    void SelectEditorText(int, int) override {}
    std::vector<rtl::TGridCell> Cells;
    std::u16string Text;
};

// The first item of a level with that caption, or null.
inline const TMenuItem* FindItem(const TMenuItem& level, const std::string& caption) {
    for (const TMenuItem& item : level.Items)
        if (item.Caption == caption) return &item;
    return nullptr;
}

inline rtl::TGridCellLook Look(rtl::TGridSource& source, int col, int row, bool focused = false) {
    rtl::TGridCellLook look;
    source.DescribeCell(col, row, focused, look);
    return look;
}

inline rtl::TGridEditor Numeric(double number) {
    rtl::TGridEditor e;
    e.Kind = rtl::TGridEditorKind::Numeric;
    e.Number = number;
    return e;
}

inline rtl::TGridEditor Text(const std::string& text) {
    rtl::TGridEditor e;
    e.Kind = rtl::TGridEditorKind::Text;
    e.Text = text;
    return e;
}

inline rtl::TGridEditor Combo(int index) {
    rtl::TGridEditor e;
    e.Kind = rtl::TGridEditorKind::Combo;
    e.ItemIndex = index;
    return e;
}

}  // namespace gridfakes
