// The tag field page: cells, editors and store rules, and the parameter
// texts of list and number fields.

#include "configurator/core/Tagfieldgrid.h"

#include <algorithm>
#include <iterator>

#include "base/Regexceptions.h"
#include "base/cp1251.h"
#include "model/Regconfig.h"
#include "model/Regtagitems.h"
#include "platform/Numbers.h"

namespace Configurator {

namespace {

const char* const TagHeaders[TagGridCols] = {"№", "тип", "название", "параметры"};
// Indexed by the type byte stored in the field, so the order must agree with the TagType constants
// below.
const char* const TagTypeTexts[] = {"нет", "текст", "список", "число"};
constexpr int TagTypeCount = static_cast<int>(std::size(TagTypeTexts));

constexpr std::uint8_t TagTypeText = 1;
constexpr std::uint8_t TagTypeList = 2;
constexpr std::uint8_t TagTypeNumber = 3;

// The recorder keeps its texts in code page 1251; what it cannot hold is
// refused rather than stored as '?'.
void RequireCp1251(const std::string& text) {
    if (!utf8_fits_cp1251(text))
        throw EMervaneException("Текст содержит символы, которые регистратор не может сохранить: \"" + text + "\"");
}

}  // namespace

std::vector<std::string> TagListLines(const std::string& params) { return SplitTagItems(params); }

std::string TagListParams(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Separators go only between lines: "a", an empty line and "b" give "a;;b".
        if (i) text += ';';
        text += lines[i];
    }
    return text;
}

TTagNumbers TagNumbers(const std::string& params) {
    TTagNumbers numbers{};
    const std::vector<std::string> items = SplitTagItems(params);
    // Items past the third are ignored, and missing ones keep the 0 they were initialised with.
    // "7;x" reads as 7, 0, 0.
    for (std::size_t k = 0; k < numbers.size() && k < items.size(); ++k)
        if (!rtl::TryStrToInt(items[k], numbers[k])) numbers[k] = 0;
    return numbers;
}

std::string TagNumberParams(const TTagNumbers& n) {
    return std::to_string(n[0]) + ';' + std::to_string(n[1]) + ';' + std::to_string(n[2]);
}

std::optional<TTagDialogRefusal> CheckTagListLines(const std::vector<std::string>& lines) {
    // Only a list without lines counts as empty; a single blank line passes this test.
    if (lines.empty()) return TTagDialogRefusal{"Список значений пуст", 0};
    // The joined text is tested, exactly as it would be stored.
    if (!utf8_fits_cp1251(TagListParams(lines)))
        return TTagDialogRefusal{"Список содержит символы, которые регистратор не может сохранить", 0};
    return std::nullopt;
}

std::optional<TTagDialogRefusal> CheckTagNumberTexts(const std::array<std::string, 3>& texts, TTagNumbers& numbers) {
    // Numbers are written as they are read, so after a refusal the earlier entries have already
    // changed; use them only when nothing is returned. The index of the failing text doubles as
    // the field to focus.
    for (std::size_t k = 0; k < texts.size(); ++k)
        if (!rtl::TryStrToInt(texts[k], numbers[k]))
            return TTagDialogRefusal{"Указано некорректное числовое значение", static_cast<int>(k)};
    return std::nullopt;
}

unsigned TConfigTagsGrid::FieldCount() const {
    if (!FConfig) return 0;
    // The device's count is capped by the array's size. FieldOfRow relies on this both to keep an
    // index inside TagFields and, through the 0 for a missing configuration, to keep the other
    // methods from using a null FConfig.
    return static_cast<unsigned>(std::min<std::size_t>(FConfig->Info.TagCount, FConfig->TagFields.size()));
}

bool TConfigTagsGrid::Layout(rtl::TGridLayout& layout) const {
    const unsigned n = FieldCount();
    if (n == 0) return false;
    // One row more than the fields, for the headers.
    layout.SetSize(TagGridCols, static_cast<int>(n) + 1);
    return true;
}

bool TConfigTagsGrid::FieldOfRow(int Row, unsigned& field) const {
    // Row 0 holds the headers, so row 1 is field 0. Use the field only when the result is true, as
    // a row past the end writes it too.
    if (Row < 1) return false;
    field = static_cast<unsigned>(Row - 1);
    return field < FieldCount();
}

std::string TConfigTagsGrid::Name(unsigned field) const {
    // Name and Params check nothing themselves: the field must come from a successful FieldOfRow.
    std::string text;
    const auto& name = FConfig->TagFields[field].Name;
    FixedCharsToString(name.data(), TagNameLength, text);
    return text;
}

std::string TConfigTagsGrid::Params(unsigned field) const {
    std::string text;
    const auto& params = FConfig->TagFields[field].Params;
    FixedCharsToString(params.data(), TagParamsLength, text);
    return text;
}

