/*
 * Drives the recorder picker and the recorder description grid with clicks and keys against
 * temporary archives, then checks the dialogs' public fields and the database rows. A fixture owns
 * the archive and the dialog together; a test sets the dialog's inputs, shows it, acts on its grid
 * and presses a button. The windows are opened with show(), so control stays with the test and
 * results can be read straight after a click. In the description tests the dialog edits a shared
 * description object in memory, and rows reach the archive when the test calls SaveToDB.
 */
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

#include "PickerFixture.h"
#include "archivemodel/CfgImportFixtures.h"
#include "archivemodel/Regdesc.h"
#include "support/ScreenshotFolder.h"
#include "support/WindowTests.h"
#include "ui/EditorGrid.h"
#include "ui/Utilsunit.h"
#include "viewer/Deviceselectdialog.h"
#include "viewer/core/Devicedescgrid.h"

using namespace pickertest;
using namespace Viewer;

namespace {

// The base class is built before the member, so the archive module exists when the dialog is bound
// to it, and it outlives the dialog on the way down.
struct TSelect : TPickerArchive {
    TSelect() : Dialog(Archive.Module) {}
    // A failed QVERIFY in this helper returns from the helper, not from the test that called it;
    // the test is marked failed but runs on.
    void Show() {
        Dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Dialog));
    }
    // Checks the result and the closing as well, so a test that calls it needs to look at the
    // picked recorders alone. It fits accepted picks, not refusals.
    void Ok() {
        Dialog.Button1->click();
        QCOMPARE(Dialog.result(), int(QDialog::Accepted));
        QVERIFY(!Dialog.isVisible());
    }
    TDeviceSelectDialog Dialog;
};

// A recorder configuration as its file gives it, and its descriptions
// filled from it and a fresh archive, as the import does.
struct TDescribe {
    // The initializers run in the order the members are declared: Archive comes before Desc, which
    // takes its connection. The dialog then gets plain pointers to Desc and Config, both owned
    // here.
    explicit TDescribe(const std::string& name = "Котельная 2", int analog = 2, int discrete = 1)
        : Config(archivemodeltest::ThroughFile(archivemodeltest::Recorder(archivemodeltest::Firmware2x).AI(analog).DI(discrete).Make(),
                                               [&](TRegConfig& c) { c.DeviceDescription = name; })),
          Desc(&Archive.Conn) {
        Desc.Assign(*Config);
        Dialog.Desc = &Desc;
        Dialog.Config = Config.get();
    }
    void Show() {
        Dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Dialog));
    }
    // CellRect answers in the grid's coordinates while mouse events belong to its viewport, hence
    // the mapping. An empty rectangle has no usable centre to click, so it fails here instead of
    // sending the click astray.
    void ClickCell(int col, int row) {
        EditorGrid& g = *Dialog.Grid1;
        const QRect r = g.CellRect(col, row);
        QVERIFY(!r.isEmpty());
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.viewport()->mapFrom(&g, r.center()));
    }
    // Declared first, so the temporary settings are in place before the other members are built
    // and go away after them. Dialog is last for the opposite reason: it is destroyed before the
    // objects it points to.
    testsupport::TempSettings Settings;
    archivemodeltest::TFreshArchive Archive;
    std::unique_ptr<TRegConfig> Config;
    RegArchive::TRegDesc Desc;
    TDeviceDescDialog Dialog;
};

}  // namespace

// QtTest runs the private slots as test cases. Each builds its own fixture, so no archive or
// dialog is carried from one case to the next.
class DeviceDialogsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void PickingOneOrSeveralRecorders() {
        TSelect s;
        s.Show();
        auto& grid = *s.Dialog.DBGrid1;
        const auto shown = ShownKeys(grid);
        // By name: no name (3), an empty one (2), then "Котельная" (1).
        QCOMPARE(shown, (std::vector<std::int64_t>{3, 2, 1}));

        // Several allowed, nothing marked: the current one and its text.
        ClickCell(grid, 1, 1);
        // Row 1 of 3, 2, 1 is recorder 2. Its name is empty, so the text is made of its number and
        // model.
        s.Ok();
        QCOMPARE(s.Dialog.Devices, std::vector<std::int64_t>{2});
        QCOMPARE(s.Dialog.DeviceText, std::string("№5678 M2"));
        QVERIFY(!s.Dialog.DeviceQuery.Active());

        // Marked, in marking order, without a text.
        s.Show();
        grid.setFocus();
        // Row 2 is recorder 1 and row 0 is recorder 3. Marking from the bottom up gives 1, 3,
        // which the shown order 3, 2, 1 could not give.
        ClickCell(grid, 2, 1);
        QTest::keyClick(&grid, Qt::Key_Space);
        ClickCell(grid, 0, 1);
        QTest::keyClick(&grid, Qt::Key_Space);
        s.Ok();
        QCOMPARE(s.Dialog.Devices, (std::vector<std::int64_t>{1, 3}));
        QCOMPARE(s.Dialog.DeviceText, std::string());

