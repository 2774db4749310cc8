#include "ui/Editwidgets.h"

#include <QHBoxLayout>
#include <QRegularExpression>
#include <QToolButton>
#include <QValidator>

#include <algorithm>
#include <cmath>

#include "platform/Grid.h"

namespace {

// The shape of a number being typed: sign, digits, one separator, digits.
const QRegularExpression& NumberShape() {
    static const QRegularExpression shape(QStringLiteral("^[-+]?[0-9]*([.,][0-9]*)?$"));
    return shape;
}

bool IsBareSign(const QString& Text) { return Text.isEmpty() || Text == u"-" || Text == u"+"; }

// A number of the right shape being typed into a range. More digits only
// take a number further from zero: past a limit on its own side of zero it
// can never come back, and the keystroke that took it there is refused.
QValidator::State RangeState(const QString& Text, double Min, double Max) {
    if (Text.startsWith(u'-') && Min >= 0) return QValidator::Invalid;
    double v = 0;
    if (IsBareSign(Text) || !rtl::ParseGridNumber(Text.toStdString(), v)) return QValidator::Intermediate;  // "1,"
    if ((v > Max && v > 0) || (v < Min && v < 0)) return QValidator::Invalid;
    return v < Min || v > Max ? QValidator::Intermediate : QValidator::Acceptable;
}

class TNumberValidator : public QValidator {
public:
    explicit TNumberValidator(const TNumericEdit& Edit) : QValidator(const_cast<TNumericEdit*>(&Edit)), FEdit(Edit) {}

    State validate(QString& Input, int&) const override {
        const QString t = Input.trimmed();
        if (!NumberShape().match(t).hasMatch()) return Invalid;
        const qsizetype point = std::max(t.indexOf(u'.'), t.indexOf(u','));
        if (point >= 0) {
            int minDec = 0, maxDec = 0;
            rtl::GridFormatDecimals(FEdit.Format(), minDec, maxDec);
            if (FEdit.IntegersOnly() || t.size() - point - 1 > maxDec) return Invalid;
        }
        if (FEdit.HasRange()) return RangeState(t, FEdit.Min(), FEdit.Max());
        double v = 0;
        return IsBareSign(t) || !rtl::ParseGridNumber(t.toStdString(), v) ? Intermediate : Acceptable;
    }

private:
    const TNumericEdit& FEdit;
};

}  // namespace

TNumericEdit::TNumericEdit(QWidget* Parent) : TTextEdit(Parent) {
    setAlignment(Qt::AlignRight);
    setValidator(new TNumberValidator(*this));
}

void TNumericEdit::SetRange(double Min, double Max) {
    FMin = Min;
    FMax = Max;
}

void TNumericEdit::SetFormat(const std::string& Format) { FFormat = Format; }

void TNumericEdit::SetIntegersOnly(bool On) { FIntegersOnly = On; }

void TNumericEdit::SetValue(double Value) {
    ShowText(QString::fromStdString(rtl::FormatGridNumber(Value, FFormat)));
}

double TNumericEdit::Value() const {
    const QString t = text().trimmed();
    double v = 0;
    if (!t.isEmpty() && !rtl::ParseGridNumber(t.toStdString(), v)) return std::nan("");
    return HasRange() ? std::clamp(v, FMin, FMax) : v;
}

TSpinEdit::TSpinEdit(QWidget* Parent) : QDoubleSpinBox(Parent) {
    setDecimals(0);
    // As a numeric edit: a number still outside the range when read is
    // held to the nearer limit, not replaced by the one shown before.
    setCorrectionMode(CorrectToNearestValue);
    SetRange(0, 0);
}

void TSpinEdit::SetRange(double Min, double Max) {
    if (Max > Min)
        setRange(Min, Max);
    else
        setRange(-1e12, 1e12);
}

void TSpinEdit::SetValue(double Value) {
    setValue(Value);
    FSet = value();
}

QString TSpinEdit::textFromValue(double Value) const {
    return QString::fromStdString(rtl::FormatGridNumber(Value, rtl::GridDecimalsFormat(decimals(), decimals())));
}

double TSpinEdit::valueFromText(const QString& Text) const {
    QString t = Text.trimmed();
    // "2," read before its decimals came is the 2 typed so far.
    if (t.endsWith(u',') || t.endsWith(u'.')) t.chop(1);
    double v = 0;
    if (!rtl::ParseGridNumber(t.toStdString(), v)) return value();
    return std::clamp(v, minimum(), maximum());
}

QValidator::State TSpinEdit::validate(QString& Text, int&) const {
    const QString t = Text.trimmed();
    if (!NumberShape().match(t).hasMatch()) return QValidator::Invalid;
    const qsizetype point = std::max(t.indexOf(u'.'), t.indexOf(u','));
    if (point >= 0 && t.size() - point - 1 > decimals()) return QValidator::Invalid;
    return RangeState(t, minimum(), maximum());
}

TButtonEdit::TButtonEdit(QWidget* Parent) : QWidget(Parent) {
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    Edit = new QLineEdit(this);
    Edit->setFrame(false);
    Button = new QToolButton(this);
    Button->setText(QStringLiteral("…"));
    Button->setFocusPolicy(Qt::NoFocus);
    l->addWidget(Edit, 1);
    l->addWidget(Button);
    setFocusProxy(Edit);
    setAutoFillBackground(true);
}

QSpinBox* MakeNumberBox(QWidget* Parent, const char* Name, int Min, int Max, int Value) {
    auto* box = new QSpinBox(Parent);
    box->setObjectName(Name);
    box->setRange(Min, Max);
    box->setValue(Value);
    return box;
}
