/*
 * Shows the tag fields in a grid with movable rows and serves as the cells' asker: when a
 * parameter needs a dialog, the cells call EditList or EditNumbers here and get the new value, or
 * nothing after a cancel.
 */
#include "configurator/editors/Configtagsframe.h"

#include "configurator/editors/Tagparamdialogs.h"
#include "configurator/editors/Uicommonwidgets.h"
#include "ui/EditorGrid.h"

namespace Configurator {

TConfigTagsFrame::TConfigTagsFrame(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ConfigTagsFrame"));
    EditorGrid::TOptions options;
    options.RowMoving = true;
    FGrid = AddFrameGrid(*this, "TagsGrid", options, FCells, {26, 83, 133, 226});
    FGrid->SetFixed(1, 1);
}

// FCells goes before the QWidget base deletes the grid, so the grid must let go of it here.
TConfigTagsFrame::~TConfigTagsFrame() { FGrid->SetSource(nullptr); }

void TConfigTagsFrame::SetConfig(TRegConfig* config) {
    FCells.SetConfig(config);
    // Starts from the grid's present layout, which is applied again only if the cells accept the
    // device.
    rtl::TGridLayout layout = FGrid->Layout();
    if (FCells.Layout(layout)) ApplyGridLayout(*FGrid, layout);
    FGrid->InvalidateGrid();
}

void TConfigTagsFrame::EndEdit() { FGrid->EndEdit(); }

void TConfigTagsFrame::RepaintGrids() { FGrid->InvalidateGrid(); }

std::optional<std::vector<std::string>> TConfigTagsFrame::EditList(const std::vector<std::string>& lines) {
    TTagListParamDialog dialog(this);
    dialog.SetLines(lines);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Lines();
}

std::optional<TTagNumbers> TConfigTagsFrame::EditNumbers(const TTagNumbers& numbers) {
    TTagIntParamDialog dialog(this);
    dialog.SetNumbers(numbers);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Numbers();
}

}  // namespace Configurator