void TConfigTagsGrid::SetParams(unsigned field, const std::string& text) {
    // Throws before anything is written, so a refused text leaves the old parameters in place.
    RequireCp1251(text);
    StringToFixedChars(text, FConfig->TagFields[field].Params.data(), TagParamsLength);
}

void TConfigTagsGrid::DescribeCell(int Col, int Row, bool, rtl::TGridCellLook& Look) {
    // Guards the index into TagHeaders and keeps the default case below to column 3 alone.
    if (Col < 0 || Col >= TagGridCols) return;
    if (Row == 0) {
        Look.Text = TagHeaders[Col];
        Look.HAlign = rtl::TGridHAlign::Center;
        return;
    }
    unsigned field = 0;
    if (!FieldOfRow(Row, field)) return;
    const std::uint8_t type = FConfig->TagFields[field].Type;
    switch (Col) {
        case 0:
            Look.Text = std::to_string(Row);
            Look.HAlign = rtl::TGridHAlign::Center;
            break;
        // A type byte without a name is shown as its number, so 7 appears as "7".
        case 1: Look.Text = type < TagTypeCount ? TagTypeTexts[type] : std::to_string(type); break;
        case 2: Look.Text = Name(field); break;
        default:
            Look.Text = Params(field);
            Look.ButtonLook = type == TagTypeList || type == TagTypeNumber;
            break;
    }
}

bool TConfigTagsGrid::CreateEditor(int Col, int Row, rtl::TGridEditor& Editor) {
    unsigned field = 0;
    if (!FieldOfRow(Row, field)) return false;
    const std::uint8_t type = FConfig->TagFields[field].Type;
    switch (Col) {
        case 1:
            Editor.Kind = rtl::TGridEditorKind::Combo;
            Editor.Items.assign(std::begin(TagTypeTexts), std::end(TagTypeTexts));
            // A type byte past the list, such as 9, preselects the last entry.
            Editor.ItemIndex = std::min<int>(type, TagTypeCount - 1);
            return true;
        case 2:
            Editor.Kind = rtl::TGridEditorKind::Text;
            Editor.Text = Name(field);
            Editor.MaxLength = TagNameLength;
            return true;
        case 3:
            // Text parameters are typed in the cell, while lists and numbers go through a dialog.
            // Other types have no parameters to edit, so no editor opens.
            if (type == TagTypeText) {
                Editor.Kind = rtl::TGridEditorKind::Text;
                Editor.MaxLength = TagParamsLength;
            } else if (type == TagTypeList || type == TagTypeNumber) {
                Editor.Kind = rtl::TGridEditorKind::Button;
            } else {
                return false;
            }
            Editor.Text = Params(field);
            return true;
        default: return false;
    }
}

void TConfigTagsGrid::StoreEditor(int Col, int Row, const rtl::TGridEditor& Editor) {
    unsigned field = 0;
    if (!FieldOfRow(Row, field)) return;
    TRegTagFieldConfig& f = FConfig->TagFields[field];
    switch (Col) {
        // No selection, index -1, is stored as type 0. Only the type changes here; the parameter
        // text stays as it was, even if it was written for another type.
        case 1: f.Type = static_cast<std::uint8_t>(std::clamp(Editor.ItemIndex, 0, TagTypeCount - 1)); break;
        case 2:
            // Checked before the copy, so that a refused name leaves the old one whole.
            RequireCp1251(Editor.Text);
            StringToFixedChars(Editor.Text, f.Name.data(), TagNameLength);
            break;
        case 3:
            // List and number fields are skipped because EditorButtonClick has already stored
            // their parameters.
            if (f.Type == TagTypeText) SetParams(field, Editor.Text);
            break;
        default: break;
    }
}

void TConfigTagsGrid::EditorButtonClick(int Col, int Row, rtl::TGridEditor& Editor) {
    unsigned field = 0;
    if (Col != 3 || !FieldOfRow(Row, field)) return;
    const std::uint8_t type = FConfig->TagFields[field].Type;
    if (type == TagTypeList) {
        // A cancelled dialog returns nothing, and the field keeps its text.
        if (const auto lines = FAsker.EditList(TagListLines(Params(field)))) SetParams(field, TagListParams(*lines));
    } else if (type == TagTypeNumber) {
        if (const auto numbers = FAsker.EditNumbers(TagNumbers(Params(field))))
            SetParams(field, TagNumberParams(*numbers));
    }
    // Read back from the field, so the editor shows what is really stored, after a cancel as well.
    Editor.Text = Params(field);
}

void TConfigTagsGrid::ExchangeRows(int Row1, int Row2) {
    unsigned a = 0, b = 0;
    // Both rows must hold fields; a move that involves the header row or a row past the end does
    // nothing.
    if (FieldOfRow(Row1, a) && FieldOfRow(Row2, b)) FConfig->SwapTagFields(a, b);
}

}  // namespace Configurator
