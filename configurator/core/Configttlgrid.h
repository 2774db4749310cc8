#pragma once
// The totaliser page's grid: one group of rows per totaliser, one row per
// event. The group's first row carries the totaliser's own settings, every
// row its event; the source cell opens the source menu (Ttlsourcemenu.h).

#include <functional>

#include "configurator/core/Ttlsourcemenu.h"
#include "platform/Grid.h"

namespace Configurator {

enum TTTLGridCol : int {
    ttcName = 0,
    ttcSource,
    ttcExpression,
    ttcWork,
    ttcFunction,
    ttcStep,
    ttcUnits,
    ttcTimeUnit,
    ttcReportStart,
    ttcLabel,
    ttcEvent,
    ttcType,
    ttcSetpoint,
    ttcLog,
    ttcAck,
    ttcAction1,
    ttcAction2,
    ttcColCount
};

inline constexpr int TTLFixedRows = 2;
inline constexpr float TTLStepLimit = 100000000.0f;
inline constexpr float TTLSetpointLimit = 100000000.0f;

// The source menu's dialogs and the expression editor.
class TTTLPageAsker : public TTTLSourceAsker {
public:
    // Text in code page 1251; false when cancelled.
    virtual bool EditExpression(const TRegConfig& config, const std::string& name, std::string& text) = 0;
};

class TConfigTTLGrid : public rtl::TGridSource {
public:
    TConfigTTLGrid(TMenuChooser& chooser, TTTLPageAsker& asker) : FChooser(chooser), FAsker(asker) {}
    void SetConfig(TRegConfig* config) noexcept { FConfig = config; }
    static void DesignedLayout(rtl::TGridLayout& layout);
    // False, the layout untouched, when the device has no totalisers.
    bool Layout(rtl::TGridLayout& layout) const;
    unsigned Count() const;
    // Rows per totaliser: its events, or one row when it has none.
    unsigned RowsPerTotaliser() const;
    // The totaliser and event of a data row; false outside the totalisers.
    bool RowOf(int row, unsigned& ttl, unsigned& event) const;
    int FirstRow(unsigned ttl) const { return TTLFixedRows + static_cast<int>(ttl * RowsPerTotaliser()); }
    bool ActionCell(unsigned ttl, unsigned event, unsigned action, rtl::TGridCell& cell) const;
    bool ExpressionEditable(const TRegTTLConfig& ttl) const;

    // Totaliser by totaliser, its source and then its expression; the
    // first fault calls onError (a question only when the user goes to the
    // cell) and gives false.
    bool Validate(TEditorFocus& focus, TPrompt& prompt, const std::function<void()>& onError) const;

    // After a source menu choice changed totalisers.
    std::function<void()> OnSourcesChanged;

    void DescribeCell(int Col, int Row, bool Focused, rtl::TGridCellLook& Look) override;
    bool CreateEditor(int Col, int Row, rtl::TGridEditor& Editor) override;
    void StoreEditor(int Col, int Row, const rtl::TGridEditor& Editor) override;
    void EditorButtonClick(int Col, int Row, rtl::TGridEditor& Editor) override;

private:
    void DescribeHeader(int Col, int Row, rtl::TGridCellLook& Look) const;
    void DescribeOwn(const TRegTTLConfig& t, int Col, rtl::TGridCellLook& Look) const;
    void DescribeEvent(const TRegTTLEvent& e, unsigned event, int Col, rtl::TGridCellLook& Look) const;
    bool CreateOwnEditor(const TRegTTLConfig& t, int Col, rtl::TGridEditor& Editor) const;
    bool CreateEventEditor(const TRegTTLEvent& e, int Col, rtl::TGridEditor& Editor) const;
    void StoreOwn(TRegTTLConfig& t, int Col, const rtl::TGridEditor& Editor);
    void StoreEvent(TRegTTLEvent& e, int Col, const rtl::TGridEditor& Editor);
    bool EventColumn(int Col) const { return Col >= ttcEvent && Col < ttcColCount; }
    void PickSource(unsigned ttl, rtl::TGridEditor& Editor);
    void PickEventType(TRegTTLEvent& e, rtl::TGridEditor& Editor);
    bool CheckSource(unsigned ttl, TEditorFocus& focus, TPrompt& prompt, const std::function<void()>& onError) const;

    TMenuChooser& FChooser;
    TTTLPageAsker& FAsker;
    TRegConfig* FConfig = nullptr;
};

}  // namespace Configurator
