#pragma once
// The tag field page: the type, name and parameters of each tag field the
// device defines; list and number parameters are edited in their dialogs.

#include <QWidget>

#include "configurator/core/Configframe.h"
#include "configurator/core/Tagfieldgrid.h"

class EditorGrid;

namespace Configurator {

class TConfigTagsFrame final : public QWidget, public TConfigFrame, private TTagParamsAsker {
    Q_OBJECT
public:
    explicit TConfigTagsFrame(QWidget* parent = nullptr);
    ~TConfigTagsFrame() override;

    // A device without tag fields leaves the grid as designed.
    void SetConfig(TRegConfig* config) override;
    void EndEdit() override;
    void RepaintGrids() override;

    EditorGrid& Grid() const noexcept { return *FGrid; }

private:
    std::optional<std::vector<std::string>> EditList(const std::vector<std::string>& lines) override;
    std::optional<TTagNumbers> EditNumbers(const TTagNumbers& numbers) override;

    TConfigTagsGrid FCells{*this};
    EditorGrid* FGrid = nullptr;
};

}  // namespace Configurator
