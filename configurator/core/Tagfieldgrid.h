#pragma once
// The tag field page's grid: one row per tag field the device defines, its
// type, name and parameter text; and the parameter texts of list and number
// fields as the two parameter dialogs edit them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Grid.h"

class TRegConfig;

namespace Configurator {

inline constexpr int TagGridCols = 4;
inline constexpr int TagNameLength = 23;
inline constexpr int TagParamsLength = 219;

// Default, minimum and maximum of a number field.
using TTagNumbers = std::array<std::int32_t, 3>;

// The values of a list field, one per line; ";;" gives an empty line.
std::vector<std::string> TagListLines(const std::string& params);
std::string TagListParams(const std::vector<std::string>& lines);
// The three numbers of a number field; an entry that is no number, and a
// missing one, reads 0.
TTagNumbers TagNumbers(const std::string& params);
std::string TagNumberParams(const TTagNumbers& numbers);

// The checks of the two dialogs' OK. A refusal names what is wrong; the
// dialog stays open with the focus on `field` (0 to 2 for the numbers).
struct TTagDialogRefusal {
    std::string Message;
    int Field = 0;
};
std::optional<TTagDialogRefusal> CheckTagListLines(const std::vector<std::string>& lines);
std::optional<TTagDialogRefusal> CheckTagNumberTexts(const std::array<std::string, 3>& texts,
                                                     TTagNumbers& numbers);

// What the page asks the user for a parameter button; none when cancelled.
class TTagParamsAsker {
public:
    virtual ~TTagParamsAsker() = default;
    virtual std::optional<std::vector<std::string>> EditList(const std::vector<std::string>& lines) = 0;
    virtual std::optional<TTagNumbers> EditNumbers(const TTagNumbers& numbers) = 0;
};

class TConfigTagsGrid : public rtl::TGridSource {
public:
    explicit TConfigTagsGrid(TTagParamsAsker& asker) : FAsker(asker) {}
    // Null: no rows. The layout is the grid's own until a device has fields.
    void SetConfig(TRegConfig* config) noexcept { FConfig = config; }
    // False, the layout untouched, when the device has no tag fields.
    bool Layout(rtl::TGridLayout& layout) const;
    unsigned FieldCount() const;

    void DescribeCell(int Col, int Row, bool Focused, rtl::TGridCellLook& Look) override;
    bool CreateEditor(int Col, int Row, rtl::TGridEditor& Editor) override;
    // A text the code page cannot hold is refused with a message.
    void StoreEditor(int Col, int Row, const rtl::TGridEditor& Editor) override;
    void EditorButtonClick(int Col, int Row, rtl::TGridEditor& Editor) override;
    void ExchangeRows(int Row1, int Row2) override;

private:
    std::string Name(unsigned field) const;
    std::string Params(unsigned field) const;
    void SetParams(unsigned field, const std::string& text);
    bool FieldOfRow(int Row, unsigned& field) const;

    TTagParamsAsker& FAsker;
    TRegConfig* FConfig = nullptr;
};

}  // namespace Configurator
