#pragma once
// The configurator's forms as the program runs them, for tests that drive
// it whole against an emulated recorder: the connection answered with the
// recorder's link, the commands chosen once the window enables them.

#include <QAction>
#include <QtTest>

#include <cstdint>
#include <ctime>
#include <string>

#include "DeviceDialogDriver.h"
#include "configurator/Mainform.h"
#include "configurator/Mervaneapp.h"
#include "operations/Regconfigop.h"
#include "support/ScriptedPrompt.h"
#include "support/TempDir.h"
#include "support/TempSettings.h"
#include "ui/Regmodbussetupdialogunit.h"

namespace configuratortest {

using namespace Configurator;

// The program's forms as it runs them, on a fresh settings store and a
// scripted prompt, the main window shown.
struct TEndToEndProgram {
    TEndToEndProgram() {
        LoadAppSettings(Forms);
        Forms.Main->resize(1100, 640);
        Forms.Main->show();
    }
    TMainForm& Form() { return *Forms.Main; }
    testsupport::TempSettings Settings;
    testsupport::TScriptedPrompt Prompt;
    testsupport::TempDir Dir;
    TConfiguratorForms Forms{{}};
};

// The connection dialog answered with the recorder's link and its reply
// time-out in seconds.
inline void EndToEndConnect(TMainForm& form, TConfiguredRecorder& rec, testsupport::Link link, int seconds = 5) {
    const std::string port = link == testsupport::Link::Pty
                                 ? rec.Session.Emulator().PtyLink()
                                 : "mbtcp://127.0.0.1:" + std::to_string(rec.Session.Emulator().TcpPort());
    form.RunConnectDialog = [link, port, seconds](TMBSetupDialog2& d) {
        d.UnitAddress = TConfiguredRecorder::Unit;
        if (link == testsupport::Link::Pty) {
            d.Interface = 0;
            d.SerialPort = port;
            d.BaudRate = 115200;
            d.SerialTimeout = seconds;
        } else {
            d.Interface = 1;
            d.EthAddress = port;
            d.EthTimeout = seconds;
        }
        return true;
    };
}

// What the prompt showed, one "kind: text" a line, for a failure's message.
inline QString EndToEndPromptText(const testsupport::TScriptedPrompt& prompt) {
    QString s;
    for (const auto& [kind, text] : prompt.Shown) s += QString::fromStdString(kind + ": " + text + "\n");
    return s;
}

// Chooses the command as a user does: once the window shows it enabled.
inline bool EndToEndChoose(TMainForm& form, const char* action) {
    QAction* a = form.Action(action);
    if (!QTest::qWaitFor([a] { return a->isEnabled(); }, 5000)) return false;
    a->trigger();
    return true;
}

// The time six clock registers read (hour, minute, second, day, month, the
// whole year) in seconds, counted as the computer's local time is by
// emulator::RecorderLive::ComputerLocalSeconds.
inline std::int64_t ClockRegisterSeconds(const ModbusMaster::TModbusCommandReadRegisters& clock) {
    std::tm fields{};
    fields.tm_hour = clock.Value(0);
    fields.tm_min = clock.Value(1);
    fields.tm_sec = clock.Value(2);
    fields.tm_mday = clock.Value(3);
    fields.tm_mon = clock.Value(4) - 1;
    fields.tm_year = clock.Value(5) - 1900;
    return timegm(&fields);
}

}  // namespace configuratortest
