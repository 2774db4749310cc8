/*
 * Fills a page with one grid and connects it to a source that supplies its cells. The constructor
 * gives the grid its designed layout; Bind later attaches the source and lets it revise that
 * layout.
 */
#include "configurator/editors/Sectiongridframe.h"

#include <QVBoxLayout>

#include "configurator/editors/Uicommonwidgets.h"

namespace Configurator {

TSectionGridFrame::TSectionGridFrame(QWidget* parent, const QString& name, const EditorGrid::TOptions& options,
                                     const rtl::TGridLayout& designed)
    : QWidget(parent) {
    setObjectName(name);
    FGrid = new EditorGrid(this);
    FGrid->setObjectName(name + QStringLiteral("Grid"));
    FGrid->SetOptions(options);
    FGrid->SetDefaultColWidth(designed.DefaultColWidth());
    ApplyGridLayout(*FGrid, designed);
    SetupGridLook(*FGrid);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(FGrid);
}

// The grid is a Qt child, deleted only after this body has run, so it has to let go of the source
// first.
TSectionGridFrame::~TSectionGridFrame() { FGrid->SetSource(nullptr); }

void TSectionGridFrame::Bind(rtl::TGridSource& source, const std::function<bool(rtl::TGridLayout&)>& layout) {
    // Binding the same source again skips SetSource and only refreshes the layout and the picture.
    if (FGrid->Source() != &source) FGrid->SetSource(&source);
    rtl::TGridLayout wanted = FGrid->Layout();
    if (layout(wanted)) {
        ApplyGridLayout(*FGrid, wanted);
        ApplyGridRowHeights(*FGrid, wanted);
    }
    // Repaints even when the layout was left as it was, since the cell contents may have changed.
    FGrid->InvalidateGrid();
}

void TSectionGridFrame::FocusGridCell(const rtl::TGridCell& cell) {
    FGrid->setFocus();
    FGrid->FocusCell(cell.Col, cell.Row);
    FGrid->SetEditorMode(true);
}

std::optional<std::int32_t> TSectionGridFrame::Choose(const TMenuItem& menu) {
    // With no editor open there is no pressed button to align with, so the menu opens under the
    // grid itself.
    QWidget* under = FGrid->Editor();
    return PopupMenuBelow(under ? under : FGrid, menu, this);
}

}  // namespace Configurator
