#include "viewer/Formatfields.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include "viewer/core/Dialogchecks.h"

namespace Viewer {

namespace {

QComboBox* EditableList(const char* const* items, std::size_t count) {
    auto* field = new QComboBox;
    field->setEditable(true);
    field->setInsertPolicy(QComboBox::NoInsert);
    // The list's items begin with what a user types ("hh:nn" of "hh:nn:ss,x"):
    // completing them into the field would store the longer one.
    field->setCompleter(nullptr);
    field->lineEdit()->setMaxLength(FormatMaxLength);
    for (std::size_t i = 0; i < count; ++i) field->addItem(QString::fromUtf8(items[i]));
    return field;
}

void AddFormat(QBoxLayout* layout, const char* caption, QComboBox* field, QLabel* sample) {
    auto* label = new QLabel(QString::fromUtf8(caption));
    label->setBuddy(field);
    layout->addWidget(label);
    layout->addWidget(field);
    layout->addWidget(sample);
    layout->addSpacing(6);
}

}  // namespace

TFormatFields AddFormatFields(QBoxLayout* layout) {
    TFormatFields f{EditableList(DateFormatItems.data(), DateFormatItems.size()), new QLabel(QStringLiteral("date")),
                    EditableList(TimeFormatItems.data(), TimeFormatItems.size()), new QLabel(QStringLiteral("time"))};
    f.Date->setObjectName(QStringLiteral("ComboBox2"));
    f.DateSample->setObjectName(QStringLiteral("Label5"));
    f.Time->setObjectName(QStringLiteral("ComboBox3"));
    f.TimeSample->setObjectName(QStringLiteral("Label7"));
    AddFormat(layout, "Формат &даты (по умолчанию ddddd)", f.Date, f.DateSample);
    AddFormat(layout, "Формат &времени (по умолчанию hh:nn:ss,x)", f.Time, f.TimeSample);
    return f;
}

TValueFields AddValueFields(QFormLayout* layout, int count) {
    TValueFields fields{};
    for (int i = 0; i < count && i < static_cast<int>(ValueTexts.size()); ++i) {
        const TValueText& v = ValueTexts[static_cast<std::size_t>(i)];
        fields[static_cast<std::size_t>(i)] = EditableList(&v.Item, 1);
        fields[static_cast<std::size_t>(i)]->setObjectName(QStringLiteral("ComboBox%1").arg(i + 4));
        layout->addRow(QStringLiteral("значение «%1»").arg(QString::fromUtf8(v.Name)), fields[static_cast<std::size_t>(i)]);
    }
    return fields;
}

std::string FieldText(const QComboBox* field) { return field->currentText().toStdString(); }

void SetFieldText(QComboBox* field, const std::string& text) { field->setEditText(QString::fromStdString(text)); }

void ShowSample(QLabel* sample, const QComboBox* field, const char* defaultFormat, const TMbTimeStamp& at) {
    sample->setText(QString::fromStdString(FormatSample(FieldText(field), defaultFormat, at)));
}

}  // namespace Viewer
