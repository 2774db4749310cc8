#include "ui/Regupgradethreadunit.h"

#include <QApplication>

#include <exception>
#include <memory>

#include "ModbusMaster/ModbusMaster.h"
#include "base/cp1251.h"
#include "model/Regconfig.h"
#include "model/Registratorinfo.h"
#include "platform/Format.h"
#include "platform/Stream.h"
#include "ui/Messageboxes.h"
#include "ui/Regprogressdialogunit.h"
#include "ui/Utilsunit.h"

using Registrator::TRegConfigOp;

namespace {

constexpr int UpgradeBackupLinkId = 100;
constexpr std::uint32_t UpgradeVersion(unsigned a, unsigned b, unsigned c, unsigned d = 0) {
    return a << 24 | b << 16 | c << 8 | d;
}

}  // namespace

bool UpgradeOffered(std::uint32_t v) noexcept {
    return (v >= UpgradeVersion(2, 0, 0) && v <= UpgradeVersion(2, 1, 160, 255)) ||
           (v >= UpgradeVersion(2, 2, 0) && v <= UpgradeVersion(2, 2, 3, 255));
}

TRegUpgradeThread::TRegUpgradeThread(ModbusMaster::CBaseModbus* ATransport, TProgressDialog* ADialog)
    : TIOProgressThread(ATransport, ADialog) {}

TRegUpgradeThread::~TRegUpgradeThread() { TerminateAndWait(); }

void TRegUpgradeThread::Start(std::uint8_t AUnit, rtl::TStream* AFirmware) {
    Unit = AUnit;
    Firmware = AFirmware;
    Status = stNone;
    ErrorText.clear();
    Run();
}

void TRegUpgradeThread::Beep() {
    Synchronize([] { QApplication::beep(); });
}

void TRegUpgradeThread::Refuse(int Code, const std::string& Text) {
    ErrorText = Text;
    Status = Code;
    SetMessageFmt("Ошибка: %s", ErrorText);
}

void TRegUpgradeThread::DoWork() {
    Installed = false;
    Transport->ResetCancel();
    try {
        Upgrade();
    } catch (const std::exception& e) {
        Transport->DropConnection();
        Refuse(stRefused, e.what());
    }
}

void TRegUpgradeThread::Upgrade() {
    SetMessageFmt("Подключение к %s", Transport->Name());
    std::uint32_t address = 0;
    if (Transport->GetHostAddress(Transport->Name(), address)) SetMessageFmt("IP адрес: %s", IPToText(address));
    Transport->Open();

    SetMessage("Идентификация");
    TRegConfig scratch;
    Operations.Identify(*Transport, Unit);
    std::uint32_t version = 0;
    bool known = true;
    try {
        Operations.CheckVersion(*Transport, Unit, &scratch.Info);
        version = scratch.Info.FirmwareVersion;
    } catch (const Registrator::EMBUnsupportedVersion& e) {
        // A firmware this program does not know is one it cannot upgrade:
        // the user is told so as for any version outside the gate.
        version = e.Version();
        known = false;
    }
    SetMessageFmt("%s %s", cp1251_to_utf8(Operations.ProductCode), cp1251_to_utf8(Operations.Revision));
    if (!known || !UpgradeOffered(version)) {
        Transport->DropConnection();
        Refuse(stFailed, rtl::Format(rtl::LoadStr(1411), static_cast<unsigned>(Unit), version >> 24,
                                     (version >> 16) & 0xFF, (version >> 8) & 0xFF));
        return;
    }
    const std::string model = ModelNameOf(scratch.Info);
    const std::string device = Transport->GetDescription(Unit);
    if (!ConfirmUpgrade(1853, device, Operations, scratch, model)) {
        Status = stReadLines;
        SetMessage("отмена");
        return;
    }
    SetMessage("Загрузка обновления");
    if (!Operations.Login(*Transport, Unit, PasswordEvent(), scratch.Info, 1)) {
        Status = stReadLines;
        SetMessage("отмена");
        return;
    }
    Firmware->SetPosition(0);
    const auto size = static_cast<std::uint32_t>(Firmware->Size());
    if (!Upload(size)) return;
    Install(size);
}

