#pragma once
// The overview of every set-point action and event log setting of a
// configuration: the rows in the order the configuration walks its events
// (a log row before the action rows of its event), and the text and look of
// each cell of the read-only grid over them.

#include <cstdint>
#include <vector>

#include "model/Regjobs.h"
#include "platform/Grid.h"

class TRegConfig;

namespace Configurator {

struct TEventRow {
    enum TKind : std::uint32_t { Action = 0, Log = 1 };
    std::uint32_t Kind = Action;
    TRegJob Job = 0;           // action rows
    std::uint32_t LogMode = 0; // log rows, 0 to 2
    std::uint32_t SourceKind = 0;  // TRegEventJobKind
    std::uint32_t SourceIndex = 0;
    std::uint32_t Event = 0;
    std::uint32_t ActionIndex = 0;  // 0 for log rows
};

// Every used action and set log mode; log modes only on devices with event
// log options.
std::vector<TEventRow> CollectEventRows(TRegConfig& config);

inline constexpr int EventsGridCols = 8;
inline constexpr int EventsGridFixedRows = 2;

class TEventsGrid : public rtl::TGridSource {
public:
    // Binds and collects the rows; null empties the list.
    void SetConfig(TRegConfig* config);
    // Collects the rows again from the bound configuration.
    void Refresh();
    const std::vector<TEventRow>& Rows() const noexcept { return FRows; }
    // Rows + 2 rows, 8 columns, 1 fixed column, 2 fixed rows, the header spans.
    void Layout(rtl::TGridLayout& layout) const;

    void DescribeCell(int Col, int Row, bool Focused, rtl::TGridCellLook& Look) override;

private:
    TRegConfig* FConfig = nullptr;
    std::vector<TEventRow> FRows;
};

}  // namespace Configurator
