#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "PickerFixture.h"
#include "support/WindowTests.h"
#include "ui/Colorcombo.h"
#include "viewer/Channeldialogs.h"
#include "viewer/core/Datamodule.h"

using namespace pickertest;
using namespace Viewer;

namespace {

struct TChannelEdit : TPickerArchive {
    TChannelEdit() { Archive.OpenViews(); }
    TDataModule1& Module() { return Archive.Module; }
    // The caller's part: the row into edit state, its colour into the picker.
    void Begin(TRowSetEditor& source, std::int64_t chinfoId, TChannelDialog& dialog) {
        QVERIFY(source.Locate({{"chinfo_id", TLocateValue(chinfoId)}}));
        source.Edit();
        if (dialog.ColorEdit1) {
            const Db::TField& color = source.FieldByName("color");
            dialog.ColorEdit1->SetSelectedColor(color.IsNull() ? clNoColor : color.AsInteger());
        }
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    }
    // The caller's part after OK.
    void End(TRowSetEditor& source, TChannelDialog& dialog) {
        if (dialog.ColorEdit1) {
            const auto c = dialog.ColorEdit1->SelectedColor();
            if (c == clNoColor)
                source.FieldByName("color").SetNullValue();
            else
                source.FieldByName("color").SetIntValue(c);
        }
        source.Post();
    }
    std::string Column(const std::string& column, std::int64_t historyCh) {
        return Scalar("SELECT " + column + " FROM history_ch WHERE ID=" + std::to_string(historyCh));
    }
};

void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        QTest::keyClicks(edit, text);
}

// Presses OK; the error box's text, or "" when none came.
QString PressOk(TChannelDialog& dialog) {
    TNextBox box;
    dialog.Button1->click();
    if (box.Shown && box.Icon != QMessageBox::Critical) return "not an error box: " + box.Text;
    return box.Text;
}

}  // namespace

class ChannelDialogsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void AnalogBoxesShowTheRecordAndWriteItBack() {
        TChannelEdit e;
        TAnChannelDialog d(e.Module());
        e.Begin(e.Module().dsAnCh, 2, d);
        QCOMPARE(d.windowTitle(), QString("Параметры канала"));
        QCOMPARE(d.DevNameEdit->text(), QString("Котельная"));
        QCOMPARE(d.ChNameEdit->text(), QString("T2"));
        QVERIFY(d.DevNameEdit->isReadOnly());
        QCOMPARE(d.DevNameEdit->focusPolicy(), Qt::NoFocus);
        QCOMPARE(d.LowValueEdit->text(), QString("-5,5"));
        QCOMPARE(d.HighValueEdit->text(), QString("12,25"));
        QCOMPARE(d.PrecBox->currentIndex(), 2);
        QCOMPARE(d.PrecBox->count(), PrecisionCount);
        QCOMPARE(d.PrecBox->itemText(3), QString::fromStdString(PrecisionText(3)));
        QCOMPARE(d.UnitsEdit->text(), QString("bar"));
        // Its colour is NULL: nothing selected, and OK waits for one.
        QCOMPARE(d.ColorEdit1->currentIndex(), -1);
        QCOMPARE(PressOk(d), QString("Выберите цвет отображения тренда"));
        QCOMPARE(d.focusWidget(), static_cast<QWidget*>(d.ColorEdit1));
        QVERIFY(d.isVisible());