bool TRegUpgradeThread::Upload(std::uint32_t Size) {
    const auto maximum = static_cast<std::int32_t>(Size);
    if (!Progress(0, maximum)) return false;
    ModbusMaster::TUpgradeWriteCommand chunk;
    for (std::uint32_t offset = 0; offset < Size;) {
        const std::uint32_t n = chunk.SetChunk(offset, *Firmware);
        Transport->Transact(Unit, chunk);
        if (chunk.Status() != 0) {
            Refuse(stRefused, rtl::Format("Ошибка обновления %d\r\nРегистратор не принял байты %u–%u образа обновления "
                                          "(всего %u байт)",
                                          static_cast<int>(chunk.Status()), offset + 1, offset + n, Size));
            return false;
        }
        offset += n;
        // The recorder keeps what it received; without the install command
        // it goes on with its firmware.
        if (!Progress(static_cast<std::int32_t>(offset), maximum)) return false;
    }
    return true;
}

void TRegUpgradeThread::Install(std::uint32_t Size) {
    SetMessage("Установка обновления");
    ModbusMaster::TUpgradeStartCommand start(Size);
    Transport->Transact(Unit, start);
    Transport->DropConnection();
    const int result = start.Status();
    Beep();
    if (result == 0) {
        Installed = true;
        Status = stReadLines;
        SetMessage(UpgradeDoneText);
    } else if (result == 10) {
        Refuse(stRefused, rtl::Format("Ошибка обновления [%d]\r\nОбновление не предназначено для данной версии "
                                      "регистратора",
                                      result));
    } else {
        Refuse(stRefused, rtl::Format("Ошибка обновления %d\r\nРегистратор не стал устанавливать загруженное обновление",
                                      result));
    }
}

bool TRegUpgradeThread::ConfirmUpgrade(int MessageId, const std::string& DeviceText, TRegConfigOp& Op,
                                       TRegConfig& Scratch, const std::string& Model) {
    const TRegInfo& info = Scratch.Info;
    const std::uint32_t v = info.FirmwareVersion;
    const std::uint32_t hw = info.HardwareVersion;
    const std::string text =
        rtl::Format(rtl::LoadStr(MessageId), DeviceText, Model, info.FactoryNumber, v >> 24, (v >> 16) & 0xFF,
                    (v >> 8) & 0xFF, v & 0xFF, hw >> 24, (hw >> 16) & 0xFF);
    // A network connection is not held open while the user decides.
    Transport->DropConnection();
    for (;;) {
        if (IsCancelled()) return false;
        int answer = mrCancel;
        Synchronize([&] {
            TTaskDialogParams params;
            params.Caption = ApplicationTitle();
            params.Title = rtl::LoadStr(1852);
            params.Text = text;
            params.Icon = TMsgIcon::Information;
            params.Buttons = TMsgButtons::YesCancel;
            params.DefaultButton = mrYes;
            params.CommandLinks = {{UpgradeBackupLinkId, rtl::LoadStr(1847), rtl::LoadStr(1848)}};
            answer = TaskDialog(Dialog, params);
        });
        if (answer == mrYes) return true;
        if (answer != UpgradeBackupLinkId) return false;
        std::string name = rtl::Format("%u", info.FactoryNumber);
        if (!AskBackupFile(name)) continue;
        if (IsCancelled()) return false;
        Op.ReadDeviceInfo(*Transport, Unit, {}, &Scratch.Info);
        Op.ReadConfig(*Transport, Unit, {}, Scratch);
        Scratch.SaveToFile(name);
        SetMessageFmt(rtl::LoadStr(1849), name);
        return true;
    }
}

bool UpgradeDeviceFirmware(ModbusMaster::CBaseModbus& Transport, std::uint8_t Unit, rtl::TStream& Firmware) {
    auto dialog = std::make_unique<TProgressDialog>(nullptr);
    auto thread = std::make_unique<TRegUpgradeThread>(&Transport, dialog.get());
    dialog->setWindowTitle(QString::fromStdString(WithTitle("Обновление ПО регистратора")));
    dialog->Reset();
    thread->Start(Unit, &Firmware);
    const int outcome = dialog->exec();
    // The window also ends with OK after a declined question or login.
    const bool installed = outcome == mrOk && thread->Installed;
    thread.reset();
    dialog.reset();
    return installed;
}
