#pragma once
// A keyring (Secret Service) on a private session bus that the test
// starts, so nothing reaches the user's own keyring. Start it before the
// first keyring call: the session bus is chosen once per process.

#include <QProcess>
#include <QtTest>

#include "support/TempDir.h"

namespace testsupport {

class PrivateKeyring {
public:
    PrivateKeyring() = default;
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;
    ~PrivateKeyring() { Stop(); }

    // Call inside a test slot; fails it when the bus or keyring does not start.
    void Start() {
        FBus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        QVERIFY(FBus.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(FBus.canReadLine(), 5000);
        const QByteArray address = FBus.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        const QString home = QString::fromStdString(FHome.Path.string());
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", address);
        env.insert("HOME", home);
        env.insert("XDG_DATA_HOME", home + "/data");
        env.insert("XDG_RUNTIME_DIR", home);
        FKeyring.setProcessEnvironment(env);
        // --unlock takes the new login keyring's password on its input.
        FKeyring.start("gnome-keyring-daemon", {"--foreground", "--unlock", "--components=secrets"});
        QVERIFY(FKeyring.waitForStarted(5000));
        FKeyring.write("test-only\n");
        FKeyring.closeWriteChannel();
        QTest::qWait(500);
    }

    void Stop() {
        for (QProcess* p : {&FKeyring, &FBus}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(3000)) p->kill(), p->waitForFinished(3000);
        }
    }

    const TempDir& Home() const { return FHome; }

private:
    TempDir FHome;
    QProcess FBus;
    QProcess FKeyring;
};

}  // namespace testsupport