        QTest::keyClick(d.ColorEdit1, Qt::Key_Down);
        QVERIFY(d.ColorEdit1->SelectedColor() != clNoColor);
        // An inverted axis is accepted.
        Type(d.LowValueEdit, "10");
        Type(d.HighValueEdit, "0");
        Type(d.UnitsEdit, "kPa");
        d.PrecBox->setFocus();
        QTest::keyClick(d.PrecBox, Qt::Key_Down);
        QCOMPARE(PressOk(d), QString());
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // The dialog left the posting to the caller.
        QCOMPARE(e.Module().dsAnCh.State(), TEditState::Edit);
        QCOMPARE(e.Column("lowvalue", 2), std::string("-5.5"));
        e.End(e.Module().dsAnCh, d);
        QCOMPARE(e.Column("lowvalue", 2), std::string("10"));
        QCOMPARE(e.Column("highvalue", 2), std::string("0"));
        QCOMPARE(e.Column("prec", 2), std::string("3"));
        QCOMPARE(e.Column("units", 2), std::string("kPa"));
        QCOMPARE(e.Column("color", 2), std::to_string(d.ColorEdit1->SelectedColor()));
    }

    void AnalogRefusalsKeepTheDialogOpenOnTheField() {
        struct TCase {
            const char* Low;
            const char* High;
            bool ClearPrec;
            const char* Message;
            const char* Focus;
        } cases[] = {
            {"0", "0,00005", false, "Ошибка: Нижнее и верхнее значения совпадают", "lowvalue"},
            {"1.5", "1,50009", false, "Ошибка: Нижнее и верхнее значения совпадают", "lowvalue"},
            {"", "5", false, "Ошибка: Введите нижнее значение", "lowvalue"},
            {"5", "", false, "Ошибка: Введите верхнее значение", "highvalue"},
            // The precision is asked for before the values.
            {"", "", true, "Выберите формат отображения числа", "PrecBox"},
            {"-", "5", false, "Ошибка: \"-\" не является числом", "lowvalue"},
        };
        for (const TCase& c : cases) {
            TChannelEdit e;
            TAnChannelDialog d(e.Module());
            e.Begin(e.Module().dsAnCh, 1, d);
            QCOMPARE(d.ColorEdit1->SelectedColor(), 255);
            if (c.ClearPrec) e.Module().dsAnCh.FieldByName("prec").SetNullValue();
            Type(d.LowValueEdit, c.Low);
            Type(d.HighValueEdit, c.High);
            QCOMPARE(PressOk(d), QString(c.Message));
            QVERIFY2(d.isVisible(), c.Message);
            QCOMPARE(d.focusWidget()->objectName(), QString(c.Focus));
            d.reject();
            e.Module().dsAnCh.Cancel();
            QCOMPARE(e.Column("lowvalue", 1), std::string("0"));
        }
    }

    void DiscreteAsksOnlyForAColourAndTotaliserOnlyForAPrecision() {
        TChannelEdit e;
        {
            TDnChannelDialog d(e.Module());
            QVERIFY(!d.PrecBox && !d.LowValueEdit && !d.UnitsEdit);
            e.Begin(e.Module().dsDnCh, 3, d);
            QCOMPARE(d.ChNameEdit->text(), QString("D1"));
            QCOMPARE(PressOk(d), QString("Выберите цвет отображения тренда"));
            QTest::keyClick(d.ColorEdit1, Qt::Key_Down);
            QCOMPARE(PressOk(d), QString());
            e.End(e.Module().dsDnCh, d);
            QCOMPARE(e.Column("color", 4), std::to_string(d.ColorEdit1->SelectedColor()));
        }
        {
            TTTLChannelDialog d(e.Module());
            QVERIFY(!d.ColorEdit1 && !d.LowValueEdit);
            // Precision 9 lies outside the list: nothing shown, but it is set.
            e.Begin(e.Module().dsTTLCh, 5, d);
            QCOMPARE(d.PrecBox->currentIndex(), -1);
            QCOMPARE(PressOk(d), QString());
            e.Module().dsTTLCh.Cancel();
        }
        {
            TTTLChannelDialog d(e.Module());
            e.Begin(e.Module().dsTTLCh, 4, d);
            QCOMPARE(d.UnitsEdit->text(), QString("м3"));
            e.Module().dsTTLCh.FieldByName("prec").SetNullValue();
            QCOMPARE(PressOk(d), QString("Выберите формат отображения числа"));
            QCOMPARE(d.focusWidget(), static_cast<QWidget*>(d.PrecBox));
            Type(d.UnitsEdit, "");
            Type(d.DescriptionEdit, "");
            d.PrecBox->setFocus();
            QTest::keyClick(d.PrecBox, Qt::Key_Down);
            QCOMPARE(PressOk(d), QString());
            e.Module().dsTTLCh.Post();
            QVERIFY(d.PrecBox->currentIndex() >= 0);
            QCOMPARE(e.Column("prec", 5), std::to_string(d.PrecBox->currentIndex()));
            QCOMPARE(e.Column("units", 5), std::string(""));
        }
    }

    void FromTheCombinedListEveryBoxShowsTheEditedChannel() {
        TChannelEdit e;
        auto& list = e.Module().dsChannel;
        TAnChannelDialog d(e.Module());
        d.SetDataSource(list);
        // Device 2's channel, not the list's first row.
        e.Begin(list, 6, d);
        QCOMPARE(d.DevNameEdit->text(), QString("№5678 M2"));
        QCOMPARE(d.ChNameEdit->text(), QString("X1"));
        QCOMPARE(d.ChTypeEdit->text().toStdString(), RegArchive::ChannelShortName(0, 0, 0, 0));
        QCOMPARE(d.PrecBox->currentIndex(), 3);
        QCOMPARE(d.HighValueEdit->text(), QString("1"));
        d.reject();
        list.Cancel();
    }

    void Picture() {
        TChannelEdit e;
        TAnChannelDialog d(e.Module());
        e.Begin(e.Module().dsAnCh, 1, d);
        QVERIFY(d.grab().toImage().save(qEnvironmentVariable("RS_BINARY_DIR") + "/an-channel-dialog.png"));
        d.reject();
        e.Module().dsAnCh.Cancel();
    }
};

RS_WINDOW_TEST(ChannelDialogsTest);
#include "ChannelDialogsTest.moc"
