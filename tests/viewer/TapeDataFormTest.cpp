// The tape data window over real stored samples: its columns, rows and
// times, the channel choice, stepping through the tape list and the
// tape's configuration.

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QTableView>
#include <QtTest>

#include "support/TempSettings.h"
#include "support/WindowTests.h"
#include "ui/Actionupdater.h"
#include "ui/Htmlpane.h"
#include "ui/ModalBoxes.h"
#include "viewer/Channelselectdialog.h"
#include "viewer/Datagrid.h"
#include "viewer/Tapedataform.h"
#include "viewer/core/Datamodule.h"
#include "viewer/Viewconfigdialog.h"
#include "viewer/core/Rowsetedit.h"
#include "viewer/core/TapeDataFixture.h"

using namespace viewertest;
using Viewer::TTapeDataForm;

class TapeDataFormTest : public QObject {
    Q_OBJECT
    testsupport::TempSettings Settings;

    struct TOpen : TTapeArchive {
        Viewer::TRowSetEditor TapeEditor{Tapes, "ID"};
        TTapeDataForm Form;
        std::vector<Viewer::TTapeChannel> Picked;
        TOpen() {
            Form.SetConnection(&Connection);
            Form.ExportSettings().DateFmt = "dd.mm.yyyy";
            Form.ExportSettings().TimeFmt = "hh:nn:ss";
            Form.DeviceId = static_cast<std::int32_t>(Device);
            Form.TapeList = &TapeEditor;
            Form.SelectChannels = [this](std::int32_t device, std::vector<Viewer::TTapeChannel>& channels) {
                if (device != Device) return false;
                channels = Picked;
                return true;
            };
            Form.show();
        }
        void Pick(std::vector<Viewer::TTapeChannel> channels) {
            Picked = std::move(channels);
            Form.SelectChannelsAction->trigger();
        }
        QString Cell(int row, int column) { return Form.Grid()->model()->index(row, column).data().toString(); }
        QString Title(int column) { return Form.Grid()->model()->headerData(column, Qt::Horizontal).toString(); }
    };

private Q_SLOTS:
    void ColumnsRowsAndCaptions() {
        TOpen o;
        QVERIFY(QTest::qWaitForWindowExposed(&o.Form));
        QCOMPARE(o.Form.windowTitle(), QString("Просмотр данных"));
        QAbstractItemModel& m = *o.Form.Grid()->model();
        QCOMPARE(m.columnCount(), 1);
        QCOMPARE(m.rowCount(), 0);
        QCOMPARE(o.Title(0), QString("Время"));
        QCOMPARE(o.Form.Grid()->horizontalHeader()->sectionSize(0), TTapeDataForm::TimeColumnWidth);

        o.Pick({o.Channel(0, 0), o.Channel(0, 1)});
        QCOMPARE(m.columnCount(), 3);
        QCOMPARE(m.rowCount(), 3600);
        QCOMPARE(o.Title(1), QString("АВ1\nТемпература"));
        QCOMPARE(o.Title(2), QString("АВ2"));
        QCOMPARE(o.Form.Grid()->horizontalHeader()->sectionSize(2), TTapeDataForm::ChannelColumnWidth);
        QCOMPARE(o.Cell(0, 0), QString("10.03.2024 23:57:00"));
        QCOMPARE(o.Cell(1800, 0), QString("11.03.2024 00:00:00"));
        QCOMPARE(o.Cell(1800, 2), QString::number(7 * 1800 + 1));
        QCOMPARE(m.data(m.index(5, 1), Qt::TextAlignmentRole).toInt() & Qt::AlignRight, int(Qt::AlignRight));

        // Fewer channels: the surplus column goes, the kept one keeps its width.
        o.Form.Grid()->horizontalHeader()->resizeSection(1, 123);
        o.Pick({o.Channel(0, 1)});
        QCOMPARE(m.columnCount(), 2);
        QCOMPARE(o.Form.Grid()->horizontalHeader()->sectionSize(1), 123);
        QCOMPARE(o.Title(1), QString("АВ2"));
        QCOMPARE(o.Cell(10, 1), QString::number(7 * 10 + 1));
    }

