// Damaged input as a user of the configurator meets it: a damaged
// configuration file or one of another program, a write the recorder's
// model or factory-number check stops, a recorder that stops answering in
// the middle of a write. Each is told in words of its own, leaves the open
// configuration and its file as they were, and the program goes on working.

#include "EndToEndProgram.h"

#include <QApplication>
#include <QtTest>

#include <fstream>
#include <iterator>
#include <memory>

#include "platform/Format.h"
#include "support/FolderForge.h"
#include "support/NonFiles.h"
#include "support/WindowTests.h"
#include "ui/Mainthread.h"

using namespace configuratortest;
using testsupport::Link;

namespace {

// Reads the whole file in binary mode, so line endings and zero bytes come through as they are on
// disk. A file that can't be opened gives an empty string, not an error, so a lost file shows up
// as a mismatch in the caller's comparison.
std::string DamagedBytesOf(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Both enums travel through the QTest data tables as int and are cast back in the test body, which
// spares them a metatype registration.
enum class TDamage { Truncated, BitFlipped, ArchiveDatabase, TextFile };
enum class TStop { OtherModel, OtherFactoryNumber, SilentMidWrite };

// The program with the recorder's configuration opened from a file through
// the File menu.
struct TDamagedStart {
    // The order matters: the bytes are taken after saving and before the program opens the file,
    // so they show what opening or a later failure did to it. Before is copied from the opened
    // document, not from config, so Unchanged() compares like with like. Nothing here checks that
    // the opening succeeded; each test looks at the prompts right after construction.
    explicit TDamagedStart(const TRegConfig& config) : File(P.Dir.File("котельная.cfg")) {
        config.SaveToFile(File);
        Bytes = DamagedBytesOf(File);
        Open(File);
        Before = P.Form().Document().Config;
    }
    // Chooses File > Open and the file in its dialog.
    void Open(const std::string& path) {
        // The path is captured by value because the handler stays installed in the form after
        // Open() returns, when the caller's string may be gone. It answers later file dialogs too,
        // until the next Open() replaces it.
        P.Form().AskFileName = [path](TFileRequest& r) {
            r.FileName = path;
            r.FilterIndex = fkByExtension;
            return true;
        };
        P.Form().Action("FileOpenAction")->trigger();
    }
    // Nothing of the open configuration or its file changed.
    bool Unchanged() {
        // Memory and disk are both checked: the configuration, its file name and modified flag,
        // then the file's bytes and the window title. The title repeats the file name given in the
        // constructor, so the two literals must change together.
        return P.Form().Document().Config == Before && P.Form().Document().FileName == File &&
               !P.Form().Document().Modified() && DamagedBytesOf(File) == Bytes &&
               P.Form().windowTitle() == QStringLiteral("котельная.cfg - Mervane");
    }
    // P has to stay declared before File, because File's initializer takes its path from P.Dir and
    // members are built in declaration order.
    TEndToEndProgram P;
    std::string File, Bytes;
    TRegConfig Before;
};

}  // namespace

// The class has Q_OBJECT inside a .cpp file, so the .moc include at the end is needed for its
// slots to be found and run.
class EndToEndDamagedInputTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TQtMainThread> main;

private Q_SLOTS:
    // QTest runs this once before the first test. The main-thread object is kept in a member, so
    // it outlives every program the tests create.
    void initTestCase() {
        QApplication::setApplicationDisplayName(QStringLiteral("Mervane"));
        main = std::make_unique<TQtMainThread>();
    }

