#pragma once
// The date and time format fields with their live samples and the value
// text fields that the settings and export dialogs share.

#include <array>
#include <string>

#include "base/Mbtimestamp.h"

class QBoxLayout;
class QComboBox;
class QFormLayout;
class QLabel;

namespace Viewer {

struct TFormatFields {
    QComboBox* Date;
    QLabel* DateSample;
    QComboBox* Time;
    QLabel* TimeSample;
};
// The two editable format lists (at most 64 characters) with their labels
// and the samples under them.
TFormatFields AddFormatFields(QBoxLayout* layout);

using TValueFields = std::array<QComboBox*, 4>;
// The first `count` value texts ("нет данных", "обрыв", "логический 0",
// "логический 1"), each editable with its one list item; the rest null.
TValueFields AddValueFields(QFormLayout* layout, int count);

std::string FieldText(const QComboBox* field);
void SetFieldText(QComboBox* field, const std::string& text);
// The sample of `at` in the field's format.
void ShowSample(QLabel* sample, const QComboBox* field, const char* defaultFormat, const TMbTimeStamp& at);

}  // namespace Viewer