    void StepsThroughTheTapeList() {
        TOpen o;
        o.Pick({o.Channel(0, 0)});
        o.Form.Updater().Update();
        QVERIFY(!o.Form.PrevTapeAction->isEnabled());
        QVERIFY(o.Form.NextTapeAction->isEnabled());
        o.Form.NextTapeAction->trigger();
        QCOMPARE(o.Cell(0, 0), QString("11.03.2024 00:03:00"));
        QCOMPARE(o.Tapes.FieldByName("tape_id").AsInteger(), 0x2B);
        o.Form.Updater().Update();
        QVERIFY(!o.Form.NextTapeAction->isEnabled());
        QVERIFY(o.Form.PrevTapeAction->isEnabled());
        // Reloading stays on the tape.
        o.Form.RefreshAction->trigger();
        QCOMPARE(o.Tapes.FieldByName("tape_id").AsInteger(), 0x2B);
        QCOMPARE(o.Cell(0, 0), QString("11.03.2024 00:03:00"));
        o.Form.PrevTapeAction->trigger();
        QCOMPARE(o.Cell(0, 0), QString("10.03.2024 23:57:00"));
        QCOMPARE(o.Form.Grid()->model()->rowCount(), 3600);
    }

    void ShowsTheTapesConfiguration() {
        TOpen o;
        QString title, page;
        WhenShown<TViewConfigDialog>([&](TViewConfigDialog& d) {
            title = QString::fromStdString(d.FileName);
            page = d.Pane()->toPlainText();
            d.ExitAction()->trigger();
        });
        o.Form.ConfigAction->trigger();
        QCOMPARE(title, QString("0000002A.540"));
        QVERIFY(page.contains("0000002A.540"));

        // Without its configuration block the tape has none to show.
        archivemodeltest::ExecOn(o.Path, "UPDATE tape SET cfg_id=NULL");
        SeenBox seen;
        AnswerNextBox(seen, [](QMessageBox& box) { box.accept(); });
        o.Form.ConfigAction->trigger();
        QCOMPARE(seen.Text, QString("Ошибка загрузки конфигурации [2]"));
        QCOMPARE(seen.Title, QString("Tallo"));
    }

    void PicksThroughTheChannelPicker() {
        TTapeArchive a;
        Viewer::TDataModule1 module;
        module.InitSQLiteConnection();
        module.Connection1.SetDatabase(a.Path);
        module.Connection1.Connect();
        Viewer::TChannelSelectDialog picker(module);
        bool fixed = false;
        int typeHi = -1;
        QString title;
        WhenShown<Viewer::TChannelSelectDialog>([&](Viewer::TChannelSelectDialog& d) {
            fixed = d.DeviceFixed && d.MultiSelect && d.DeviceId == a.Device;
            typeHi = d.TypeHi;
            title = d.windowTitle();
            QTRY_VERIFY(d.ChannelQuery.Active() && d.ChannelQuery.RecordCount() == 3);
            d.DBGrid2->ToggleMark(0);
            d.DBGrid2->ToggleMark(2);
            d.Button1->click();
        });
        std::vector<Viewer::TTapeChannel> channels;
        QVERIFY(Viewer::PickTapeChannels(picker, static_cast<std::int32_t>(a.Device), channels));
        QVERIFY(fixed);
        QCOMPARE(typeHi, 3);
        QCOMPARE(title, QString("Выбор канала"));
        QCOMPARE(channels.size(), std::size_t{2});
        // The picked channels carry what the columns show.
        for (const auto& c : channels) {
            const Viewer::TTapeChannel stored = a.Channel(c.ch_type, c.ch_index);
            QCOMPARE(c.ID, stored.ID);
            QCOMPARE(QString::fromStdString(c.name), QString::fromStdString(stored.name));
            QVERIFY(!c.ChannelName.empty());
        }
    }

    void Screenshot() {
        const QString out = qEnvironmentVariableIsSet("RS_SCREENSHOTS") ? qEnvironmentVariable("RS_SOURCE_DIR") + "/docs/screenshots"
                                                                      : qEnvironmentVariable("RS_BINARY_DIR");
        TOpen o;
        o.Form.resize(900, 420);
        o.Pick({o.Channel(0, 0), o.Channel(0, 1), o.Channel(2, 0)});
        QVERIFY(QTest::qWaitForWindowExposed(&o.Form));
        QVERIFY(o.Form.grab().save(out + "/tallo-tape-data.png"));
    }
};

RS_WINDOW_TEST(TapeDataFormTest);
#include "TapeDataFormTest.moc"
