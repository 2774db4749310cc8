#pragma once
// The number and button edits of the window programs: one set of widgets
// for EditorGrid's cells and for the controls of dialogs, so a value is
// typed, refused and held to its limits the same way in both.
//
// Numbers show the locale's decimal separator and take the point as well;
// a format such as "0.0#####" gives the required and optional decimals.

#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QLineEdit>
#include <QWidget>

#include <string>

class QToolButton;

// A line edit showing a stored text. Changed compares what it holds with
// what it was shown, so that every change counts, typed or set through
// assistive technology (which reaches the edit as a programmatic change and
// leaves its modified flag clear), while an untouched edit, which may have
// cut a longer stored text to its maximum length, changes nothing.
class TTextEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    // As setText; the text as the edit holds it becomes the one Changed compares with.
    void ShowText(const QString& Text) {
        setText(Text);
        FShown = text();
    }
    bool Changed() const { return text() != FShown; }

private:
    QString FShown;
};

// A line edit for a number. With a range (Max > Min) a keystroke that
// takes the number past a limit it cannot come back from is refused, and a
// number still outside the range when read is held to the nearer limit.
class TNumericEdit : public TTextEdit {
public:
    explicit TNumericEdit(QWidget* Parent = nullptr);

    void SetRange(double Min, double Max);
    double Min() const noexcept { return FMin; }
    double Max() const noexcept { return FMax; }
    bool HasRange() const noexcept { return FMax > FMin; }
    void SetFormat(const std::string& Format);
    const std::string& Format() const noexcept { return FFormat; }
    void SetIntegersOnly(bool On);
    bool IntegersOnly() const noexcept { return FIntegersOnly; }

    // Shows the number in the format, as ShowText.
    void SetValue(double Value);
    // The typed number held to the range; an empty text reads as 0 held to
    // it; NaN for a text that is no number.
    double Value() const;

private:
    double FMin = 0;
    double FMax = 0;
    std::string FFormat = "0.##########";
    bool FIntegersOnly = false;
};


// A spin box for a number with decimals, in the locale's format, typed,
// refused and held to its range as a TNumericEdit.
class TSpinEdit : public QDoubleSpinBox {
public:
    explicit TSpinEdit(QWidget* Parent = nullptr);

    // Max <= Min takes any number.
    void SetRange(double Min, double Max);
    // As setValue; the value becomes the one Changed compares with.
    void SetValue(double Value);
    bool Changed() const { return value() != FSet; }

    QString textFromValue(double Value) const override;
    double valueFromText(const QString& Text) const override;
    QValidator::State validate(QString& Text, int& Pos) const override;

private:
    double FSet = 0;
};

// A line edit with a button at its right end.
class TButtonEdit : public QWidget {
public:
    explicit TButtonEdit(QWidget* Parent = nullptr);
    QLineEdit* Edit;
    QToolButton* Button;
};

// A plain whole-number box of a dialog, named for the tests.
QSpinBox* MakeNumberBox(QWidget* Parent, const char* Name, int Min, int Max, int Value);
