#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

#include "support/WindowTests.h"
#include "viewer/Rowsetmodel.h"
#include "support/DstOffset.h"
#include "viewer/core/ViewerArchiveFixture.h"

using namespace viewertest;

class RowSetModelTest : public QObject {
    Q_OBJECT
    std::string Db(TViewerArchive& a, const std::string& sql) {
        return archivemodeltest::QueryText(a.Module.Connection1, sql);
    }
    int Column(Viewer::TRowSetModel& m, const QString& title) {
        for (int c = 0; c < m.columnCount(); ++c)
            if (m.headerData(c, Qt::Horizontal).toString() == title) return c;
        return -1;
    }
    // Types text into the cell's editor as a user does and confirms it.
    void TypeInto(QTableView& view, const QModelIndex& index, const QString& text) {
        QCoreApplication::processEvents();  // the last editor goes first
        view.setCurrentIndex(index);
        QTest::keyClick(view.viewport(), Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();  // the delegate commits on a queued call
    }

private Q_SLOTS:
    void ShowsTextsLabelsAndCheckBoxes() {
        testsupport::DstOffset off(0);
        TViewerArchive a;
        a.OpenViews();
        a.OpenDay(a.Module.qEventLog, 10);
        Viewer::TRowSetModel model(a.Module.dsEventLog, {"StartTimeStr", "devname", "type", "src_type", "alarm", "value"});
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QString("время"));
        QCOMPARE(model.headerData(4, Qt::Horizontal).toString(), QString("авария"));
        QCOMPARE(model.data(model.index(0, 0)).toString(), QString("2024.03.10 00:00:00.0"));
        QCOMPARE(model.data(model.index(0, 1)).toString(), QString("Котельная"));
        QCOMPARE(model.data(model.index(0, 2)).toString(), QString("В"));
        QCOMPARE(model.data(model.index(0, 4), Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(model.data(model.index(1, 4), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QVERIFY(!(model.flags(model.index(0, 4)) & (Qt::ItemIsUserCheckable | Qt::ItemIsEditable)));
        QVERIFY(!model.setData(model.index(0, 4), Qt::Unchecked, Qt::CheckStateRole));
        QCOMPARE(model.data(model.index(1, 5)).toString(), QString("1,000"));
        // A new period re-reads the rows.
        a.OpenDay(a.Module.qEventLog, 11);
        QCOMPARE(model.rowCount(), 1);
        a.Module.qEventLog.Close();
        QCOMPARE(model.rowCount(), 0);
        // Closed, the columns keep their headings, calculated ones too.
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QString("время"));
        QCOMPARE(model.headerData(4, Qt::Horizontal).toString(), QString("авария"));
    }

    void TwoLevelTitlesAndClientOrder() {
        TViewerArchive a;
        a.OpenViews();
        Viewer::TRowSetModel model(a.Module.dsAnCh, {"ch_type", "lowvalue", "highvalue", "prec", "loff"});
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QString("Ось значений\nниз"));
        QCOMPARE(model.headerData(4, Qt::Horizontal).toString(), QString("Ось значений\nсетка\nсмещение\nниз"));
        // rows by vindex: АВ2, АВ1 of the second recorder, АВ1
        QCOMPARE(model.data(model.index(0, 0)).toString(), QString("АВ2"));
        QCOMPARE(model.data(model.index(0, 1)).toString(), QString("-5,5"));
        QCOMPARE(model.data(model.index(2, 2)).toString(), QString("100"));
        QCOMPARE(model.data(model.index(0, 0), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
                 Qt::AlignLeft);
        QCOMPARE(model.data(model.index(0, 3), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
                 Qt::AlignRight);
        QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
        QVERIFY(model.flags(model.index(0, 3)) & Qt::ItemIsEditable);
    }

    void EditsThroughTheGridReachTheDatabase() {
        TViewerArchive a;
        a.OpenViews();
        Viewer::TRowSetModel model(a.Module.dsAnCh, {"ch_type", "lowvalue", "prec", "units"});
        QTableView view;
        view.setModel(&model);
        view.resize(600, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy failed(&model, &Viewer::TRowSetModel::EditFailed);

        TypeInto(view, model.index(0, 3), "kPa");
        TypeInto(view, model.index(0, 1), "-7,25");
        TypeInto(view, model.index(0, 2), "3");
        QCOMPARE(failed.count(), 0);
        QCOMPARE(Db(a, "SELECT units, lowvalue, prec FROM history_ch WHERE chinfo_id=2"), std::string("kPa|-7.25|3\n"));
        QCOMPARE(model.data(model.index(0, 1)).toString(), QString("-7,25"));

        TypeInto(view, model.index(0, 2), "x3");
        QCOMPARE(failed.count(), 1);
        QCOMPARE(Db(a, "SELECT prec FROM history_ch WHERE chinfo_id=2"), std::string("3\n"));
        QCOMPARE(a.Module.dsAnCh.State(), Viewer::TEditState::Browse);

        // A refused write is reported and the grid keeps the stored value.
        archivemodeltest::ExecOn(a.Path, "CREATE TRIGGER refuse BEFORE UPDATE ON history_ch "
                                         "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
        TypeInto(view, model.index(0, 3), "bar");
        QCOMPARE(failed.count(), 2);
        QVERIFY(failed.last().at(0).toString().contains("refused"));
        QCOMPARE(model.data(model.index(0, 3)).toString(), QString("kPa"));
        if (qEnvironmentVariableIsSet("RS_GRAB")) view.grab().save(qEnvironmentVariable("RS_GRAB"));
    }
};

RS_WINDOW_TEST(RowSetModelTest);
#include "RowSetModelTest.moc"
