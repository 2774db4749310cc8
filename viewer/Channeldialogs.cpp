#include "viewer/Channeldialogs.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QVBoxLayout>

#include <exception>

#include "archivemodel/Fieldtexts.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "ui/Colorcombo.h"
#include "ui/Helpcontext.h"
#include "ui/Messageboxes.h"
#include "ui/Qtext.h"
#include "viewer/Dialogparts.h"
#include "viewer/core/Datamodule.h"
#include "viewer/core/Rowsetedit.h"
#include "viewer/core/Viewerfieldtexts.h"

namespace Viewer {

namespace {

const Db::TValue NullField;

// A number in the locale's notation or with a point; false for anything else.
bool ParseNumber(QString text, double& value) {
    text = text.trimmed();
    text.replace(QLatin1Char('.'), QLatin1Char(rtl::FormatSettings().DecimalSeparator));
    return rtl::TryStrToFloat(text.toStdString(), value);
}

}  // namespace

TChannelDialog::TChannelDialog(TKind kind, TRowSetEditor& designSource, QWidget* owner)
    : QDialog(owner), FKind(kind), FSource(&designSource) {
    setWindowTitle(QStringLiteral("Параметры канала"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetHelpContext(this, kind == Analog ? 114 : kind == Discrete ? 116 : 117);

    auto* form = new QFormLayout;
    DevNameEdit = ReadOnlyBox(this);
    ChTypeEdit = ReadOnlyBox(this);
    ChNameEdit = ReadOnlyBox(this);
    form->addRow(QStringLiteral("Регистратор"), DevNameEdit);
    form->addRow(QStringLiteral("Канал"), ChTypeEdit);
    form->addRow(QStringLiteral("Описание"), ChNameEdit);
    if (kind == Analog) {
        LowValueEdit = NumberEdit("lowvalue");
        HighValueEdit = NumberEdit("highvalue");
        form->addRow(QStringLiteral("Нижнее\nзначение"), LowValueEdit);
        form->addRow(QStringLiteral("Верхнее\nзначение"), HighValueEdit);
    }
    if (kind != Discrete) {
        PrecBox = new QComboBox(this);
        PrecBox->setObjectName("PrecBox");
        for (int n = 0; n < PrecisionCount; ++n) PrecBox->addItem(Q(PrecisionText(n)));
        connect(PrecBox, qOverload<int>(&QComboBox::activated), this, [this](int i) { StorePrec(i); });
        form->addRow(QStringLiteral("Отображение"), PrecBox);
        UnitsEdit = TextEdit("units");
        form->addRow(QStringLiteral("Ед. изм."), UnitsEdit);
    }
    if (kind != Totaliser) {
        ColorEdit1 = new TColorCombo(this);
        ColorEdit1->setObjectName("ColorEdit1");
        form->addRow(QStringLiteral("Цвет"), ColorEdit1);
    }
    DescriptionEdit = TextEdit("description");
    form->addRow(QStringLiteral("Комментарий"), DescriptionEdit);

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button2 = new QPushButton(QStringLiteral("Отмена"), this);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    auto* main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addLayout(OkCancelRow(Button1, Button2));
    setMinimumWidth(360);
}

QLineEdit* TChannelDialog::NumberEdit(const char* name) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    // Digits, a sign, one separator and an exponent; what passes is parsed on OK.
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[-+]?[0-9]*([.,][0-9]*)?([eE][-+]?[0-9]*)?")), edit));
    connect(edit, &QLineEdit::textEdited, this, [this, name](const QString& t) { Store(name, t, true); });
    return edit;
}

QLineEdit* TChannelDialog::TextEdit(const char* name) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    connect(edit, &QLineEdit::textEdited, this, [this, name](const QString& t) { Store(name, t, false); });
    return edit;
}

void TChannelDialog::SetDataSource(TRowSetEditor& source) { FSource = &source; }

const Db::TValue* TChannelDialog::Field(const char* name) const {
    if (FSource->State() != TEditState::Browse) {
        try {
            return &FSource->FieldByName(name);
        } catch (const Db::EDatabaseError&) {
            return nullptr;
        }
    }
    return FSource->Set().Active() ? FSource->Set().FindField(name) : nullptr;
}

void TChannelDialog::Store(const char* name, const QString& text, bool number) {
    if (FSource->State() == TEditState::Browse) return;
    Db::TField& f = FSource->FieldByName(name);
    if (text.trimmed().isEmpty()) {
        f.SetNullValue();
        return;
    }
    if (!number) {
        f.SetTextValue(text.toStdString());
        return;
    }
    double v = 0;
    if (ParseNumber(text, v)) f.SetFloatValue(v);
}

void TChannelDialog::StorePrec(int index) {
    if (FSource->State() == TEditState::Browse) return;
    Db::TField& f = FSource->FieldByName("prec");
    if (index < 0)
        f.SetNullValue();
    else
        f.SetIntValue(index);
}

void TChannelDialog::LoadBoxes() {
    const auto field = [this](const char* name) -> const Db::TValue& {
        const Db::TValue* f = Field(name);
        return f ? *f : NullField;
    };
    DevNameEdit->setText(Q(FieldTextOf(RegArchive::DeviceNameFieldText, field("devname"), field("serial"), field("model"))));
    ChTypeEdit->setText(Q(FieldTextOf(RegArchive::ChannelFieldText, field("ch_type"), field("ch_index"),
                                      field("s_type"), field("s_index"))));
    ChNameEdit->setText(Q(field("chname").AsString()));
    const auto number = [&](QLineEdit* edit, const char* name) {
        if (!edit) return;
        const Db::TValue& f = field(name);
        edit->setText(f.IsNull() ? QString() : Q(AxisValueText(f.AsFloat())));
    };
    number(LowValueEdit, "lowvalue");
    number(HighValueEdit, "highvalue");
    if (PrecBox) {
        const Db::TValue& p = field("prec");
        const int prec = p.IsNull() ? -1 : p.AsInteger();
        PrecBox->setCurrentIndex(prec >= 0 && prec < PrecisionCount ? prec : -1);
    }
    if (UnitsEdit) UnitsEdit->setText(Q(field("units").AsString()));
    DescriptionEdit->setText(Q(field("description").AsString()));
}

void TChannelDialog::showEvent(QShowEvent* event) {
    LoadBoxes();
    QDialog::showEvent(event);
}

TChannelRefusal TChannelDialog::Check() const {
    TChannelDisplay values;
    const auto value = [this](const char* name) { return Field(name); };
    if (const Db::TValue* p = value("prec"); p && !p->IsNull()) values.Prec = p->AsInteger();
    if (const Db::TValue* f = value("lowvalue"); f && !f->IsNull()) values.LowValue = f->AsFloat();
    if (const Db::TValue* f = value("highvalue"); f && !f->IsNull()) values.HighValue = f->AsFloat();
    if (ColorEdit1) values.Color = ColorEdit1->SelectedColor();
    switch (FKind) {
        case Analog: {
            // A text the field could not take is refused before the checks.
            for (QLineEdit* edit : {LowValueEdit, HighValueEdit}) {
                double v = 0;
                if (!edit->text().trimmed().isEmpty() && !ParseNumber(edit->text(), v))
                    return {edit == LowValueEdit ? TChannelField::LowValue : TChannelField::HighValue,
                            "Ошибка: \"" + edit->text().toStdString() + "\" не является числом"};
            }
            return CheckAnalogChannel(values);
        }
        case Discrete: return CheckDiscreteChannel(values);
        case Totaliser: return CheckTotaliserChannel(values);
    }
    return {};
}

QWidget* TChannelDialog::ControlOf(TChannelField field) const {
    switch (field) {
        case TChannelField::Prec: return PrecBox;
        case TChannelField::LowValue: return LowValueEdit;
        case TChannelField::HighValue: return HighValueEdit;
        case TChannelField::Color: return ColorEdit1;
        case TChannelField::None: break;
    }
    return nullptr;
}

void TChannelDialog::Button1Click() {
    const TChannelRefusal refusal = Check();
    if (!refusal) {
        accept();
        return;
    }
    if (QWidget* control = ControlOf(refusal.Field)) control->setFocus();
    ShowErrorBox(this, refusal.Message);
}

TAnChannelDialog::TAnChannelDialog(TDataModule1& dataModule, QWidget* owner)
    : TChannelDialog(Analog, dataModule.dsAnCh, owner) {
    setObjectName("AnChannelDialog");
}

TDnChannelDialog::TDnChannelDialog(TDataModule1& dataModule, QWidget* owner)
    : TChannelDialog(Discrete, dataModule.dsDnCh, owner) {
    setObjectName("DnChannelDialog");
}

TTTLChannelDialog::TTTLChannelDialog(TDataModule1& dataModule, QWidget* owner)
    : TChannelDialog(Totaliser, dataModule.dsTTLCh, owner) {
    setObjectName("TTLChannelDialog");
}

}  // namespace Viewer