    void DamagedFileIsToldAndChangesNothing_data() {
        QTest::addColumn<int>("damage");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("told");
        // %1 stays open here and is filled with the full path in the test, since the temporary
        // directory is known only there.
        const QString damaged = QStringLiteral("Ошибка чтения файла \"%1\"\nФайл повреждён.");
        const QString foreign = QStringLiteral(
            "Ошибка чтения файла \"%1\":\nФайл имеет формат, который не поддерживается программой Mervane\n\n"
            "Возможные причины:\n"
            "- файл имеет формат, который не поддерживается приложением;\n"
            "- файл повреждён;\n"
            "- файл открыт другим приложением, которое блокировало доступ к нему.");
        QTest::newRow("truncated") << int(TDamage::Truncated) << "обрезанный.cfg" << damaged;
        QTest::newRow("bit flipped") << int(TDamage::BitFlipped) << "испорченный.cfg" << damaged;
        QTest::newRow("archive database") << int(TDamage::ArchiveDatabase) << "архив.vtq" << foreign;
        QTest::newRow("text file") << int(TDamage::TextFile) << "заметки.txt" << foreign;
    }

    void DamagedFileIsToldAndChangesNothing() {
        // Runs once per data row: the program starts with a good file open, is given the damaged
        // one, and must show exactly one error while keeping the good one.
        QFETCH(int, damage);
        QFETCH(QString, name);
        QFETCH(QString, told);
        TConfiguredRecorder rec;
        TDamagedStart start(rec.Served);
        QVERIFY2(start.P.Prompt.Shown.empty(), qPrintable(EndToEndPromptText(start.P.Prompt)));
        std::string bytes = start.Bytes;
        // Truncation and the flipped bit both start from the good file's bytes. The flip changes
        // one bit of the middle byte and keeps the length, so the size alone can't give the damage
        // away: 0x41 would become 0x51, for example.
        switch (TDamage(damage)) {
            case TDamage::Truncated: bytes.resize(bytes.size() / 2); break;
            case TDamage::BitFlipped: bytes[bytes.size() / 2] ^= 0x10; break;
            case TDamage::ArchiveDatabase:
                // The literal has 15 characters, and the count of 16 takes in its terminating
                // zero, which belongs to the SQLite file signature. With 4080 zero bytes after it
                // the file is 4096 bytes long, a signature with no database behind it.
                bytes = std::string("SQLite format 3", 16) + std::string(4080, '\0');
                break;
            case TDamage::TextFile: bytes = "Котельная 2: уставки на зиму\nАВ1 = 25\n"; break;
        }
        const std::string damaged = start.P.Dir.File(name.toStdString());
        folderforge::WriteFile(damaged, bytes);
        start.Open(damaged);
        const auto shown = start.P.Prompt.Shown;
        QVERIFY2(shown.size() == 1, qPrintable(EndToEndPromptText(start.P.Prompt)));
        QCOMPARE(shown[0].first, std::string("error"));
        QCOMPARE(QString::fromStdString(shown[0].second), told.arg(QString::fromStdString(damaged)));
        QVERIFY(start.Unchanged());
        // The rejected file must be left alone as well, not only the open one.
        QCOMPARE(DamagedBytesOf(damaged), bytes);

        // Still working: another file opens.
        TRegConfig other = rec.Served;
        other.DeviceDescription = "Цех 5";
        const std::string good = start.P.Dir.File("цех.cfg");
        other.SaveToFile(good);
        start.Open(good);
        // The prompts were not cleared, so a count still at one means that opening the good file
        // added no message.
        QCOMPARE(start.P.Prompt.Shown.size(), std::size_t(1));
        QCOMPARE(start.P.Form().Document().Config.DeviceDescription, std::string("Цех 5"));
        QCOMPARE(start.P.Form().Document().FileName, good);
    }