        // Select-all: every recorder in the order shown.
        s.Show();
        grid.setFocus();
        grid.ClickTitle(1, false);  // by number
        QTest::keyClick(&grid, Qt::Key_A, Qt::ControlModifier);
        s.Ok();
        QCOMPARE(s.Dialog.Devices, (std::vector<std::int64_t>{3, 1, 2}));
        QCOMPARE(s.Dialog.DeviceText, std::string());
    }

    void LocateDeviceOpensOnItAndPicksOne() {
        TSelect s;
        // The three inputs are set before Show, because the dialog places its current row as it
        // opens.
        s.Dialog.LocateDevice = true;
        s.Dialog.AllowMulti = false;
        s.Dialog.DeviceId = 2;
        s.Show();
        auto& grid = *s.Dialog.DBGrid1;
        QCOMPARE(grid.currentIndex().row(), RowOfKey(grid, 2));
        grid.setFocus();
        // With marks not allowed, Space and Ctrl+A must both leave the selection at the current
        // row.
        QTest::keyClick(&grid, Qt::Key_Space);
        QTest::keyClick(&grid, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(grid.SelectionKind(), TDataGrid::TSelectionKind::Current);
        s.Ok();
        QCOMPARE(s.Dialog.Devices, std::vector<std::int64_t>{2});

        // Also with marks allowed, a located pick is a single one.
        s.Dialog.AllowMulti = true;
        s.Dialog.DeviceId = 1;
        s.Show();
        // LocateDevice is still true from the first round, and it outweighs AllowMulti.
        QVERIFY(!grid.MarksAllowed());
        s.Ok();
        QCOMPARE(s.Dialog.Devices, std::vector<std::int64_t>{1});
        QCOMPARE(s.Dialog.DeviceText, std::string("Котельная"));
    }

    void AnEmptyListRefusesOk() {
        TSelect s;
        // The rows go before the dialog is shown, so that it opens on an empty list.
        s.Archive.Module.Connection1.ExecSQL("DELETE FROM device");
        s.Show();
        // Has to exist before the click: the refusal box is up and gone again by the time click()
        // returns.
        TNextBox box;
        s.Dialog.Button1->click();
        QCOMPARE(box.Text, QString("Выберите устройство"));
        QCOMPARE(box.Icon, QMessageBox::Critical);
        QVERIFY(s.Dialog.isVisible());
        QCOMPARE(s.Dialog.focusWidget(), static_cast<QWidget*>(s.Dialog.DBGrid1));
    }

    void RenamingPostsAndTheLayoutIsKept() {
        TSelect s;
        s.Show();
        auto& grid = *s.Dialog.DBGrid1;
        // The row is found by its key, so the test does not depend on where the sort order puts
        // recorder 3.
        EditCell(grid, RowOfKey(grid, 3), 0, "Склад");
        // The post may need the event loop, so the value is polled for.
        QTRY_COMPARE(s.Scalar("SELECT name FROM device WHERE ID=3"), std::string("Склад"));
        grid.setColumnWidth(1, 123);
        // The first title click replaces the sort order, the second with true adds to it: model
        // first, then serial within one model. Leaving by reject() keeps the layout too.
        grid.ClickTitle(2, false);
        grid.ClickTitle(1, true);
        s.Dialog.reject();
        // A second picker reads what the first left in the settings store.
        TDeviceSelectDialog again(s.Archive.Module);
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(again.DBGrid1->columnWidth(1), 123);
        QCOMPARE(again.DBGrid1->SortMarkers(), (std::vector<TSortMarker>{{"model", false}, {"serial", false}}));
        QCOMPARE(ShownKeys(*again.DBGrid1), (std::vector<std::int64_t>{1, 2, 3}));
    }

    void DescriptionSourceLineAndGrid() {
        TDescribe d;
        d.Show();
        const std::string model = d.Config->Info.GetModelName();
        QCOMPARE(d.Dialog.Edit1->text().toStdString(), model + " №4711 (Котельная 2)");
        auto& g = *d.Dialog.Grid1;
        // The three extra rows are the two fixed ones and the recorder's own row, which stands
        // above the channels.
        QCOMPARE(g.RowCount(), static_cast<int>(d.Desc.Channels.size()) + 3);
        QCOMPARE(g.FixedRows(), 2);
        QCOMPARE(g.FixedCols(), 1);
        const double scale = DesignWidthScale(&d.Dialog);
        for (int col = 0; col < 5; ++col) {
            // The cast cuts the fraction off: a width of 75 at a scale of 1.25 would be 93, not
            // 94. The real width may be larger than the designed one, but not smaller.
            QCOMPARE(g.Layout().DesignedColWidth(col), static_cast<int>(TDeviceDescGrid::Widths[col] * scale));
            QVERIFY(g.ColWidth(col) >= g.Layout().DesignedColWidth(col));
        }

        TDescribe unnamed("");
        QCOMPARE(unnamed.Desc.CfgName, std::string());
        unnamed.Show();
        // Without a name the brackets go, but the space after the number stays.
        QCOMPARE(unnamed.Dialog.Edit1->text().toStdString(), model + " №4711 ");
    }

    void ArrowsCopyTheSourceAndOkKeepsTheEdits() {
        TDescribe d;
        // Three starting states: a recorder name to be overwritten, an empty channel name to be
        // filled, and a channel name of its own that must survive clicks on other rows.
        d.Desc.Name = "старое";
        d.Desc.Channels[1].Name = "";
        d.Desc.Channels[2].Name = "своё";
        d.Show();
        d.ClickCell(3, TDeviceDescGrid::RecorderRow);
        QCOMPARE(d.Desc.Name, d.Desc.CfgName);
        // Channel i stands at RecorderRow + 1 + i, so + 2 is Channels[1], and + 3 further down is
        // Channels[2].
        d.ClickCell(3, TDeviceDescGrid::RecorderRow + 2);
        QCOMPARE(d.Desc.Channels[1].Name, d.Desc.Channels[1].CfgName);
        QVERIFY(!d.Desc.Channels[1].Name.empty());
        QCOMPARE(d.Desc.Channels[2].Name, std::string("своё"));

        // The destination takes at most 255 characters.
        d.Dialog.Grid1->setFocus();
        d.Dialog.Grid1->FocusCell(4, TDeviceDescGrid::RecorderRow + 3);
        // The cell editor may appear a little after the focus moves, so it is waited for before it
        // is used.
        QTRY_VERIFY(qobject_cast<QLineEdit*>(d.Dialog.Grid1->Editor()));
        auto* editor = qobject_cast<QLineEdit*>(d.Dialog.Grid1->Editor());
        // Selecting the old text makes the typing replace it; of the 300 characters typed 255 must
        // remain.
        editor->selectAll();
        QTest::keyClicks(editor, QString(300, QLatin1Char('x')));
        QCOMPARE(editor->text().size(), 255);
        // The source columns are read-only.
        d.Dialog.Grid1->FocusCell(1, TDeviceDescGrid::RecorderRow + 3);
        QTRY_VERIFY(qobject_cast<QLineEdit*>(d.Dialog.Grid1->Editor()));
        QVERIFY(qobject_cast<QLineEdit*>(d.Dialog.Grid1->Editor())->isReadOnly());
        d.Dialog.Button1->click();
        QCOMPARE(d.Dialog.result(), int(QDialog::Accepted));
        QCOMPARE(d.Desc.Channels[2].Name, std::string(255, 'x'));

        // The caller stores on OK, in its transaction.
        d.Archive.Conn.StartTransaction();
        d.Desc.SaveToDB(*d.Config);
        d.Archive.Conn.Commit();
        // Rows ends a row with a line break, so this also shows that there is a single device row.
        QCOMPARE(d.Archive.Rows("SELECT name FROM device"), d.Desc.CfgName + "\n");
        QCOMPARE(d.Archive.Rows("SELECT name FROM chinfo WHERE ch_type=" + std::to_string(d.Desc.Channels[2].Channel.ch_type) +
                                " AND ch_index=" + std::to_string(d.Desc.Channels[2].Channel.ch_index)),
                 std::string(255, 'x') + "\n");
    }

    void CancelWritesNothing() {
        TDescribe d;
        d.Show();
        // The arrow changes the description in memory; the fresh archive must still hold no rows
        // after Cancel.
        d.ClickCell(3, TDeviceDescGrid::RecorderRow);
        d.Dialog.Button2->click();
        QCOMPARE(d.Dialog.result(), int(QDialog::Rejected));
        QCOMPARE(d.Archive.Count("device"), 0);
        QCOMPARE(d.Archive.Count("chinfo"), 0);
    }

    // A recorder of many channels scrolls its rows: the window still opens
    // wide enough for the recipient's column that OK writes.
    void TheRecipientColumnShowsWholeForManyChannels() {
        TDescribe d("Котельная 2", 24, 40);
        d.Show();
        d.Dialog.grab().save(testsupport::ScreenshotFolder() + "/device-desc-dialog-many.png");
        EditorGrid& g = *d.Dialog.Grid1;
        // A visible vertical bar takes width away from the columns, which is the case under test.
        // A horizontal maximum of 0 means that nothing is cut off sideways.
        QVERIFY(g.verticalScrollBar()->isVisible());
        QCOMPARE(g.horizontalScrollBar()->maximum(), 0);
        QVERIFY(!g.horizontalScrollBar()->isVisible());
    }

    void Screenshot() {
        // The pictures go to the source tree's documentation when RS_SCREENSHOTS is set, otherwise
        // to the build folder.
        const QString out = qEnvironmentVariableIsSet("RS_SCREENSHOTS") ? qEnvironmentVariable("RS_SOURCE_DIR") + "/docs/screenshots"
                                                                      : qEnvironmentVariable("RS_BINARY_DIR");
        TDescribe d;
        d.Desc.Name = "Котельная";
        d.Desc.Channels[0].Name = "Подача";
        d.Show();
        QVERIFY(d.Dialog.grab().toImage().save(out + "/device-desc-dialog.png"));
    }
};

RS_WINDOW_TEST(DeviceDialogsTest);
#include "DeviceDialogsTest.moc"
