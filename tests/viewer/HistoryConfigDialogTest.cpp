// The view editor opened by the main window's edit action on the fixture
// archive, inside the window's transaction: its pages and grids, the list
// actions with their questions, the OK check and a Cancel that leaves the
// archive as it was.
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <functional>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QPushButton>
#include <QTreeWidget>

#include "support/ScreenshotFolder.h"
#include "support/WindowTests.h"
#include "ui/ModalBoxes.h"
#include "support/ConfigBuilder.h"
#include "support/FolderForge.h"
#include "support/TapeForge.h"
#include "support/TempSettings.h"
#include "ui/Actionupdater.h"
#include "ui/Messageboxprompt.h"
#include "ui/Colorcombo.h"
#include "viewer/Channelcfgdialog.h"
#include "viewer/Channeldialogs.h"
#include "viewer/Channelselectdialog.h"
#include "viewer/Datagrid.h"
#include "viewer/Deviceselectdialog.h"
#include "viewer/Historyconfigdialog.h"
#include "viewer/Historylistgrid.h"
#include "viewer/Mainform.h"
#include "viewer/core/ViewerArchiveFixture.h"

using namespace viewertest;
using Viewer::TViewList;

namespace {

// Picks and display dialogs answered by the test.
struct TPickers final : Viewer::THistoryConfigWindows {
    // The chinfo ids handed to the editor as the user's pick, in the order in which they are to be
    // added.
    std::vector<std::int64_t> Channels;
    // Stands for the display dialog: it may change the pending row and the colour, and its result
    // is OK or Cancel. Left empty, it counts as OK with nothing changed.
    std::function<bool(Viewer::TRowSetEditor&, std::uint32_t&)> Dialog;
    bool SelectChannels(int, int, std::vector<std::int64_t>& channels, bool& same) override {
        channels = Channels;
        // False makes the editor ask for the display of the channels one by one instead of once
        // for all.
        same = false;
        return true;
    }
    bool EditChannel(TViewList, Viewer::TRowSetEditor& e, std::uint32_t& colour) override {
        return Dialog ? Dialog(e, colour) : true;
    }
    // Answers as a cancelled pick; the test that needs recorders uses the real dialog instead.
    bool SelectDevices(bool, std::int64_t, std::vector<std::int64_t>&) override { return false; }
    void ClearSelection(TViewList) override {}
};

// The main window on the fixture with the view editor as its editor.
struct TWindow {
    // The archive file must be written before it is opened, and the form must be bound to the
    // module before that. RunViewEditor sends the edit action to the Dialog member, which is how
    // the tests reach it. The prompt is swapped last.
    TWindow() {
        Form.LoadViewerSettings();
        Form.BindArchive(Module);
        MakeViewerArchive(File);
        Form.OpenSQLiteDatabase(File, false);
        Form.RunViewEditor = [this](int page) { return Dialog.Execute(page); };
        Previous = SetPrompt(&Boxes);
    }
    // Runs before the members are destroyed, so the global prompt does not point to Boxes once
    // that is gone.
    ~TWindow() { SetPrompt(Previous); }
    // Runs the edit action with `act` inside the shown editor.
    void Edit(std::function<void(Viewer::THistoryConfigDialog&)> act) {
        // Arranged before the action is triggered, since trigger() comes back after the editor has
        // closed. Therefore `act` has to end the dialog itself, by accept, reject or a button, or
        // the test would hang.
        WhenShown<Viewer::THistoryConfigDialog>([act](Viewer::THistoryConfigDialog& d) {
            if (!QTest::qWaitForWindowExposed(&d)) qWarning("the editor was not exposed");
            act(d);
        });
        Form.Action("HistoryEditAction")->trigger();
    }
    // The result is plain text: columns are joined by "|" and a row ends with a line break, as in
    // "2|кг|255|6\n".
    std::string Rows(const std::string& sql) { return archivemodeltest::QueryText(Module.Connection1, sql); }

