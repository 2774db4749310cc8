#pragma once
// The window half every channel frame shares: an EditorGrid filling the
// frame over the frame's model, and the window services the model asks
// for (menus under the open editor, the shared copy and expression
// dialogs, the analog output and discrete input dialogs, repaints).

#include <QWidget>

#include <functional>

#include "configurator/core/Channelframes.h"
#include "configurator/core/Configframe.h"

class EditorGrid;

namespace Configurator {

class TChannelFrameWidget : public QWidget, public TConfigFrame, public TChannelFrameHost {
    Q_OBJECT
public:
    EditorGrid* Grid() const noexcept { return FGrid; }
    void EndEdit() override;

    std::optional<std::int32_t> ChooseMenu(const TMenuItem& menu) override;
    void RepaintRow(int row) override;
    std::optional<std::vector<int>> ChooseCopyTargets(const std::string& source,
                                                      const std::vector<TCopyRow>& rows) override;
    bool EditExpression(int kind, const std::string& channelName, std::string& text) override;
    bool EditAOSignal(unsigned channel, TAOSignalChoice& choice) override;
    bool EditAOExternalTarget(unsigned channel) override;
    bool EditDISignal(unsigned channel, int signalPos, std::uint8_t protocol, std::uint8_t ethProtocol) override;
    bool EditDOSignal(unsigned channel) override;
    bool EditDOExternalTarget(unsigned channel) override;
    void RepaintCol(int col) override;

protected:
    TChannelFrameWidget(QWidget* parent, bool rowMoving);
    // Ends the open edit, binds the model to the configuration and lays the
    // grid out as the model says.
    template <class Model>
    void BindModel(TRegConfig* config, Model& model) {
        EndEdit();
        FConfig = config;
        model.SetConfig(config);
        ApplyModelLayout(model.Layout());
    }
    // The model's check, sent to the grid's cells and the prompt.
    template <class Model>
    bool ValidateModel(Model& model) {
        return RunGridCheck([&model](TEditorFocus& focus, TPrompt& prompt) { return model.Validate(focus, prompt); });
    }
    // The focused cell of a data row, its editor opened; a grid that
    // refuses is left as it is.
    void FocusCellEditor(int col, int row);
    TRegConfig* FConfig = nullptr;

private:
    void ApplyModelLayout(const rtl::TGridLayout& layout);
    bool RunGridCheck(const std::function<bool(TEditorFocus&, TPrompt&)>& check);
    EditorGrid* FGrid;
};

}  // namespace Configurator
