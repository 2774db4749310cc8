/*
 * Joins a channel grid with a background list and a description edit above it, all three showing
 * one configuration through the model. SetConfig fills the controls and Apply takes the background
 * and description back into the model. RepaintGrids reads the background and description again
 * from the configuration, so an edit not yet applied is replaced by the stored value.
 */
#include "configurator/editors/Configtabloframeunit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "configurator/core/Configdisplayframe.h"
#include "configurator/editors/Displayframewidgets.h"
#include "configurator/editors/Uicommonwidgets.h"
#include "ui/EditorGrid.h"

namespace Configurator {

TConfigDisplayTabloFrame::TConfigDisplayTabloFrame(QWidget* parent)
    : TChannelFrameWidget(parent, true), FModel(*this), FBackground(new QComboBox(this)), FLabel(new TTextEdit(this)),
      FLabelLabel(new QLabel(QStringLiteral("Описание"), this)) {
    setObjectName(QStringLiteral("ConfigDisplayTabloFrame"));
    Grid()->setObjectName(QStringLiteral("KGrid3"));
    EditorGrid::TOptions options = Grid()->Options();
    options.ColMoving = true;
    Grid()->SetOptions(options);
    Grid()->SetSource(&FModel);
    FModel.OnError = [this] { ReportError(); };
    FBackground->setObjectName(QStringLiteral("ComboBox27"));
    // No choice is passed, as no configuration is known yet; SetConfig fills the list again with
    // the model's choice.
    FillDisplayList(*FBackground, DisplayBackgroundTexts, 2, std::nullopt);
    FLabel->setObjectName(QStringLiteral("Edit1"));
    FLabel->setMaxLength(TabloLabelLength);
    FLabel->setMinimumWidth(200);
    auto* background = new QLabel(QStringLiteral("Фон"), this);
    background->setBuddy(FBackground);
    FLabelLabel->setBuddy(FLabel);

    auto* top = new QGridLayout;
    top->setContentsMargins(8, 8, 8, 0);
    top->addWidget(background, 0, 0, Qt::AlignRight);
    top->addWidget(FBackground, 0, 1);
    top->addWidget(FLabelLabel, 1, 0, Qt::AlignRight);
    top->addWidget(FLabel, 1, 1);
    top->setColumnStretch(2, 1);
    // The cast relies on the base having laid itself out with a QVBoxLayout; index 0 puts the two
    // controls above the grid.
    static_cast<QVBoxLayout*>(layout())->insertLayout(0, top);
}

// The grid outlives the model while the widget base closes its editor.
TConfigDisplayTabloFrame::~TConfigDisplayTabloFrame() { Grid()->SetSource(nullptr); }

void TConfigDisplayTabloFrame::SetConfig(TRegConfig* config) {
    // An open cell editor is closed while the model still holds the previous configuration; after
    // the switch its text would go to the new one.
    Grid()->EndEdit();
    FConfig = config;
    FModel.SetConfig(config);
    // Without this page in the device the model is already switched, but the controls and the grid
    // layout stay as they were.
    if (!config || !config->Info.HasTabloPage()) return;
    ApplyGridLayout(*Grid(), FModel.Layout());
    FillDisplayList(*FBackground, DisplayBackgroundTexts, 2, FModel.BackgroundChoice());
    FLabel->ShowText(QString::fromStdString(config->Tablo.Label));
    FLabel->setVisible(FModel.ShowsLabel());
    FLabelLabel->setVisible(FModel.ShowsLabel());
    Grid()->InvalidateGrid();
}

bool TConfigDisplayTabloFrame::Apply() {
    Grid()->EndEdit();
    if (!FConfig) return true;
    // An untouched edit passes on the stored description itself, not the text shown, which the
    // edit limits to TabloLabelLength characters.
    const std::string label = FLabel->Changed() ? FLabel->text().toStdString() : FConfig->Tablo.Label;
    FModel.Apply(DisplayListChoice(*FBackground), label);
    return true;
}

bool TConfigDisplayTabloFrame::Validate() {
    TGridFocus focus(*Grid());
    return FModel.Validate(focus, Prompt());
}

void TConfigDisplayTabloFrame::RepaintGrids() {
    // The display settings frame edits the same background and description.
    if (FConfig && FConfig->Info.HasTabloPage()) {
        FillDisplayList(*FBackground, DisplayBackgroundTexts, 2, FModel.BackgroundChoice());
        FLabel->ShowText(QString::fromStdString(FConfig->Tablo.Label));
    }
    Grid()->InvalidateGrid();
}

}  // namespace Configurator
