#pragma once
// The firmware upload: identification, the firmware gate, the question
// with an optional backup of the recorder's configuration, the login, the
// image in chunks and the command that makes the recorder install it, on
// a worker thread behind the progress dialog.

#include <cstdint>
#include <string>

#include "operations/Regconfigop.h"
#include "platform/StringTable.h"
#include "ui/Regcfgthreadunit.h"

namespace rtl {
class TStream;
}

inline const rtl::StringTable UpgradeThreadTexts({
    {1411, "Ошибка. Регистратор по адресу %0:u, версия %1:u.%2:u.%3:u.\nДанная версия программы не совместима с "
           "подключенным регистратором.\nОбратитесь к разработчику для обновления программы"},
    {1852, "Обновление ПО регистратора"},
    {1853, "Регистратор по адресу %s: %s №%u\r\nВерсия ПО: %u.%u.%u.%u\r\nВерсия АО: %u.%u\r\n\r\n"
           "Вы действительно хотите обновить ПО?"},
});

inline constexpr const char* UpgradeDoneText =
    "Загрузка обновления выполнена успешно.\r\nВыключите и снова включите питание.";

// Whether the upload is offered for a firmware: 2.0.0.0 to 2.1.160.255 and
// 2.2.0.0 to 2.2.3.255.
bool UpgradeOffered(std::uint32_t Firmware) noexcept;

class TRegUpgradeThread : public TIOProgressThread {
public:
    TRegUpgradeThread(ModbusMaster::CBaseModbus* Transport, TProgressDialog* Dialog);
    ~TRegUpgradeThread() override;

    Registrator::TRegConfigOp Operations;
    rtl::TStream* Firmware = nullptr;  // not owned
    // The last cycle's install command was accepted.
    bool Installed = false;

    // Main thread: one cycle on the image, read from its start to its end.
    void Start(std::uint8_t Unit, rtl::TStream* Firmware);

    // Worker thread: the question before the upload; true to upload. The
    // backup link saves the recorder's configuration and goes on.
    bool ConfirmUpgrade(int MessageId, const std::string& DeviceText, Registrator::TRegConfigOp& Op,
                        TRegConfig& Scratch, const std::string& Model);

protected:
    void DoWork() override;

private:
    void Upgrade();
    // False when the user cancelled.
    bool Upload(std::uint32_t Size);
    void Install(std::uint32_t Size);
    void Refuse(int Code, const std::string& Text);
    void Beep();
};

// Uploads the image behind a progress dialog. True only when the recorder
// accepted it for installation: a declined question, a refused login or a
// cancel is not an upgrade. The stream and the transport stay the caller's.
bool UpgradeDeviceFirmware(ModbusMaster::CBaseModbus& Transport, std::uint8_t Unit, rtl::TStream& Firmware);
