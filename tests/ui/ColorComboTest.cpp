/*
 * Drives a TColorCombo directly and checks how its selected colour, its entries and its two
 * outlets, the AskCustomColor callback and the ColorPicked signal, keep in step. Colours are
 * numbers with blue in the high byte, and ColorNone stands for no colour at all. SetSelectedColor
 * plays the program's part; the user's part is played by emitting activated, which Qt does not do
 * for setCurrentIndex. Each test builds its own combo, so entries added in one do not reach the
 * next.
 */
#include <QSignalSpy>
#include <QtTest>

#include "support/WindowTests.h"
#include "ui/Colorcombo.h"

class ColorComboTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ValuesAreBlueGreenRed() {
        // The red byte is the lowest: 0x00336699 gives red 0x99, green 0x66 and blue 0x33.
        QCOMPARE(TColorCombo::ToQColor(0x00336699), QColor(0x99, 0x66, 0x33));
        QCOMPARE(TColorCombo::FromQColor(QColor(0x99, 0x66, 0x33)), 0x00336699);
        QVERIFY(!TColorCombo::ToQColor(TColorCombo::ColorNone).isValid());
        QCOMPARE(TColorCombo::FromQColor(QColor()), TColorCombo::ColorNone);
    }

    void NoColourShowsAnEmptyFace() {
        TColorCombo combo;
        QCOMPARE(combo.SelectedColor(), TColorCombo::ColorNone);
        QCOMPARE(combo.currentIndex(), -1);
        combo.SetSelectedColor(0x0000FF);
        QCOMPARE(combo.currentText(), QString("Красный"));
        combo.SetSelectedColor(TColorCombo::ColorNone);
        QCOMPARE(combo.currentIndex(), -1);
        QCOMPARE(combo.currentText(), QString());
    }

    void AColourOutsideTheListBecomesTheCustomEntry() {
        TColorCombo combo;
        // Taken before any custom colour is set, so the counts below hold whatever the number of
        // basic colours.
        const int basic = combo.count();
        combo.SetSelectedColor(0x00123456);
        QCOMPARE(combo.count(), basic + 1);
        QCOMPARE(combo.SelectedColor(), 0x00123456);
        // Samples the middle of the 16 by 12 icon, away from any border. 0x00123456 must come out
        // as red 0x56, green 0x34, blue 0x12.
        QCOMPARE(combo.itemIcon(combo.currentIndex()).pixmap(16, 12).toImage().pixelColor(8, 6), QColor(0x56, 0x34, 0x12));
        // A second one reuses the entry.
        combo.SetSelectedColor(0x00654321);
        QCOMPARE(combo.count(), basic + 1);
        QCOMPARE(combo.SelectedColor(), 0x00654321);
    }

    void TheOtherEntryAsksAndCancelKeepsTheColour() {
        TColorCombo combo;
        combo.SetSelectedColor(0x00FF00);
        QSignalSpy picked(&combo, &TColorCombo::ColorPicked);
        // Empty stands for a cancelled question. The lambda captures it by reference, so filling
        // it in later changes the next answer.
        std::optional<TColorCombo::TColor> answer;
        TColorCombo::TColor asked = -1;
        combo.AskCustomColor = [&](TColorCombo::TColor current) {
            asked = current;
            return answer;
        };
        const int other = combo.findText(QString::fromUtf8("Другой…"));
        QVERIFY(other >= 0);
        combo.setCurrentIndex(other);
        Q_EMIT combo.activated(other);
        // The current entry is already the asking one, yet the question gets the colour held
        // before it.
        QCOMPARE(asked, 0x00FF00);
        QCOMPARE(combo.SelectedColor(), 0x00FF00);
        QCOMPARE(combo.currentText(), QString("Лайм"));
        QCOMPARE(picked.count(), 0);

        answer = 0x00ABCDEF;
        Q_EMIT combo.activated(other);
        QCOMPARE(combo.SelectedColor(), 0x00ABCDEF);
        QCOMPARE(picked.count(), 1);
        QCOMPARE(picked.at(0).at(0).toInt(), 0x00ABCDEF);

        // A colour of the list.
        combo.setFocus();
        combo.setCurrentIndex(0);
        Q_EMIT combo.activated(0);
        QCOMPARE(combo.SelectedColor(), 0x000000);
        QCOMPARE(picked.count(), 2);
    }

    // A form's default colour and "нет" above the basic colours; the
    // other entry still asks after them.
    void TopEntriesComeFirstAndKeepTheListWorking() {
        TColorCombo combo;
        const int basic = combo.count();
        combo.SetTopEntry("по умолчанию", 0x00808080);
        combo.SetTopEntry("нет", TColorCombo::ColorNone);
        QCOMPARE(combo.count(), basic + 2);
        combo.SetSelectedColor(0x00808080);
        QCOMPARE(combo.currentIndex(), 0);
        combo.SetSelectedColor(TColorCombo::ColorNone);
        QCOMPARE(combo.currentText(), QString("нет"));
        // The caption identifies a top entry: the same caption again changes its colour and adds
        // no row.
        combo.SetTopEntry("по умолчанию", 0x00FFFFFF);
        QCOMPARE(combo.count(), basic + 2);
        combo.SetSelectedColor(0x00FFFFFF);
        QCOMPARE(combo.currentIndex(), 0);
        combo.SetSelectedColor(0x00010203);
        QCOMPARE(combo.currentText(), QString("Другой цвет"));
        combo.AskCustomColor = [](TColorCombo::TColor) { return std::optional<TColorCombo::TColor>(0x00040506); };
        // Looked up after the custom entry has appeared, since an added row can shift the indexes.
        const int other = combo.findText(QString::fromUtf8("Другой…"));
        Q_EMIT combo.activated(other);
        QCOMPARE(combo.SelectedColor(), 0x00040506);
        // Two top entries and one custom entry, which the answered colour reuses.
        QCOMPARE(combo.count(), basic + 3);
        Q_EMIT combo.activated(1);
        QCOMPARE(combo.SelectedColor(), TColorCombo::ColorNone);
    }
};

RS_WINDOW_TEST(ColorComboTest);
#include "ColorComboTest.moc"
