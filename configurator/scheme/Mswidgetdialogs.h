#pragma once
// The six widget property dialogs of the scheme editor. Each shows the
// state of its window-free counterpart, hands the user's entries back to
// it on OK and focuses the control a refusal names.

#include <QDialog>

#include <map>
#include <memory>

#include "configurator/core/Msbuttondialogs.h"
#include "configurator/core/Msdialogs.h"

class QLineEdit;
class QFormLayout;
class QGridLayout;
class QPushButton;
class QVBoxLayout;
class TColorCombo;

namespace Configurator {

class TMSWidgetDialog : public QDialog {
    Q_OBJECT
public:
    TMSWidgetDialog(QWidget* owner, TMSPropertyDialog& core, const QString& caption, int helpContext);

    // The control a refusal sends the user to.
    QWidget* ControlOf(TMSDialogControl control) const;
    QLineEdit* GeometryEdit(TGeometryField field) const { return FGeometry[field]; }
    QPushButton* OkButton() const noexcept { return FOk; }

protected:
    // Entries into the core, then its test.
    virtual bool Accept() = 0;
    void Bind(TMSDialogControl control, QWidget* widget) { FControls[control] = widget; }
    QVBoxLayout* Body() const noexcept { return FBody; }
    QFormLayout* GeometryForm() const noexcept { return FGeometryForm; }
    void PullGeometry();
    // A digits-only line edit.
    static QLineEdit* DigitsEdit(QWidget* parent, const std::string& text);
    static TColorCombo* ColourBox(QWidget* parent, std::uint32_t colour);
    static std::uint32_t ColourOf(const TColorCombo* box);

private:
    void OkClicked();

    TMSPropertyDialog& FCore;
    std::array<QLineEdit*, 4> FGeometry{};
    std::map<TMSDialogControl, QWidget*> FControls;
    QVBoxLayout* FBody = nullptr;
    QFormLayout* FGeometryForm = nullptr;
    QPushButton* FOk = nullptr;
};

// Runs the dialog of the record's kind; true with the fields copied back
// when it closed with OK.
bool RunWidgetDialog(QWidget* owner, const TRegConfig& config, TRegMSWidgetItem& widget);
// The dialog of the record's kind over its core, for the caller to run.
std::unique_ptr<TMSWidgetDialog> MakeWidgetDialog(QWidget* owner, TMSPropertyDialog& core);
// The core of the record's kind; null for an unknown kind.
std::unique_ptr<TMSPropertyDialog> MakeWidgetDialogCore(const TRegConfig& config, const TRegMSWidgetItem& widget);

}  // namespace Configurator
