#include <QProcess>
#include <QtTest>

#include "support/PrivateKeyring.h"
#include "support/TempDir.h"
#include "support/WindowTests.h"
#include "viewer/Passwordstore.h"

// The keyring on a private session bus that the test starts, so nothing
// reaches the user's own keyring.
class PasswordStoreTest : public QObject {
    Q_OBJECT

    testsupport::TempDir FHome;
    testsupport::PrivateKeyring FKeyring;
    bool FChild = qEnvironmentVariableIsSet("RS_PASSWORD_STORE_CHILD");

private Q_SLOTS:
    void initTestCase() {
        if (!FChild) FKeyring.Start();
    }

    void cleanupTestCase() { FKeyring.Stop(); }

    void RoundTrip() {
        if (FChild) QSKIP("child run");
        std::string error;
        QVERIFY2(Viewer::TPasswordStore::Write("srv", "plant", "op", "pa;ss ворд", error), error.c_str());
        QVERIFY2(Viewer::TPasswordStore::Write("srv", "plant", "other", "second", error), error.c_str());
        auto read = Viewer::TPasswordStore::Read("srv", "plant", "op", error);
        QVERIFY2(read, error.c_str());
        QCOMPARE(*read, std::string("pa;ss ворд"));
        QCOMPARE(*Viewer::TPasswordStore::Read("srv", "plant", "other", error), std::string("second"));
        QVERIFY(!Viewer::TPasswordStore::Read("srv", "other", "op", error));
        QVERIFY(error.empty());
        QVERIFY(Viewer::TPasswordStore::Remove("srv", "plant", "op", error));
        QVERIFY(!Viewer::TPasswordStore::Read("srv", "plant", "op", error));
        QVERIFY(error.empty());
        QVERIFY(Viewer::TPasswordStore::Remove("srv", "plant", "op", error));
    }

    // A bus without a keyring, in a process of its own: the session bus
    // is chosen once per process.
    void WithoutKeyringTheMessageIsClear() {
        if (FChild) {
            std::string error;
            QVERIFY(!Viewer::TPasswordStore::Read("srv", "plant", "op", error));
            QVERIFY(QString::fromStdString(error).startsWith("Связка ключей (Secret Service) недоступна"));
            error.clear();
            QVERIFY(!Viewer::TPasswordStore::Write("srv", "plant", "op", "x", error));
            QVERIFY(!error.empty());
            return;
        }
        QProcess child;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("RS_PASSWORD_STORE_CHILD", "1");
        env.insert("DBUS_SESSION_BUS_ADDRESS",
                   "unix:path=" + QString::fromStdString(FHome.File("no-such-bus")));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), testsupport::ArgumentsToRun("WithoutKeyringTheMessageIsClear"));
        QVERIFY(child.waitForFinished(30000));
        QVERIFY2(child.exitCode() == 0, child.readAllStandardOutput().constData());
    }
};

RS_WINDOW_TEST(PasswordStoreTest);
#include "PasswordStoreTest.moc"
