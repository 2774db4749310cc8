#pragma once
// What the viewer's printed report reads: the channel figures of the view
// over a range cut into periods ("Расчет2", a row per period with a block
// of fields per channel, and "Расчет", a row per channel and period), the
// event log, the totaliser records and the tags of the range over the data
// module's report sets, and the variables of category "Параметры".
//
// The figures come from the archive model's TRegReport; the feed chooses
// the channels, range and periods and answers the engine from the result.
// Window thread only: the engine walks the data module's sets.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archivemodel/Channelreport.h"
#include "platform/DateTime.h"
#include "report/data/Reportdata.h"
#include "viewer/core/Viewerstartup.h"

namespace Viewer {

class TDataModule1;

// The report dialog's choices.
struct TReportRequest {
    rtl::TDateTime Start = 0;  // as entered, with the summer hour
    rtl::TDateTime End = 0;
    // Interim totals of this many minutes; 0 one period over the range.
    std::int32_t SplitMinutes = 0;
    std::vector<std::int64_t> Channels;  // chinfo_id, in list order
    TTTLReportPeriods Periods = AllTTLReportPeriods;
    std::int64_t ViewId = 0;
    std::string ViewName;
};

// "report.period IN (1, 3)" of the set's periods in ascending order;
// "report.period IN (0)" for an empty set.
std::string ReportPeriodCondition(TTTLReportPeriods periods);

// The fifteen fields of a channel in "Расчет2", after its key and "_".
inline constexpr const char* ReportChannelSuffixes[15] = {
    "_рег", "_описание", "_коммент", "_т", "_ед", "_ф", "_сумма", "_среднее",
    "_мин", "_макс", "_время", "_обрыв", "_перегруз_время", "_перегруз_отсчеты", "_отсчеты"};

// "Расчет2"'s fields: "Период", "Начало", "Конец", then the suffixed
// fields of each channel with data (a key), in channel order.
std::vector<std::string> ReportTotalFields(const RegArchive::TRegReport& report);

// The figure or text of one channel's period, by the field's name
// ("сумма", "коммент", ...); Empty outside the field's condition.
// `overloads`: the overload fields are answered ("Расчет2" only).
Report::TReportValue ReportChannelValue(const RegArchive::TRegReportChannel& channel, std::size_t period,
                                        std::string_view field, bool overloads);
// "Расчет2" row `row`; Empty past the periods or without channels.
Report::TReportValue ReportTotalValue(const RegArchive::TRegReport& report, std::int64_t row, std::string_view field);
// "Расчет" row `row`: period row div n of channel row mod n.
Report::TReportValue ReportChannelRowValue(const RegArchive::TRegReport& report, std::int64_t row,
                                           std::string_view field);

class TReportFeed {
public:
    explicit TReportFeed(TDataModule1& module) : FModule(module) {}

    // Computes the figures on the module's connection, binds the report
    // sets to the range and fills `data` with the five datasets and the
    // variables. Errors (a range that is not a range, database errors)
    // reach the caller, the figures emptied.
    void Fill(const TReportRequest& request, Report::TReportData& data);
    // Empties the figures; the datasets of `data` must be cleared first.
    void Clear() noexcept { FReport.Clear(); }

    const RegArchive::TRegReport& Figures() const noexcept { return FReport; }

private:
    void BindSets(const TReportRequest& request, double begin, double end);
    void AddVariables(const TReportRequest& request, double begin, double end, Report::TReportData& data) const;

    TDataModule1& FModule;
    RegArchive::TRegReport FReport;
};

}  // namespace Viewer