    // A name that is no file (a pipe above all, whose open would wait for a
    // writer for good), or an empty file, given on the command line or
    // through File > Open as a configuration or an event log: told by what
    // it is, and the program goes on with what it had.
    void NoFileIsToldByWhatItIsWithoutBlocking() {
        TConfiguredRecorder rec;
        TDamagedStart start(rec.Served);
        QVERIFY2(start.P.Prompt.Shown.empty(), qPrintable(EndToEndPromptText(start.P.Prompt)));
        std::vector<std::pair<std::string, std::string>> cases;
        // Each kind of non-file is made once per extension, as a configuration and as an event
        // log, and the expected text carries the reason that belongs to that kind.
        for (const char* ext : {".cfg", ".evt"})
            for (const auto& other : testsupport::MakeNonFiles(start.P.Dir.Path.string(), ext))
                cases.emplace_back(other.Path, "Ошибка: не удалось открыть \"" + other.Path + "\": " + other.Reason);
        const std::string empty = start.P.Dir.File("пустой.cfg");
        folderforge::WriteFile(empty, "");
        cases.emplace_back(empty, "Ошибка чтения файла \"" + empty + "\"\nФайл пуст.");
        for (const auto& [path, told] : cases) {
            // Each path goes through the open window first and then through a second set of forms
            // started with it as an argument. Clearing the prompts on each turn lets the check
            // below demand exactly one message.
            for (const bool commandLine : {false, true}) {
                const std::string how = (commandLine ? "command line: " : "File > Open: ") + path;
                start.P.Prompt.Shown.clear();
                // The watchdog is set up before the open and asked afterwards; if Stop() returns
                // true, the open counts as blocked and the test fails.
                testsupport::TFifoWatchdog watchdog(path);
                if (commandLine) {
                    // These forms live only in this block, beside the window that start holds.
                    // Their document must stay empty, as they had nothing open before.
                    TConfiguratorForms forms({path});
                    QVERIFY2(forms.Main->Document().Config.Empty, how.c_str());
                } else {
                    start.Open(path);
                }
                QVERIFY2(!watchdog.Stop(), ("the open blocked, " + how).c_str());
                const auto& shown = start.P.Prompt.Shown;
                QVERIFY2(shown.size() == 1, qPrintable(QString::fromStdString(how + "\n") +
                                                       EndToEndPromptText(start.P.Prompt)));
                QCOMPARE(shown[0].first, std::string("error"));
                // A prefix test: rfind with position 0 can match only at the start, so the program
                // may add more text after the expected words.
                QVERIFY2(shown[0].second.rfind(told, 0) == 0, (how + "\n" + shown[0].second).c_str());
                // Checked on the command-line turn too, where a second set of forms must not
                // disturb the window already open.
                QVERIFY2(start.Unchanged(), how.c_str());
            }
        }
    }

    void StoppedWriteIsToldAndChangesNothing_data() {
        QTest::addColumn<int>("stop");
        QTest::newRow("other model") << int(TStop::OtherModel);
        QTest::newRow("other factory number") << int(TStop::OtherFactoryNumber);
        QTest::newRow("silent mid-write") << int(TStop::SilentMidWrite);
    }

