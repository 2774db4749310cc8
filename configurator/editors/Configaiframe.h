#pragma once
// The analog input page: one grid of four rows per channel over the
// configuration's analog inputs; what each cell shows and how it is edited
// is TConfigAIGrid's, the menus and dialogs it asks for are the page's.

#include <QWidget>

#include "configurator/core/Configaigrid.h"
#include "configurator/core/Configframe.h"

class EditorGrid;

namespace Configurator {

class TConfigAIFrame final : public QWidget, public TConfigFrame, private TAIGridHost {
    Q_OBJECT
public:
    explicit TConfigAIFrame(QWidget* parent = nullptr);
    ~TConfigAIFrame() override;

    // A configuration without analog inputs keeps the grid as it was.
    void SetConfig(TRegConfig* config) override;
    void EndEdit() override;
    bool Validate() override;
    // Leads the user to action `action` (0 or 1) of set-point `event` of
    // channel `channel`; a place outside the grid is ignored.
    void FocusEventAction(unsigned channel, unsigned event, unsigned action) override;
    void RepaintGrids() override;

    EditorGrid& Grid() const noexcept { return *FGrid; }
    TConfigAIGrid& Cells() noexcept { return FCells; }

private:
    std::optional<std::int32_t> ChooseMenu(const TMenuItem& menu) override;
    bool EditFlow(unsigned channel, TRegAIFlowParams& params) override;
    bool EditTable(TAITable& table) override;
    bool EditExpression(unsigned channel, std::string& text) override;
    std::optional<std::vector<unsigned>> PickCopyTargets(const std::string& source,
                                                         const std::vector<TAICopyCandidate>& candidates) override;
    void RepaintRows(int firstRow, int count) override;

    TRegConfig* FConfig = nullptr;
    TConfigAIGrid FCells;
    EditorGrid* FGrid = nullptr;
};

}  // namespace Configurator
