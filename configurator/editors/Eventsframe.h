#pragma once
// The events overview page: every set-point action and event log setting of
// the configuration in one read-only grid, collected afresh each time the
// page is shown.

#include <QWidget>

#include "configurator/core/Configframe.h"
#include "configurator/core/Eventsoverview.h"

class EditorGrid;

namespace Configurator {

class TEventsFrame final : public QWidget, public TConfigFrame {
    Q_OBJECT
public:
    explicit TEventsFrame(QWidget* parent = nullptr);
    ~TEventsFrame() override;

    void SetConfig(TRegConfig* config) override;
    void Refresh() override;
    void EndEdit() override;
    void RepaintGrids() override;

    EditorGrid& Grid() const noexcept { return *FGrid; }
    TEventsGrid& Cells() noexcept { return FCells; }

private:
    void ShowRows();

    TEventsGrid FCells;
    EditorGrid* FGrid = nullptr;
};

}  // namespace Configurator