    void StoppedWriteIsToldAndChangesNothing() {
        QFETCH(int, stop);
        TConfiguredRecorder rec;
        // The edited description makes the file differ from the recorder, while model and factory
        // number still agree. The silent case therefore passes both checks and gets as far as
        // writing.
        TRegConfig config = rec.Served;
        config.DeviceDescription = "Цех 5";
        // The configuration of another model, as that recorder holds it.
        std::unique_ptr<TConfiguredRecorder> other;
        if (TStop(stop) == TStop::OtherModel) {
            emulator::RecorderProfile profile = emulator::MakeConfigProfile("2.1.100");
            // The measuring record's model byte.
            profile.InfoRecords[0][8] = 50;
            other = std::make_unique<TConfiguredRecorder>(Link::Tcp, profile);
            // This replaces the edited copy as a whole, description included.
            config = other->Served;
            // Guards the setup: the patched byte must really arrive as the model code and differ
            // from the connected recorder's, or the case would not test the model check.
            QCOMPARE(config.Info.ModelCode, 50u);
            QVERIFY(config.Info.ModelCode != rec.Served.Info.ModelCode);
        }
        if (TStop(stop) == TStop::OtherFactoryNumber) config.Info.FactoryNumber += 1;
        TDamagedStart start(config);
        QVERIFY2(start.P.Prompt.Shown.empty(), qPrintable(EndToEndPromptText(start.P.Prompt)));
        EndToEndConnect(start.P.Form(), rec, Link::Tcp, 1);
        // The configuration records go out on function 102: the first is
        // answered, then the recorder falls silent.
        if (TStop(stop) == TStop::SilentMidWrite)
            rec.Session.Dev().AddFault({emulator::FaultKind::NoReply, 102, 2, 0, 0});
        TDeviceDialogDriver driver;
        // Only the silent case agrees to the write. The other two cancel at the question, so
        // nothing may reach the recorder.
        driver.Boxes = {PressInBox(TStop(stop) == TStop::SilentMidWrite ? "Да" : "Отмена")};
        QVERIFY(EndToEndChoose(start.P.Form(), "CfgWriteAction"));
        QVERIFY2(start.P.Prompt.Shown.empty(), qPrintable(EndToEndPromptText(start.P.Prompt)));
        const QString device = QString::fromStdString(rec.Session.Transport().Name());
        QVERIFY(!driver.Texts.isEmpty());
        // The question closes the first box in all three cases. A mismatch is told in front of it
        // in the same box, which is why the cases below look at the start of that text.
        QVERIFY(driver.Texts[0].endsWith(QStringLiteral("Вы действительно хотите записать конфигурацию?")));
        switch (TStop(stop)) {
            case TStop::OtherModel:
            case TStop::OtherFactoryNumber:
                QCOMPARE(driver.Texts.size(), 1);
                QVERIFY2(driver.Texts[0].startsWith(TStop(stop) == TStop::OtherModel
                                                        ? QStringLiteral("Модель регистратора отличается:\n")
                                                        : QStringLiteral("Заводской номер регистратора отличается:\n")),
                         qPrintable(driver.Texts[0]));
                QCOMPARE(driver.Lines.last(), QStringLiteral("Отмена"));
                break;
            case TStop::SilentMidWrite: {
                // The broken-off write is told in a retry box, here cancelled.
                QCOMPARE(driver.Texts.size(), 2);
                // Carriage returns are dropped so that the expected text can be written with plain
                // line feeds.
                const QString told = QString(driver.Texts[1]).remove('\r');
                QVERIFY2(told.startsWith(QStringLiteral("Конфигурация \"АВ1\":\n") + device +
                                         QStringLiteral(": Ошибка чтения данных\n")),
                         qPrintable(told));
                break;
            }
        }
        // Holds for the broken-off write too: records already sent must not alter the open
        // document or its file.
        QVERIFY(start.Unchanged());
        if (TStop(stop) == TStop::SilentMidWrite)
            QVERIFY(rec.Count(102) >= 2);  // begun, then unanswered
        else
            QVERIFY(!rec.Wrote());

        // Still working: the recorder's own configuration reads.
        rec.Session.Dev().ClearFaults();
        // A fresh driver starts with no answers planned, so the button meant for the write can't
        // be pressed during the read.
        TDeviceDialogDriver reader;
        QVERIFY(EndToEndChoose(start.P.Form(), "CfgReadAction"));
        QVERIFY2(start.P.Prompt.Shown.empty(), qPrintable(EndToEndPromptText(start.P.Prompt)));
        // The title is now built from the recorder's model, number and connection, which shows
        // that the document came from the device and no longer from the file.
        QCOMPARE(start.P.Form().Document().Title,
                 rtl::Format("%s №%u, %s", rec.Served.Info.GetModelName(), rec.Served.Info.FactoryNumber,
                             rec.Session.Transport().GetFullDescription(TConfiguredRecorder::Unit)));
        // Left out after the broken-off write, because its first record was answered and the
        // recorder may no longer hold its original description.
        if (TStop(stop) != TStop::SilentMidWrite)
            QCOMPARE(start.P.Form().Document().Config.DeviceDescription, std::string("Котельная 2"));
    }
};

RS_WINDOW_TEST(EndToEndDamagedInputTest);
#include "EndToEndDamagedInputTest.moc"
