// The first things a new user does on the demo archive, with clicks on the
// real windows: a view made in one pass with two analog channels, a
// discrete one and the recorder's event log, a channel's colour changed,
// the day chosen, the trend drawn in the channels' colours, the table and
// the event log filled, then a preview and a PDF with no printer installed.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QtTest>

#include <cstdlib>
#include <memory>

#include "CalendarClicks.h"
#include "archive/Archiveschema.h"
#include "support/EmulatorSession.h"
#include "support/TempSettings.h"
#include "support/WindowTests.h"
#include "ui/Actionupdater.h"
#include "ui/Colorcombo.h"
#include "sync/Regsynchronizer.h"
#include "sync/Synclist.h"
#include "tools/recorder-emulator/DemoPlant.h"
#include "ui/Mainthread.h"
#include "ui/ModalBoxes.h"
#include "viewer/Channeldialogs.h"
#include "viewer/Channelselectdialog.h"
#include "viewer/Datagrid.h"
#include "viewer/Deviceselectdialog.h"
#include "viewer/Historyconfigdialog.h"
#include "viewer/Historylistgrid.h"
#include "viewer/Mainform.h"
#include "viewer/core/ViewerArchiveFixture.h"
#include "viewer/trend/Printpreviewdialog.h"
#include "viewer/trend/Printsettingsdialog.h"
#include "viewer/trend/Trendview.h"

using Viewer::TViewList;

namespace {

// The colours are chosen so that either byte order shows the same colour.
constexpr std::uint32_t Lime = 0x00FF00, Fuchsia = 0xFF00FF, Teal = 0x808000, Changed = 0x00FFFF;

// Whether some pixel is the colour, either byte order, within what line
// smoothing takes off.
bool HasColour(const QImage& picture, std::uint32_t colour) {
    const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = colour >> 16;
    const auto near = [](const QColor& p, int x, int y, int z) {
        return std::abs(p.red() - x) <= 40 && std::abs(p.green() - y) <= 40 && std::abs(p.blue() - z) <= 40;
    };
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor p = picture.pixelColor(x, y);
            if (near(p, r, g, b) || near(p, b, g, r)) return true;
        }
    return false;
}

// Answers the next display dialogs, one colour each.
void ArmDisplayDialogs(std::vector<std::uint32_t> colours) {
    if (colours.empty()) return;
    WhenShown<Viewer::TChannelDialog>([colours](Viewer::TChannelDialog& c) {
        c.ColorEdit1->SetSelectedColor(static_cast<TColorCombo::TColor>(colours.front()));
        ArmDisplayDialogs({colours.begin() + 1, colours.end()});
        c.Button1->click();
    });
}

// Adds the first `colours.size()` channels the picker offers for the list,
// marked with the space bar, each display dialog answered with the next colour.
void AddFirst(Viewer::THistoryConfigDialog& d, TViewList list, std::vector<std::uint32_t> colours) {
    const auto count = colours.size();
    WhenShown<Viewer::TChannelSelectDialog>([count](Viewer::TChannelSelectDialog& sel) {
        QTRY_VERIFY(!sel.ChannelQuery.IsEmpty());
        Viewer::TDataGrid& grid = *sel.DBGrid2;
        grid.setFocus();
        grid.setCurrentIndex(grid.model()->index(0, 1));
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) QTest::keyClick(&grid, Qt::Key_Down);
            QTest::keyClick(&grid, Qt::Key_Space);
        }
        sel.Button1->click();
    });
    ArmDisplayDialogs(std::move(colours));
    d.Grid(list)->setFocus();
    d.ListAction(list, 0)->trigger();
}

// The demo recorder's day up to 10 May 2024 15:00, downloaded through the
// real wire path into a new archive, as ./run demo makes it.
void MakeDemoArchive(const std::string& file) {
    emulator::PlantOptions options;
    options.End = rtl::EncodeDateTime(2024, 5, 10, 15, 30, 0, 0);
    testsupport::ArchiveSession recorder(emulator::MakePlantProfile(options), testsupport::Link::Tcp, 1, "road");
    Db::TConnection conn;
    conn.SetProviderName("SQLite");
    conn.SetDatabase(file);
    RegArchive::CreateDatabase(conn);
    TQtMainThread main;
    RegSynchronizer::TSyncList list;
    auto entry = std::make_unique<RegSynchronizer::TSyncDeviceItem>();
    entry->Interface = 1;
    entry->Host = "mbtcp://127.0.0.1:" + std::to_string(recorder.Emulator().TcpPort());
    entry->Address = 1;
    entry->Timeout = 1000;
    entry->EventLog = entry->Report = true;
    entry->Tags = false;
    list.Add(std::move(entry));
    list.BuildHosts();
    bool finished = false;
    {
        RegSynchronizer::TRegSynchronizer sync(main);
        sync.DB.SetConnection(&conn);
        sync.WaitHook = [](RegSynchronizer::TSyncWait kind, std::uint32_t ms) {
            return kind == RegSynchronizer::TSyncWait::DatabaseLock ? ms : 0u;
        };
        sync.OnFinish = [&](RegSynchronizer::TRegSynchronizer&) { finished = true; };
        sync.Start(list);
        QTRY_VERIFY_WITH_TIMEOUT(finished, 60000);
    }
    conn.Disconnect();
}

}  // namespace

class NewUserRoadTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void FromAnEmptyViewListToAPdf() {
        archivemodeltest::TTempDataHome home;
        testsupport::TempSettings settings;
        testsupport::TempDir dir;
        const std::string file = dir.File("archive.vtq");
        MakeDemoArchive(file);
        Viewer::TDataModule1 module;
        Viewer::TMainForm form;
        form.LoadViewerSettings();
        form.BindArchive(module);
        form.resize(1100, 720);
        form.show();
        QVERIFY(form.OpenSQLiteDatabase(file, false));
        QCOMPARE(archivemodeltest::QueryText(module.Connection1, "SELECT count(*) FROM history"), std::string("0\n"));
        BoxCatcher boxes;

        WhenShown<Viewer::THistoryConfigDialog>([&](Viewer::THistoryConfigDialog& d) {
            // Typed through the input method: the key simulation knows Latin letters only.
            QInputMethodEvent typed;
            typed.setCommitString("котельная");
            QApplication::sendEvent(d.Edit1, &typed);
            d.PageControl1->setCurrentIndex(1);
            AddFirst(d, TViewList::Analog, {Lime, Fuchsia});
            d.PageControl1->setCurrentIndex(2);
            AddFirst(d, TViewList::Discrete, {Teal});
            // The recorder's event log: the one recorder the picker offers.
            d.PageControl1->setCurrentIndex(4);
            WhenShown<Viewer::TDeviceSelectDialog>([](Viewer::TDeviceSelectDialog& pick) {
                QTRY_VERIFY(!pick.DeviceQuery.IsEmpty());
                pick.Button1->click();
            });
            d.Grid(TViewList::EventLog)->setFocus();
            d.ListAction(TViewList::EventLog, 0)->trigger();
            // The first analog row's colour changed through Правка.
            d.PageControl1->setCurrentIndex(1);
            const QModelIndex first = d.DBGrid1->model()->index(0, 2);
            QTest::mouseClick(d.DBGrid1->viewport(), Qt::LeftButton, {}, d.DBGrid1->visualRect(first).center());
            WhenShown<Viewer::TAnChannelDialog>([](Viewer::TAnChannelDialog& a) {
                a.ColorEdit1->SetSelectedColor(static_cast<TColorCombo::TColor>(Changed));
                a.Button1->click();
            });
            d.ListAction(TViewList::Analog, 1)->trigger();
            d.Button1->click();
        });
        form.Updater().Update();
        form.Action("HistoryAddAction")->trigger();
        QCOMPARE(boxes.Texts, QStringList());
        QCOMPARE(archivemodeltest::QueryText(module.Connection1,
                                             "SELECT h.name, count(*) FROM history h JOIN history_ch c ON c.history_id = h.id"),
                 std::string("котельная|3\n"));
        QCOMPARE(archivemodeltest::QueryText(module.Connection1, "SELECT count(*) FROM history_event"), std::string("1\n"));

        ClickCalendarDay(*form.Calendar(), QDate(2024, 5, 10));
        QTRY_VERIFY(!module.DetailDelay().Pending());
        QTRY_VERIFY(form.MeasurementGrid()->model()->rowCount() > 0);
        // The day's events of the recorder, as many as the archive holds for it.
        const std::string dayEvents = archivemodeltest::QueryText(
            module.Connection1, "SELECT count(*) FROM eventlog WHERE tstart >= " +
                                    std::to_string(viewertest::At(2024, 5, 10)) + " AND tstart < " +
                                    std::to_string(viewertest::At(2024, 5, 11)));
        QVERIFY(dayEvents != "0\n");
        QTRY_COMPARE(std::to_string(form.Grid(2)->model()->rowCount()) + "\n", dayEvents);
        // Zoomed in to a second a column and scrolled to the tape at 10:00, as the bar does.
        for (int i = 0; i < 3; ++i) {
            form.Updater().Update();
            form.Action("ZoomInAction")->trigger();
        }
        QScrollBar* bar = form.FTrendView->horizontalScrollBar();
        bar->setSliderPosition(10 * 3600 - 20);
        bar->triggerAction(QAbstractSlider::SliderMove);
        QApplication::processEvents();
        const QImage trend = form.FTrendView->grab().toImage();
        const std::string colours =
            archivemodeltest::QueryText(module.Connection1, "SELECT c.vindex, c.chinfo_id, c.color, i.ch_type, i.ch_index, i.s_type, i.s_index, (SELECT count(*) FROM data d WHERE d.chinfo_id = i.ID) FROM history_ch c JOIN chinfo i ON i.ID = c.chinfo_id ORDER BY vindex");
        for (std::uint32_t colour : {Changed, Fuchsia, Teal})
            QVERIFY2(HasColour(trend, colour), (QString::number(colour, 16).toStdString() + " " + colours).c_str());

        const QString pdf = QString::fromStdString(dir.File("trend.pdf"));
        int pages = 0;
        WhenShown<TrendView::TPrintSettingsDialog>([&](TrendView::TPrintSettingsDialog& s) {
            WhenShown<TrendView::TPrintPreviewDialog>([&](TrendView::TPrintPreviewDialog& p) {
                if (auto* w = p.findChild<QPrintPreviewWidget*>()) pages = w->pageCount();
                p.reject();
            });
            s.PreviewButton->click();
            s.PreviewDialog->ConfirmPrint = [&](QPrinter& printer) {
                printer.setOutputFormat(QPrinter::PdfFormat);
                printer.setOutputFileName(pdf);
                return true;
            };
            s.PrintButton->click();
        });
        form.Updater().Update();
        form.Action("ChartPrintAction")->trigger();
        QCOMPARE(boxes.Texts, QStringList());
        QVERIFY(pages >= 1);
        QFile written(pdf);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.read(5) == "%PDF-");
    }
};

RS_WINDOW_TEST(NewUserRoadTest);
#include "NewUserRoadTest.moc"
