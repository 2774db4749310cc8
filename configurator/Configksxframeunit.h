#pragma once
// The page of the configuration's script program: the stored program's
// code size, memory and checksum, the editor that compiles a new one, and
// the command that deletes it.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

#include "configurator/core/Configframe.h"

class QAction;
class QLabel;
class QPushButton;
class TRegConfig;

namespace Configurator {

class TKsxEditorDialog;

class TConfigKSXFrame final : public QWidget, public TConfigFrame {
    Q_OBJECT
public:
    explicit TConfigKSXFrame(QWidget* parent = nullptr);
    ~TConfigKSXFrame() override;

    void SetConfig(TRegConfig* config) override;
    void UpdateView() override {}
    void Refresh() override;

    void EditKSX();
    void ClearKSX();
    // Stores a compiled image into the configuration; a refused one leaves
    // the stored program as it was, after its message.
    bool StoreImage(const std::vector<std::uint8_t>& image);

    // Created on first use, kept while the page lives.
    TKsxEditorDialog* Dialog() const noexcept { return FDialog; }
    TKsxEditorDialog& EnsureDialog();
    QAction* EditAction() const noexcept { return EditKSXAction; }
    QAction* ClearAction() const noexcept { return ClearKSXAction; }
    QAction* ExportAction() const noexcept { return ExportKSXAction; }
    QString CodeText() const;
    QString RamText() const;
    QString CrcText() const;
    // Runs the dialog modally; tests replace it to drive the dialog.
    std::function<int(TKsxEditorDialog&)> RunDialog;

private:
    bool HasSlot() const noexcept;
    bool HasProgram() const noexcept;
    void UpdateActions();

    TRegConfig* FConfig = nullptr;
    TKsxEditorDialog* FDialog = nullptr;
    QAction* EditKSXAction = nullptr;
    QAction* ClearKSXAction = nullptr;
    QAction* ExportKSXAction = nullptr;
    QLabel* FCode = nullptr;
    QLabel* FRam = nullptr;
    QLabel* FCrc = nullptr;
};

}  // namespace Configurator
