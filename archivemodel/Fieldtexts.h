#pragma once
// The texts of archive record columns as the viewer's grids, its dialogs
// and the record exports show them: event log, tapes, labels, totaliser
// reports, channels and devices.
//
// The *FieldText routines take the columns of one row (any of them may be
// NULL) and write into the caller's text. "No text" below means the text
// is left as the caller gave it, so a grid cell the caller cleared stays
// empty; "empty" means the text is cleared.

#include <string>

#include "archive/Database.h"

namespace RegArchive {

// NULL: empty; else the archive time with tenths, in summer time where it
// applies (0 gives the empty text of a missing time).
void EventTimeFieldText(const Db::TValue& time, std::string& text);
// Value NULL: no text; else the value by its state, with prec decimals.
void EventValueFieldText(const Db::TValue& value, const Db::TValue& prec, std::string& text);
// NULL: no text; codes 0 to 19 their names; any other "?".
void EventTypeFieldText(const Db::TValue& type, std::string& text);
// src_type NULL: no text; else the source's channel name, "Расписание №n",
// "Регистратор" or "?". Numbered src_channel + 1.
void EventSourceFieldText(const Db::TValue& srcType, const Db::TValue& srcChannel, const Db::TValue& aiType,
                          std::string& text);
// NULL: empty; else the archive time to the second.
void TapeTimeFieldText(const Db::TValue& time, std::string& text);
// NULL: empty; else at least eight upper-case hexadecimal digits.
void TapeIdFieldText(const Db::TValue& tapeId, std::string& text);
void LabelTimeFieldText(const Db::TValue& time, std::string& text);
// NULL or above 3 (taken unsigned): no text.
void LabelTypeFieldText(const Db::TValue& type, std::string& text);
// ch_type or ch_index NULL: no text; else ChannelShortName.
void ChannelFieldText(const Db::TValue& chType, const Db::TValue& chIndex, const Db::TValue& sType,
                      const Db::TValue& sIndex, std::string& text);
// NULL: no text; 0 to 4 the period names; any other the number taken
// unsigned.
void ReportPeriodFieldText(const Db::TValue& period, std::string& text);
// Either NULL, or a period other than 0 to 3: no text; else the minute
// time as the period shows it (minutes, date, year and month).
void ReportTimeFieldText(const Db::TValue& period, const Db::TValue& ntime, std::string& text);
// A name that is not NULL and not empty: the name; else serial NULL: no
// text; else "№<serial> <model>".
void DeviceNameFieldText(const Db::TValue& name, const Db::TValue& serial, const Db::TValue& model,
                         std::string& text);

// The channel cell of report and label rows: "" without kind or index,
// else the short name with " (<name>)" when the name is not NULL.
std::string ReportChannelText(const Db::TValue& chType, const Db::TValue& chIndex, const Db::TValue& sType,
                              const Db::TValue& sIndex, const Db::TValue& chName);
// Value NULL: ""; a precision of 0 to 6: fixed, 7 digits, that many
// decimals; any other precision or NULL: general, 15 digits.
std::string ReportValueText(const Db::TValue& value, const Db::TValue& prec);
// NULL: ""; 0 to 4 the period names; any other the number.
std::string ReportPeriodText(const Db::TValue& period);

// The label type cell of the label export: NULL ""; 0 to 3 the names;
// any other the number.
std::string LabelTypeText(const Db::TValue& type);

}  // namespace RegArchive