    // The order of the members matters from here on. The temporary folders and settings come
    // before the module and the form that work in them, File needs Dir, and Dialog is built from
    // Module, Pickers and Form, so it stands last and is destroyed first.
    archivemodeltest::TTempDataHome Home;
    testsupport::TempSettings Settings;
    testsupport::TempDir Dir;
    std::string File = Dir.File("plant.vtq");
    TMessageBoxPrompt Boxes;
    TPrompt* Previous = nullptr;
    Viewer::TDataModule1 Module;
    Viewer::TMainForm Form;
    TPickers Pickers;
    Viewer::THistoryConfigDialog Dialog{Module, &Pickers, &Form};
};

QString Cell(QTableView* grid, int row, int column) {
    return grid->model()->index(row, column).data().toString();
}

// Marks the rows, the first of them current.
void SelectRows(QTableView* grid, std::initializer_list<int> rows) {
    // Starts from no selection, because the rows below are added to what is there.
    grid->clearSelection();
    // An empty list has no first element to read, so the current row is left alone then. NoUpdate
    // moves the current row without selecting it.
    if (rows.size()) grid->selectionModel()->setCurrentIndex(grid->model()->index(*rows.begin(), 0),
                                                             QItemSelectionModel::NoUpdate);
    // Select adds to the selection instead of replacing it, and Rows widens the one index to its
    // whole row.
    for (int r : rows)
        grid->selectionModel()->select(grid->model()->index(r, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

}  // namespace

// Most cases gather values inside the editor and compare them after Edit has returned. A failed
// check inside the callback would leave it early, before the line that closes the modal dialog.
class HistoryConfigDialogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void PagesGridsAndTheirTitles() {
        TWindow w;
        QStringList tabs, titles, analog;
        int pageShown = -1;
        QString colourText, gridMode;
        w.Edit([&](Viewer::THistoryConfigDialog& d) {
            pageShown = d.PageControl1->currentIndex();
            for (int i = 0; i < d.PageControl1->count(); ++i) tabs << d.PageControl1->tabText(i);
            QTableView* g = d.DBGrid1;
            for (int c = 0; c < g->model()->columnCount(); ++c)
                titles << g->model()->headerData(c, Qt::Horizontal).toString();
            // The text of a row is its channel name and the two ends of its value axis, from
            // columns 1, 4 and 5.
            for (int r = 0; r < g->model()->rowCount(); ++r) analog << Cell(g, r, 1) + " " + Cell(g, r, 4) + " " + Cell(g, r, 5);
            // The model holds the raw value and the delegate decides what is shown, so the
            // delegate is asked directly. The colour column must give no text.
            colourText = static_cast<QStyledItemDelegate*>(g->itemDelegateForIndex(g->model()->index(2, 3)))
                             ->displayText(g->model()->index(2, 3).data(), QLocale());
            // The value 1 is passed in by hand, so this checks the wording of the mode whatever
            // the cell holds.
            gridMode = static_cast<QStyledItemDelegate*>(g->itemDelegateForIndex(g->model()->index(0, 8)))
                           ->displayText(QString("1"), QLocale());
            d.PageControl1->setCurrentIndex(1);
            const QString out = testsupport::ScreenshotFolder();
            d.grab().save(out + "/history-config-analog.png");
            d.reject();
        });
        QCOMPARE(pageShown, 0);
        QCOMPARE(tabs, (QStringList{"&Параметры", "&Аналоговые входы/выходы", "&Дискретные  входы/выходы", "&Сумматоры",
                                    "&Журнал событий", "&Метки", "Параметры отображения"}));
        // The part of a title before "|" is a heading shared by neighbouring columns. Columns 6
        // and 7 are left out of the comparison.
        QCOMPARE(titles.mid(0, 6), (QStringList{"Регистратор", "канал", "описание", "цвет", "Ось значений|низ",
                                                "Ось значений|верх"}));
        QCOMPARE(titles.mid(8), (QStringList{"сетка|режим", "сетка|шаг", "смещение|низ", "смещение|верх", "Комментарий"}));
        // vindex order; the axis values as "0.#######"
        QCOMPARE(analog, (QStringList{"АВ2 -5,5 12,25", "АВ1 0 1", "АВ1 0 100"}));
        QCOMPARE(colourText, QString());
        QCOMPARE(gridMode, QString("фиксированный"));
    }

    void DeleteAsksBySelectionAndCancelLeavesTheArchive() {
        TWindow w;
        // The whole archive as text, taken before the editor opens its transaction, to be compared
        // after the Cancel.
        const auto before = archivemodeltest::DumpDatabase(w.Module.Connection1);
        // One round of deleting: the rows to select, or all of them through selectAll, and the
        // button pressed in the question.
        struct TStep {
            std::initializer_list<int> Rows;
            bool All;
            QString Answer;
        };
        QStringList questions;
        QList<int> left;
        QString defaults;
        w.Edit([&](Viewer::THistoryConfigDialog& d) {
            d.PageControl1->setCurrentIndex(1);
            Viewer::TListGrid* g = d.DBGrid1;
            // The number picks the action of a list: 0 adds, 1 edits, 2 deletes, 3 moves up and 4
            // moves down.
            QAction* del = d.ListAction(TViewList::Analog, 2);
            // Starting from three rows, "Нет" and "Отмена" keep all three, "Да" on rows 0 and 2
            // leaves one, and the last step deletes that one. The order matters, as each step
            // works on what the step before has left.
            const TStep steps[] = {
                {{1}, false, "Нет"},
                {{0, 2}, false, "Отмена"},
                {{0, 2}, false, "Да"},
                {{}, true, "Да"},
            };
            for (const TStep& step : steps) {
                if (step.All)
                    g->selectAll();
                else
                    SelectRows(g, step.Rows);
                SeenBox box;
                AnswerNextBox(box, [&, answer = step.Answer](QMessageBox& b) {
                    // The captions are strung together, so one string proves that the default was
                    // "Нет" in all four questions.
                    defaults += b.defaultButton() ? b.defaultButton()->text() : QString("-");
                    PressButton(b, answer);
                });
                del->trigger();
                // A missing box or one with another icon becomes a text of its own, and the
                // comparison below then shows which step went wrong.
                questions << (box.Shown && box.Icon == QMessageBox::Question ? box.Text : QString("no question"));
                left << g->model()->rowCount();
            }
            d.reject();
        });
        // One row is named by its description and several are counted. After selectAll the
        // question speaks of all channels, even though a single row is left by then.
        QCOMPARE(questions, (QStringList{"Удалить канал X1?", "Удалить 2 канала?", "Удалить 2 канала?",
                                         "Удалить все каналы?"}));
        QCOMPARE(left, (QList<int>{3, 3, 1, 0}));
        QCOMPARE(defaults, QString("НетНетНетНет"));
        // The grid was empty at the end, yet the archive is unchanged: the deletions were made
        // inside the transaction that Cancel rolls back.
        QCOMPARE(archivemodeltest::DumpDatabase(w.Module.Connection1), before);
    }

    void OkWantsANameOnTheFirstPage() {
        TWindow w;
        SeenBox box;
        bool stayed = false;
        int page = -1;
        w.Edit([&](Viewer::THistoryConfigDialog& d) {
            // Begins on another page, so that the jump back to page 0 on refusal can be seen.
            d.PageControl1->setCurrentIndex(3);
            d.Edit1->clear();
            // clear() does not emit textEdited. Typing a letter and deleting it leaves the field
            // just as empty, but by way of real editing.
            QTest::keyClicks(d.Edit1, "x");
            QTest::keyClick(d.Edit1, Qt::Key_Backspace);
            AnswerNextBox(box, [](QMessageBox& b) { PressButton(b, "OK"); });
            d.Button1->click();
            // Read right after the refused click; the same dialog must still be open for the
            // second try.
            stayed = d.isVisible();
            page = d.PageControl1->currentIndex();
            // typed as the input method hands non-Latin text over
            QInputMethodEvent typed;
            typed.setCommitString(QString::fromUtf8("Новое имя"));
            // sendEvent delivers at once, so the name is in the field when OK is pressed again.
            QApplication::sendEvent(d.Edit1, &typed);
            d.Button1->click();
        });
        QVERIFY(box.Shown);
        QCOMPARE(box.Text, QString("Введите название вида"));
        QCOMPARE(box.Icon, QMessageBox::Critical);
        QVERIFY(stayed);
        QCOMPARE(page, 0);
        QCOMPARE(w.Rows("SELECT name FROM history WHERE id=1"), std::string("Новое имя\n"));
    }

    void AddEditAndMoveInsideTheTransaction() {
        TWindow w;
        // Both channels are in the view already, so this also shows that a channel can be added a
        // second time.
        w.Pickers.Channels = {1, 2};
        // Runs for each added channel and gives both rows the same units and the colour 0x0000FF,
        // stored as 255.
        w.Pickers.Dialog = [](Viewer::TRowSetEditor& e, std::uint32_t& colour) {
            e.FieldByName("units").SetTextValue("кг");
            colour = 0x0000FF;
            return true;
        };
        bool upFirst = true, downLast = true;
        int rows = 0;
        QString painted;
        w.Edit([&](Viewer::THistoryConfigDialog& d) {
            d.ListAction(TViewList::Analog, 0)->trigger();
            rows = d.DBGrid1->model()->rowCount();
            // Up on the first row and Down on the last are off.
            d.DBGrid1->setCurrentIndex(d.DBGrid1->model()->index(0, 0));
            // The actions are switched on and off a little after the current row changes, so their
            // state is read after a pause.
            QTest::qWait(300);
            upFirst = d.ListAction(TViewList::Analog, 3)->isEnabled();
            d.DBGrid1->setCurrentIndex(d.DBGrid1->model()->index(4, 0));
            QTest::qWait(300);
            downLast = d.ListAction(TViewList::Analog, 4)->isEnabled();
            d.ListAction(TViewList::Analog, 3)->trigger();  // the last added one place up
            // After the move the last row is the one that was added first. Its colour cell gives
            // the raw number.
            painted = Cell(d.DBGrid1, 4, 3);
            d.accept();
        });
        QCOMPARE(rows, 5);
        QVERIFY(!upFirst);
        QVERIFY(!downLast);
        QCOMPARE(painted, QString("255"));
        // The channels were added as 1, 2 at places 6 and 7; moving the last one up swaps them to
        // 2, 1. Asking for vindex above 5 leaves out the rows the fixture brought along.
        QCOMPARE(w.Rows("SELECT chinfo_id, units, color, vindex FROM history_ch WHERE history_id=1 AND vindex>5 "
                        "ORDER BY vindex"),
                 std::string("2|кг|255|6\n1|кг|255|7\n"));
    }

    void BulkAddFromATapeWritesTheTickedChannels() {
        TWindow w;
        // A recorder with two analog inputs and the serial number 4660, from which a whole tape
        // file is forged for the import to read.
        TRegConfig cfg;
        testsupport::ConfigBuilder builder(0x02019D00);
        builder.AI(2).Pages(4, 16);
        builder.Device().Signals({0, 1, 2, 3});
        builder.Build(cfg);
        cfg.Info.FactoryNumber = 4660;
        for (auto& ch : cfg.AI) ch.Signal = 1;
        const std::string file = w.Dir.File("tape.540");
        const forge::Bytes bytes = forge::WholeTapeV2(cfg, 0x02019D00, 0, 4660, 0x2A, 0, {}, {});
        folderforge::WriteFile(file, bytes);
        int before = -1, after = -1;
        QString caption;
        w.Edit([&](Viewer::THistoryConfigDialog& d) {
            before = d.DBGrid1->model()->rowCount();
            // Both dialogs open within the one trigger() below, first the file dialog and then the
            // channel dialog, so both answers are arranged beforehand.
            WhenShown<QFileDialog>([file](QFileDialog& f) {
                ChooseInFileDialog(f, QString::fromStdString(file));
            });
            WhenShown<Viewer::TChannelCfgDialog>([&caption](Viewer::TChannelCfgDialog& c) {
                caption = c.windowTitle();
                // The channels are children of a group item. The loop also copes with a missing
                // group: nothing is ticked then, and the counts below fail.
                QTreeWidgetItem* inputs = c.ListView1->topLevelItem(0);
                for (int i = 0; inputs && i < inputs->childCount(); ++i) inputs->child(i)->setCheckState(0, Qt::Checked);
                c.AddAction->trigger();
            });
            // Returns when both dialogs are done, so the row count on the next line already
            // includes the new channels.
            d.AddFromTapeAction->trigger();
            after = d.DBGrid1->model()->rowCount();
            d.accept();
        });
        QVERIFY2(caption.startsWith("Конфигурация №4660, "), qPrintable(caption));
        QCOMPARE(before, 3);
        // The three rows of the fixture and the two inputs of the tape.
        QCOMPARE(after, 5);
        // Goes from the view's rows over the channels to the recorder's number, which shows that
        // the new rows belong to the recorder of the tape: channel type 0, indexes 0 and 1.
        QCOMPARE(w.Rows("SELECT device.serial, chinfo.ch_type, chinfo.ch_index FROM history_ch JOIN chinfo ON "
                        "chinfo.id = chinfo_id JOIN device ON device.id = chinfo.device_id WHERE history_id = 1 AND "
                        "device.serial = 4660 ORDER BY vindex"),
                 std::string("4660|0|0\n4660|0|1\n"));
    }

    // The program's own pickers: the channel select dialog and one analog
    // display dialog per channel, or one for all with the shared box ticked.
    void TheRealPickersBehindTheAnalogAdd() {
        // One round of adding channels 1 and 2: whether they share one display dialog, how many
        // dialogs must appear, and the rows expected in the end as "channel|colour".
        struct TCase {
            bool Same;
            int CancelAt;  // the display dialog answered with Cancel, 0 for none
            int Dialogs;
            std::string Added;
        };
        // Shared settings need one dialog and still colour both rows. A Cancel in the second of
        // two dialogs drops the second channel but keeps the first.
        for (const TCase& c : {TCase{true, 0, 1, "1|255\n2|255\n"}, TCase{false, 0, 2, "1|255\n2|255\n"},
                               TCase{false, 2, 2, "1|255\n"}}) {
            TWindow w;
            // Without pickers of its own the editor opens the program's real dialogs.
            w.Dialog.SetPickers(nullptr);
            int dialogs = 0;
            // Held in a std::function so that the callback can arm itself again for the next
            // dialog. It captures local variables by reference, which is sound because Edit
            // returns before they go out of scope.
            std::function<void()> arm = [&] {
                WhenShown<Viewer::TAnChannelDialog>([&](Viewer::TAnChannelDialog& a) {
                    ++dialogs;
                    a.ColorEdit1->SetSelectedColor(0x0000FF);
                    if (dialogs == c.CancelAt) {
                        a.Button2->click();
                    } else {
                        // No poll left behind for a later test's dialog.
                        if (dialogs < c.Dialogs) arm();
                        // The next dialog has been arranged for by now, as it can come up once
                        // this one closes.
                        a.Button1->click();
                    }
                });
            };
            w.Edit([&](Viewer::THistoryConfigDialog& d) {
                WhenShown<Viewer::TChannelSelectDialog>([&](Viewer::TChannelSelectDialog& sel) {
                    // Moves to recorder 1 through the query; the channel list beside it then has
                    // to catch up.
                    sel.DeviceQuery.Locate("ID", 1);
                    QTest::qWait(500);  // the channel list follows its recorder after a pause
                    sel.DBGrid2->SelectAllRows();
                    sel.CheckBox1->setChecked(c.Same);
                    sel.Button1->click();
                });
                arm();
                d.ListAction(TViewList::Analog, 0)->trigger();
                d.accept();
            });
            QCOMPARE(dialogs, c.Dialogs);
            QCOMPARE(w.Rows("SELECT chinfo_id, color FROM history_ch WHERE vindex > 5 ORDER BY vindex"), c.Added);
        }
    }

    // The grid holds the focus while the pickers and display dialogs are
    // up: their windows taking it must not post the pending row.
    void AddAndEditWithTheFocusInTheGrid() {
        TWindow w;
        w.Dialog.SetPickers(nullptr);
        // Collects the message boxes that appear on the way; the test expects none, and the texts
        // tell what happened if one does.
        BoxCatcher boxes;
        w.Edit([&](Viewer::THistoryConfigDialog& d) {
            d.PageControl1->setCurrentIndex(1);
            d.DBGrid1->setFocus();
            // A widget has the focus only in an active window, which the window system may grant
            // late, so it is waited for.
            QTRY_VERIFY(d.DBGrid1->hasFocus());
            WhenShown<Viewer::TChannelSelectDialog>([&](Viewer::TChannelSelectDialog& sel) {
                sel.DeviceQuery.Locate("ID", 1);
                QTest::qWait(500);  // the channel list follows its recorder after a pause
                sel.DBGrid2->setFocus();
                sel.DBGrid2->ToggleMark(1);  // T2
                sel.Button1->click();
            });
            WhenShown<Viewer::TAnChannelDialog>([&](Viewer::TAnChannelDialog& a) {
                a.ColorEdit1->SetSelectedColor(0x00FF00);
                a.Button1->click();
            });
            d.ListAction(TViewList::Analog, 0)->trigger();
            // After the two dialogs have closed, the editor may not be the active window again,
            // and without that the grid cannot take the focus.
            d.activateWindow();
            d.DBGrid1->setFocus();
            QTRY_VERIFY2(d.DBGrid1->hasFocus(), qPrintable(boxes.Texts.join("|")));
            // The added row, the last in order, clicked and its colour changed through Правка.
            const QModelIndex last = d.DBGrid1->model()->index(d.DBGrid1->model()->rowCount() - 1, 2);
            QTest::mouseClick(d.DBGrid1->viewport(), Qt::LeftButton, {}, d.DBGrid1->visualRect(last).center());
            // The click must move the data row along with the grid, since the edit action works on
            // the module's current row.
            QCOMPARE(w.Module.QueryAnCh.FieldByName("chinfo_id").AsLargeInt(), std::int64_t{2});
            WhenShown<Viewer::TAnChannelDialog>([&](Viewer::TAnChannelDialog& a) {
                a.ColorEdit1->SetSelectedColor(0xFF0000);
                a.Button1->click();
            });
            d.ListAction(TViewList::Analog, 1)->trigger();
            d.accept();
        });
        QCOMPARE(boxes.Texts, QStringList());
        // 16711680 is 0xFF0000, the colour from the second dialog. The 0x00FF00 given on adding
        // would read 65280.
        QCOMPARE(w.Rows("SELECT chinfo_id, color FROM history_ch WHERE vindex > 5 ORDER BY vindex"),
                 std::string("2|16711680\n"));
        // Browse means that no edited row is left hanging.
        QCOMPARE(w.Module.dsAnCh.State(), Viewer::TEditState::Browse);
    }

    void APendingRowIsPostedWhenItsGridLosesTheFocus() {
        TWindow w;
        w.Edit([&](Viewer::THistoryConfigDialog& d) {
            d.PageControl1->setCurrentIndex(1);
            d.DBGrid1->setFocus();
            // Lets the grid's focus change be handled first, so that leaving it later is a real
            // loss of focus.
            QApplication::processEvents();
            Viewer::TRowSetEditor& e = w.Module.dsAnCh;
            // Opens the row for editing through the module and never calls a post, so storing the
            // value is left to the grid and the editor.
            e.Edit();
            e.FieldByName("units").SetTextValue("Па");
            d.Button1->setFocus();  // leaving the grid
            QApplication::processEvents();
            d.accept();
        });
        QCOMPARE(w.Rows("SELECT count(*) FROM history_ch WHERE units='Па'"), std::string("1\n"));
        QCOMPARE(w.Module.dsAnCh.State(), Viewer::TEditState::Browse);
    }

    void EventLogRecordersFromTheDeviceSelectDialog() {
        TWindow w;
        w.Dialog.SetPickers(nullptr);
        QString deleteQuestion;
        w.Edit([&](Viewer::THistoryConfigDialog& d) {
            d.PageControl1->setCurrentIndex(4);
            WhenShown<Viewer::TDeviceSelectDialog>([](Viewer::TDeviceSelectDialog& sel) {
                // Marks every recorder, including the one the view has already.
                sel.DBGrid1->SelectAllRows();
                sel.Button1->click();
            });
            d.ListAction(TViewList::EventLog, 0)->trigger();
            // Row 0 is the recorder the view had before the add. The question must name it, and
            // "Нет" keeps it for the count below.
            SelectRows(d.DBGrid4, {0});
            SeenBox box;
            AnswerNextBox(box, [](QMessageBox& b) { PressButton(b, "Нет"); });
            d.ListAction(TViewList::EventLog, 2)->trigger();
            deleteQuestion = box.Text;
            d.accept();
        });
        QCOMPARE(deleteQuestion, QString("Удалить устройство Котельная?"));
        // every recorder of the archive added after the one the view had
        QCOMPARE(w.Rows("SELECT count(*), count(DISTINCT device_id), min(vindex) FROM history_event WHERE "
                        "history_id = 1 AND vindex > 0"),
                 std::string("3|3|1\n"));
    }

    void GridCellsEditInPlaceAndCopyAsText() {
        TWindow w;
        QString copied;
        QStringList shown;
        w.Edit([&](Viewer::THistoryConfigDialog& d) {
            d.PageControl1->setCurrentIndex(1);
            QTableView* g = d.DBGrid1;
            // The grid mode through its pick list, the decimals through their spin box.
            const QModelIndex mode = g->model()->index(0, 8);
            auto* pick = static_cast<QStyledItemDelegate*>(g->itemDelegateForIndex(mode));
            // The editor is made the way the view would make it, but owned here. Deleting a child
            // widget takes it off its parent, so the viewport will not delete it again.
            std::unique_ptr<QWidget> box(pick->createEditor(g->viewport(), {}, mode));
            // Entry 1 of the pick list is stored as the number 1, as the query after OK confirms.
            static_cast<QComboBox*>(box.get())->setCurrentIndex(1);
            pick->setModelData(box.get(), g->model(), mode);
            shown << pick->displayText(g->model()->index(0, 8).data(), QLocale());
            // The channel's own columns stay read-only.
            shown << QString::number(int(g->model()->flags(g->model()->index(0, 2)) & Qt::ItemIsEditable));
            // Rows 0 and 2 with row 1 left out, so the copied text shows that the selection is
            // copied and not a block of rows.
            SelectRows(g, {0, 2});
            g->setFocus();
            QTest::keySequence(g, QKeySequence::Copy);
            copied = QApplication::clipboard()->text();
            d.accept();
        });
        // The "0" is the editable flag masked out of the description cell: not set.
        QCOMPARE(shown, (QStringList{"фиксированный", "0"}));
        QCOMPARE(w.Rows("SELECT gridmode FROM history_ch WHERE chinfo_id = 2"), std::string("1\n"));
        const QStringList lines = copied.split('\n');
        // Two rows give exactly two parts, so no line break follows the last row and no title line
        // comes first.
        QCOMPARE(lines.size(), 2);
        // Cells are separated by tabs and copied as displayed: the mode as its word, and the
        // colour as nothing, which leaves two tabs side by side.
        QVERIFY2(lines[0].startsWith("Котельная\tАВ2\tT2\t\t-5,5\t12,25\t2\tbar\tфиксированный"), qPrintable(lines[0]));
        QVERIFY2(lines[1].startsWith("Котельная\tАВ1\tT1\t\t0\t100"), qPrintable(lines[1]));
    }
};

RS_WINDOW_TEST(HistoryConfigDialogTest);
#include "HistoryConfigDialogTest.moc"
