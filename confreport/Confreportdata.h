#pragma once
// The data behind the printed configuration report: the sections a
// configuration offers, the sections the user keeps, the channels that other
// settings refer to, and the datasets and variables handed to the report
// engine. No window here: the dialog reads and drives this object.
//
// Usage:
//     TConfigReportData report;
//     report.SetConfig(&config, sourceText);
//     auto items = report.OfferSections();           // at every showing
//     auto skipped = report.Build(checked, exclude); // before every run
//     engine.Run(report.Data());

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/Regconfig.h"
#include "report/data/Reportdata.h"

enum TConfigReportSection : std::uint8_t {
    crsAI = 0,
    crsAO = 1,
    crsDI = 2,
    crsDO = 3,
    crsIP = 4,
    crsTableFunc = 5,
    crsTTL = 6,
    crsSM = 7,
    crsCT = 8,
    crsTimers = 9,
    crsSchedule = 10,
    crsTags = 11,
    crsTablo = 12,
    crsPages = 13,
    crsPageTablo = 14,
};
inline constexpr int ConfigReportSectionCount = 15;

// One bit per section; only bits 0..14 are ever set.
using TReportSectionSet = std::uint16_t;
inline constexpr TReportSectionSet AllReportSections = 0x7FFF;

constexpr bool ReportSectionIn(TReportSectionSet set, int section) noexcept {
    return section >= 0 && section < ConfigReportSectionCount && ((set >> section) & 1u) != 0;
}
constexpr void AddReportSection(TReportSectionSet& set, int section) noexcept {
    if (section >= 0 && section < ConfigReportSectionCount)
        set = static_cast<TReportSectionSet>(set | (1u << section));
}

// Groups of the section list: 1 channels, 2 service functions, 3 display.
inline constexpr int ReportSectionGroupCount = 3;
const char* ReportSectionGroupCaption(int group) noexcept;  // group 1..3
const char* ReportSectionCaption(int section) noexcept;
int ReportSectionGroup(int section) noexcept;

struct TReportSectionItem {
    TConfigReportSection Section;
    int Group;
    std::string Caption;
    bool Checked;

    bool operator==(const TReportSectionItem&) const = default;
};

// The text, or the unassigned value when it does not apply.
Report::TReportValue ReportTextOrEmpty(bool present, std::string text);

// The columns every packed channel event answers alike: "Журнал",
// "Режим ПТД", the delays, the two jobs and "Активно".
Report::TReportValue PackedEventValue(const TRegConfig& config, const TRegChannelEvent& event, std::string_view field);

// The built-in template for the device: 2 from firmware 2.0.0.0, else 1.
int ConfigReportTemplateId(const TRegInfo& info) noexcept;

// A reference to a channel the device information does not count; the
// report is built without it.
struct TSkippedChannelRef {
    enum TWhere : std::uint8_t { EventJob, DisplayChannel };
    TWhere Where;
    std::uint8_t Kind;  // the job type or the channel kind
    std::uint32_t Index;

    bool operator==(const TSkippedChannelRef&) const = default;
};

class TConfigReportData {
public:
    TConfigReportData() = default;
    TConfigReportData(const TConfigReportData&) = delete;
    TConfigReportData& operator=(const TConfigReportData&) = delete;

    // Borrowed; must outlive every Build and every run of Data().
    void SetConfig(TRegConfig* config, std::string source);

    // The sections to list, in list order, each checked when it is in
    // Sections(). Records what was offered; without channel settings
    // nothing is offered and the record stays as it was.
    std::vector<TReportSectionItem> OfferSections();

    // Keeps the checked sections that the last offer held, rebuilds the
    // referenced-channel sets and fills Data(). Returns the references
    // that name channels beyond the device's counts.
    std::vector<TSkippedChannelRef> Build(const std::vector<int>& checked, bool excludeUnused);

    TReportSectionSet Sections() const noexcept { return FSections; }
    TReportSectionSet ShownSections() const noexcept { return FShownSections; }
    bool ExcludeUnused() const noexcept { return FExcludeUnused; }

    const std::vector<bool>& AIUsed() const noexcept { return FAIUsed; }
    const std::vector<bool>& AOUsed() const noexcept { return FAOUsed; }
    const std::vector<bool>& DIUsed() const noexcept { return FDIUsed; }
    const std::vector<bool>& DOUsed() const noexcept { return FDOUsed; }
    const std::vector<bool>& TTLUsed() const noexcept { return FTTLUsed; }
    const std::vector<bool>& TimerUsed() const noexcept { return FTimerUsed; }

    // Where Build puts the datasets and variables: a report's own data
    // (borrowed, must outlive this object's use of it), or null for the
    // object's own.
    void AttachData(Report::TReportData* data) noexcept { FData = data ? data : &FOwnData; }
    Report::TReportData& Data() noexcept { return *FData; }

private:
    void MarkReferences(std::vector<TSkippedChannelRef>& skipped);
    void AddDatasets();
    void SetRowCounts();
    void AddVariables();
    void AddScriptVariables();
    // First, next and end of a master cursor dataset; the skip loop passes
    // over rows not in use while the exclusion box is ticked.
    void BindCursor(Report::TCursorDataset& d, std::int32_t& cursor, std::function<std::int64_t()> count,
                    std::function<bool(std::int32_t)> inUse, std::function<bool()> open);
    void BindIPConfig();
    void BindAIConfig();
    void BindAIConfigEvents();
    void BindAOConfig();
    void BindDIConfig();
    void BindDOConfig();
    void BindTTLConfig();
    // The set-points of a summator or counter: two a row of the master.
    void BindCounterEvents(const char* name, std::int32_t& cursor, Report::TCountDataset& master,
                           std::function<const TRegCounterEvent&(std::size_t, std::int32_t)> event,
                           std::function<std::string(std::size_t, std::int32_t)> setpoint);
    void BindCounters();
    void BindTimersAndSchedule();
    void BindTagsAndPanels();
    void BindUserTables();
    void BindDisplay();

    TRegConfig* FConfig = nullptr;
    std::string FSource;
    bool FExcludeUnused = false;
    TReportSectionSet FSections = AllReportSections;
    TReportSectionSet FShownSections = AllReportSections;
    std::int32_t FAIIndex = 0, FAIEventIndex = 0;
    std::int32_t FAOEventIndex = 0, FDIIndex = 0, FDIEventIndex = 0;
    std::int32_t FIPIndex = 0;
    std::int32_t FTTLIndex = 0, FTTLEventIndex = 0;
    std::int32_t FSMEventIndex = 0, FCTEventIndex = 0, FTimerIndex = 0, FPageIndex = 0, FTrendIndex = 0;
    std::int32_t FScheduleIndex = 0, FTableIndex = 0, FTablePointIndex = 0;
    std::vector<bool> FAIUsed, FAOUsed, FDIUsed, FDOUsed, FTTLUsed, FTimerUsed;
    Report::TReportData FOwnData;
    Report::TReportData* FData = &FOwnData;
};
