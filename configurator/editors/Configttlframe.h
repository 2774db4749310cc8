#pragma once
// The totaliser page: one group of rows per totaliser, one row per event,
// with the source menu and its dialogs.

#include "configurator/core/Configttlgrid.h"
#include "configurator/editors/Sectiongridframe.h"

namespace Configurator {

class TConfigTTLFrame final : public TSectionGridFrame, private TTTLPageAsker {
    Q_OBJECT
public:
    explicit TConfigTTLFrame(QWidget* parent = nullptr);
    // An open editor is stored while the cells still live.
    ~TConfigTTLFrame() override { Grid().SetSource(nullptr); }

    // A device without totalisers leaves the grid as designed.
    void SetConfig(TRegConfig* config) override;
    bool Validate() override;
    void FocusEventAction(unsigned ttl, unsigned event, unsigned action) override;
    TConfigTTLGrid& Cells() noexcept { return FCells; }

private:
    std::optional<std::vector<int>> PickCopyTargets(const std::string& source,
                                                    const std::vector<TTTLCopyCandidate>& candidates) override;
    bool EditConnection(const TRegConfig& config, TTTLConnection& connection) override;
    bool EditExpression(const TRegConfig& config, const std::string& name, std::string& text) override;
    void Relayout();

    TConfigTTLGrid FCells{*this, *this};
    TRegConfig* FConfig = nullptr;
};

}  // namespace Configurator
