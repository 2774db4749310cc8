#pragma once
// The remote text panel page: the toolbar "Табло" over the screen grid,
// the text picker on the text cells' button, and the panel settings (the
// set-up dialog, then the brightness dialog) from the last connection.

#include <QWidget>

#include "configurator/core/Configcpframe.h"
#include "configurator/core/Configframe.h"

class EditorGrid;
class QAction;
class TActionUpdater;

namespace rtl {
class TCustomIniFile;
}

namespace Configurator {

class TConfigCPFrame final : public QWidget, public TConfigFrame {
    Q_OBJECT
public:
    explicit TConfigCPFrame(QWidget* parent = nullptr);
    ~TConfigCPFrame() override;

    void SetConfig(TRegConfig* config) override;
    void EndEdit() override;
    bool Validate() override;
    void RepaintGrids() override;

    // The last panel connection under "CP" of the program's key.
    void LoadSettings(const rtl::TCustomIniFile& ini) { FConnection.Load(ini); }
    void SaveSettings(rtl::TCustomIniFile& ini) const { FConnection.Save(ini); }
    const TCPConnection& Connection() const noexcept { return FConnection; }

    EditorGrid* Grid() const noexcept { return KGrid14; }
    TCPFrameModel& Model() noexcept { return FModel; }
    TActionUpdater& Updater() const noexcept { return *FUpdater; }

    QAction* CPAddAction;
    QAction* CPDeleteAction;
    QAction* CPUpAction;
    QAction* CPDownAction;
    QAction* CPSetupAction;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* MakeAction(const char* name, const QString& caption);
    void Relayout(int selectRow);
    void SetupExecute();
    bool PickText(std::string& text);

    TCPFrameModel FModel;
    TCPConnection FConnection;
    TRegConfig* FConfig = nullptr;
    EditorGrid* KGrid14;
    TActionUpdater* FUpdater;
};

}  // namespace Configurator
