/*
 * Shows the totaliser cells in the shared section grid and answers their requests for dialogs:
 * copy targets, a serial connection and an expression. The cells call these private overrides from
 * their source menu, and a cancelled dialog is reported back as nothing or false. A change of
 * sources comes back through OnSourcesChanged, which binds the cells again to the configuration
 * kept in FConfig.
 */
#include "configurator/editors/Configttlframe.h"

#include <QTimer>

#include "configurator/editors/Copyconfigdialogunit.h"
#include "configurator/editors/Exprdialogunit.h"
#include "configurator/editors/Ttlserialdialogunit.h"
#include "configurator/editors/Uicommonwidgets.h"

namespace Configurator {

namespace {

constexpr int TTLExpressionKind = 4;

}  // namespace

// The timer has this frame as its context, so a relayout still pending when the frame is destroyed
// is dropped.
TConfigTTLFrame::TConfigTTLFrame(QWidget* parent)
    : TSectionGridFrame(parent, QStringLiteral("ConfigTTLFrame"), MovingOptions(false, false),
                        DesignedOf<TConfigTTLGrid>()) {
    // The span of an RS-485 connection follows the sources; the grid is
    // laid out again once the pressed button's handler is over.
    FCells.OnSourcesChanged = [this] { QTimer::singleShot(0, this, [this] { Relayout(); }); };
}

void TConfigTTLFrame::SetConfig(TRegConfig* config) {
    // Kept because Relayout also runs later from the timer, with no configuration passed to it.
    FConfig = config;
    Relayout();
}

void TConfigTTLFrame::Relayout() { BindCells(FCells, FConfig); }

bool TConfigTTLFrame::Validate() {
    TGridFocus focus(Grid());
    return FCells.Validate(focus, Prompt(), [this] { ReportError(); });
}

void TConfigTTLFrame::FocusEventAction(unsigned ttl, unsigned event, unsigned action) {
    rtl::TGridCell cell;
    if (FCells.ActionCell(ttl, event, action, cell)) FocusGridCell(cell);
}

std::optional<std::vector<int>> TConfigTTLFrame::PickCopyTargets(const std::string& source,
                                                                 const std::vector<TTTLCopyCandidate>& candidates) {
    TCopyConfigDialog& dialog = SharedCopyConfigDialog();
    dialog.SetSource(source);
    // The dialog is shared between calls, so rows of an earlier use are removed before the
    // candidates are added.
    dialog.ClearRows();
    for (const TTTLCopyCandidate& c : candidates) dialog.AddRow(c.Channel, c.Settings, c.Index);
    dialog.FocusFirstRow();
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.CheckedIndices();
}

bool TConfigTTLFrame::EditConnection(const TRegConfig& config, TTTLConnection& connection) {
    TTTLSerialDialog dialog(this);
    dialog.SetConfig(&config);
    dialog.Values = connection;
    if (dialog.exec() != QDialog::Accepted) return false;
    // The caller's connection is written only on acceptance; after a cancel it keeps its old
    // values.
    connection = dialog.Values;
    return true;
}

bool TConfigTTLFrame::EditExpression(const TRegConfig& config, const std::string& name, std::string& text) {
    return ExecuteExprDialog(&config, TTLExpressionKind, name, text, 0) == QDialog::Accepted;
}

}  // namespace Configurator
