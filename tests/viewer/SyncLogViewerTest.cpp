// The synchronisation log window driven as a user would: its rows, the
// save with each filter and encoding, clearing, and a large log.

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "support/TempSettings.h"
#include "support/WindowTests.h"
#include "sync/Synclist.h"
#include "sync/Synclog.h"
#include "ui/ModalBoxes.h"
#include "ui/Savetextdialog.h"
#include "viewer/Synclogviewer.h"

using RegSynchronizer::TRegSyncHostLog;
using RegSynchronizer::TRegSyncHostLogItem;
using RegSynchronizer::TSyncDeviceItem;

namespace {

// Answers the next save dialog with the file, filter (from 1) and encoding.
void SaveAs(const QString& File, int Filter, int Encoding, QString* Preset = nullptr) {
    QTimer::singleShot(0, [=] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            SaveAs(File, Filter, Encoding, Preset);
            return;
        }
        if (Preset) {
            const QStringList chosen = dialog->selectedFiles();
            *Preset = chosen.isEmpty() ? QString() : QFileInfo(chosen.front()).fileName();
        }
        dialog->selectNameFilter(dialog->nameFilters().at(Filter - 1));
        dialog->findChild<QComboBox*>("EncodingCombo")->setCurrentIndex(Encoding);
        ChooseInFileDialog(*dialog, File);
    });
}

QByteArray Read(const QString& File) {
    QFile f(File);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void AddLine(TRegSyncHostLog& Log, const TSyncDeviceItem* Device, int Kind, const std::string& Text) {
    TRegSyncHostLogItem item;
    item.Time = 46372.5;  // 15.12.2026 12:00:00
    item.Device = Device;
    item.Kind = Kind;
    item.Text = Text;
    Log.Append(item);
}

}  // namespace

class SyncLogViewerTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    std::unique_ptr<testsupport::TempSettings> settings;
    TSyncDeviceItem device;

private Q_SLOTS:
    void initTestCase() {
        settings = std::make_unique<testsupport::TempSettings>();
        device.Address = 17;
    }

    void emptyLogSavesTheHeaderAlone() {
        TRegSyncHostLog log;
        TSyncLogViewerForm form;
        form.Log = &log;
        form.show();
        QCOMPARE(form.ListView1->model()->rowCount(), 0);
        QVERIFY(!form.CleanAction->isEnabled());
        const QString file = dir.filePath("empty.txt");
        SaveAs(file, 1, 2);
        form.SaveAction->trigger();
        QCOMPARE(Read(file), QByteArray("\xEF\xBB\xBF") + "Дата\tАдрес\tСобытие\r\n");
    }

    void rowsAndSeparators_data() {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("separator");
        QTest::newRow("csv filter") << 2 << "log.txt" << QByteArray(";");
        QTest::newRow("txt filter, csv name") << 1 << "log.csv" << QByteArray("\t");
    }
    void rowsAndSeparators() {
        QFETCH(int, filter);
        QFETCH(QString, name);
        QFETCH(QByteArray, separator);
        TRegSyncHostLog log;
        AddLine(log, nullptr, 0, "Подключен к COM1");
        AddLine(log, &device, 3, "ОШИБКА[5] {нет ответа}");
        TSyncLogViewerForm form;
        form.Log = &log;
        form.setWindowTitle(QStringLiteral("Журнал синхронизации COM1 (115200 - нет - 1)"));
        form.show();
        auto* model = form.ListView1->model();
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Время"));
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Адрес"));
        QCOMPARE(model->index(0, 1).data().toString(), QString());  // a line about the connection
        QCOMPARE(model->index(1, 1).data().toString(), QStringLiteral("17"));
        QCOMPARE(model->index(1, 2).data().toString(), QStringLiteral("ОШИБКА[5] {нет ответа}"));
        QVERIFY(!model->index(1, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
        QVERIFY(form.CleanAction->isEnabled());

        const QString file = dir.filePath(name);
        QString preset;
        SaveAs(file, filter, 0, &preset);
        form.SaveAction->trigger();
        QCOMPARE(preset, QStringLiteral("Журнал синхронизации COM1 (115200 - нет - 1).txt"));
        const QByteArray text = Read(file);
        const QList<QByteArray> lines = text.split('\n');
        QCOMPARE(lines.size(), 4);  // three lines and the end after the last
        const QByteArray date = QByteArray::fromStdString(rtl::DateTimeToStr(46372.5));
        // Code page 1251 without a mark: "Дата".
        QVERIFY(lines[0].startsWith("\xC4\xE0\xF2\xE0" + separator));
        QCOMPARE(lines[1], date + separator + separator + "\xCF\xEE\xE4\xEA\xEB\xFE\xF7\xE5\xED \xEA COM1\r");
        QVERIFY(lines[2].startsWith(date + separator + "17" + separator));
    }

    void utf16StartsWithItsMark() {
        TRegSyncHostLog log;
        AddLine(log, &device, 0, "лента 0000002A: добавлена");
        TSyncLogViewerForm form;
        form.Log = &log;
        form.show();
        const QString file = dir.filePath("wide.txt");
        SaveAs(file, 1, 1);
        form.SaveAction->trigger();
        const QByteArray bytes = Read(file);
        QVERIFY(bytes.startsWith("\xFF\xFE"));
        const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                                (bytes.size() - 2) / 2);
        QVERIFY(text.startsWith(QStringLiteral("Дата\tАдрес\tСобытие\r\n")));
        QVERIFY(text.endsWith(QStringLiteral("\t17\tлента 0000002A: добавлена\r\n")));
    }

    void clearedLogStaysEmpty() {
        TRegSyncHostLog log;
        AddLine(log, nullptr, 6, "Синхронизация завершена");
        {
            TSyncLogViewerForm form;
            form.Log = &log;
            form.show();
            form.CleanAction->trigger();
            QCOMPARE(form.ListView1->model()->rowCount(), 0);
            QVERIFY(!form.CleanAction->isEnabled());
            form.CloseAction->trigger();
            QVERIFY(!form.isVisible());
        }
        TSyncLogViewerForm again;
        again.Log = &log;
        again.show();
        QCOMPARE(again.ListView1->model()->rowCount(), 0);
        QCOMPARE(log.Count(), 0);
    }

    void largeLogOpensAtOnce() {
        TRegSyncHostLog log;
        for (int i = 0; i < 100000; ++i) AddLine(log, i % 2 ? &device : nullptr, i % 4, "строка " + std::to_string(i));
        TSyncLogViewerForm form;
        form.Log = &log;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.ListView1->model()->rowCount(), 100000);
        form.ListView1->scrollToBottom();
        QCOMPARE(form.ListView1->model()->index(99999, 2).data().toString(), QStringLiteral("строка 99999"));
        // The rows carry run-dependent texts: the kept pictures are renewed only when asked.
        const QString out = qEnvironmentVariableIsSet("RS_SCREENSHOTS") ? qEnvironmentVariable("RS_SOURCE_DIR") + "/docs/screenshots"
                                                                      : qEnvironmentVariable("RS_BINARY_DIR");
        form.ListView1->scrollToTop();
        if (QDir(out).exists()) QVERIFY(form.grab().save(out + "/sync-log-viewer.png"));
    }
};

RS_WINDOW_TEST(SyncLogViewerTest);
#include "SyncLogViewerTest.moc"
