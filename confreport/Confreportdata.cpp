#include "confreport/Confreportdata.h"

#include <array>
#include <memory>

#include "confreport/Confightml.h"

namespace {

using Report::TReportValue;

struct TSectionRow {
    const char* Caption;
    int Group;
};

// Sections 6 and 7 share their caption: only the number tells them apart.
constexpr std::array<TSectionRow, ConfigReportSectionCount> SectionRows{{
    {"Аналоговые входы", 1},
    {"Аналоговые выходы", 1},
    {"Дискретные входы", 1},
    {"Дискретные выходы", 1},
    {"Источники питания (ИП)", 1},
    {"Табличные функции", 1},
    {"Сумматоры (СМ)", 2},
    {"Сумматоры (СМ)", 2},
    {"Счетчики (СЧ)", 2},
    {"Таймеры (Т)", 2},
    {"Расписание", 2},
    {"Метки", 2},
    {"Табло", 2},
    {"Страницы", 3},
    {"Страница \"Табло\"", 3},
}};

constexpr const char* GroupCaptions[ReportSectionGroupCount] = {"Настройки каналов", "Сервисные функции",
                                                                "Настройки отображения"};

// Capability byte n, bit b of the device is option bit 8n+b.
constexpr unsigned CapSchedule = 0, CapSM = 1, CapCT = 2, CapTimers = 3, CapEthernet = 6, CapCAN = 7;
constexpr unsigned CapTabloPage = 8, CapTTL = 9, CapPanels = 10, CapTags = 13, CapSchemes = 14, CapProgram = 15;
constexpr unsigned CapUserTables = 19, CapVisualAlarm = 22;
constexpr unsigned CapKVD2 = 24, CapKVD23 = 27;

bool Offered(const TRegConfig& c, int section) {
    const TRegInfo& info = c.Info;
    switch (section) {
        case crsAI: return !info.AIChannels.empty();
        case crsAO: return HtmlAOCount(info) != 0;
        case crsDI: return !info.DIChannels.empty();
        case crsDO: return HtmlDOCount(info) != 0;
        case crsIP: return info.PowerSupplyCount != 0;
        case crsTableFunc: return HtmlDeviceOption(info, CapUserTables);
        case crsTTL: return c.TTLLoaded && info.TotaliserCount != 0;
        case crsSM: return c.ExtrasLoaded && info.SummatorCount != 0;
        case crsCT: return c.ExtrasLoaded && info.CounterCount != 0;
        case crsTimers: return c.TMRLoaded && info.TimerCount != 0;
        case crsSchedule: return c.ScheduleLoaded && !c.Schedule.empty();
        case crsTags: return c.TagFieldsLoaded && info.TagCount != 0;
        case crsTablo: return c.CPLoaded && HtmlDeviceOption(info, CapPanels);
        case crsPages: return info.DisplayPageCount != 0;
        case crsPageTablo: return HtmlDeviceOption(info, CapTabloPage);
        default: return false;
    }
}

void Reset(std::vector<bool>& set, std::size_t length) { set.assign(length, false); }

// True when the bit exists; a reference past the set is only recorded.
bool Mark(std::vector<bool>& set, std::uint32_t index) {
    if (index >= set.size()) return false;
    set[index] = true;
    return true;
}

struct TMarkContext {
    std::vector<bool>* Timers;
    std::vector<bool>* TTL;
    std::vector<bool>* Channels[6];  // by channel kind 1..5
    std::vector<TSkippedChannelRef>* Skipped;
};

void MarkJob(TRegJob& job, unsigned, void* user, unsigned, unsigned, unsigned) {
    auto& m = *static_cast<TMarkContext*>(user);
    const std::uint8_t type = JobType(job);
    std::vector<bool>* set = nullptr;
    if (type >= jtTMRActivate && type <= jtTMRActivate + 2)
        set = m.Timers;
    else if ((type >= 20 && type <= 25) || (type >= 28 && type <= 30))
        set = m.TTL;
    if (set && !Mark(*set, JobIndex(job)))
        m.Skipped->push_back({TSkippedChannelRef::EventJob, type, JobIndex(job)});
}

void MarkChannel(TRegChannelRef& ref, void* user) {
    auto& m = *static_cast<TMarkContext*>(user);
    if (ref.Kind < ckAI || ref.Kind > ckTTL) return;  // none, regulators
    if (!Mark(*m.Channels[ref.Kind], ref.Index))
        m.Skipped->push_back({TSkippedChannelRef::DisplayChannel, ref.Kind, ref.Index});
}


const char* OnOffText(bool on) { return on ? "вкл" : "выкл"; }

const char* const VisualAlarmTexts[] = {"индикатор+тренд", "индикатор"};
const char* const TrendDirectionTexts[] = {"лево  -> право", "право -> лево"};

struct TDatasetRow {
    const char* Name;
    const char* Description;
    bool Counted;
};

// In the order the engine lists them.
constexpr TDatasetRow Datasets[] = {
    {"DisplayPage", "Конфигурация экрана", false},
    {"DisplayTrend", "Конфигурация экрана - тренды", false},
    {"DOConfig", "Конфигурация Р", true},
    {"DIConfig", "Конфигурация ДВ", false},
    {"DIConfigEvents", "Конфигурация ДВ - уставки", false},
    {"AOConfig", "Конфигурация АЕ", true},
    {"AOConfigEvents", "Конфигурация АЕ - уставки", false},
    {"Schedule", "Конфигурация расписания", false},
    {"Timers", "Конфигурация таймеров", false},
    {"Tags", "Метки", true},
    {"IPConfig", "Конфигурация ИП", false},
    {"TTLConfig", "Конфигурация СМ", false},
    {"TTLConfigEvents", "Конфигурация СМ - уставки", false},
    {"SMConfig", "Конфигурация СМ", true},
    {"SMConfigEvents", "Конфигурация СМ - уставки", false},
    {"CTConfig", "Конфигурация СЧ", true},
    {"CTConfigEvents", "Конфигурация СЧ - уставки", false},
    {"Tablo", "Конфигурация Табло", true},
    {"AIConfig", "Конфигурация АВ", false},
    {"AIConfigEvents", "Конфигурация АВ - уставки", false},
    {"DisplayTablo", "Настройка страницы Табло", true},
    {"TableFunc", "Табличные функции", false},
    {"TableFuncPoints", "Табличные функции - точки", false},
};

}  // namespace

Report::TReportValue ReportTextOrEmpty(bool present, std::string text) {
    return present ? TReportValue::Text(std::move(text)) : TReportValue();
}

const char* ReportSectionGroupCaption(int group) noexcept {
    return group >= 1 && group <= ReportSectionGroupCount ? GroupCaptions[group - 1] : "";
}

const char* ReportSectionCaption(int section) noexcept {
    return section >= 0 && section < ConfigReportSectionCount ? SectionRows[section].Caption : "";
}

int ReportSectionGroup(int section) noexcept {
    return section >= 0 && section < ConfigReportSectionCount ? SectionRows[section].Group : 0;
}

int ConfigReportTemplateId(const TRegInfo& info) noexcept { return info.FirmwareVersion >= 0x02000000u ? 2 : 1; }

void TConfigReportData::SetConfig(TRegConfig* config, std::string source) {
    FConfig = config;
    FSource = std::move(source);
}

std::vector<TReportSectionItem> TConfigReportData::OfferSections() {
    std::vector<TReportSectionItem> items;
    if (!FConfig || !FConfig->ChannelsLoaded) return items;
    FShownSections = 0;
    for (int s = 0; s < ConfigReportSectionCount; ++s) {
        if (!Offered(*FConfig, s)) continue;
        items.push_back({static_cast<TConfigReportSection>(s), SectionRows[s].Group, SectionRows[s].Caption,
                         ReportSectionIn(FSections, s)});
        AddReportSection(FShownSections, s);
    }
    return items;
}

std::vector<TSkippedChannelRef> TConfigReportData::Build(const std::vector<int>& checked, bool excludeUnused) {
    TReportSectionSet sections = 0;
    for (int s : checked)
        if (ReportSectionIn(FShownSections, s)) AddReportSection(sections, s);
    FSections = sections;
    FExcludeUnused = excludeUnused;

    std::vector<TSkippedChannelRef> skipped;
    if (FConfig) MarkReferences(skipped);
    FData->Clear();
    AddDatasets();
    if (FConfig) {
        BindAIConfig();
        BindAIConfigEvents();
        BindIPConfig();
        BindAOConfig();
        BindDIConfig();
        BindDOConfig();
        BindTTLConfig();
        BindCounters();
        BindTimersAndSchedule();
        BindTagsAndPanels();
        BindUserTables();
        BindDisplay();
        SetRowCounts();
        AddVariables();
        AddScriptVariables();
    }
    return skipped;
}

void TConfigReportData::MarkReferences(std::vector<TSkippedChannelRef>& skipped) {
    const TRegInfo& info = FConfig->Info;
    Reset(FAIUsed, info.AIChannels.size());
    Reset(FAOUsed, HtmlAOCount(info));
    Reset(FDIUsed, info.DIChannels.size());
    Reset(FDOUsed, HtmlDOCount(info));
    Reset(FTTLUsed, info.TotaliserCount);
    Reset(FTimerUsed, info.TimerCount);
    TMarkContext m{&FTimerUsed, &FTTLUsed, {nullptr, &FAIUsed, &FAOUsed, &FDIUsed, &FDOUsed, &FTTLUsed},
                   &skipped};
    FConfig->ForEachEventJob(&m, MarkJob, nullptr);
    FConfig->ForEachDisplayChannel(&m, MarkChannel);
}

void TConfigReportData::AddDatasets() {
    for (const TDatasetRow& row : Datasets) {
        if (row.Counted)
            FData->AddDataset(std::make_unique<Report::TCountDataset>(row.Name, row.Description));
        else
            FData->AddDataset(std::make_unique<Report::TCursorDataset>(row.Name, row.Description));
    }
}

void TConfigReportData::SetRowCounts() {
    const TRegConfig& c = *FConfig;
    const TRegInfo& info = c.Info;
    auto count = [&](const char* name, bool on, std::int64_t rows) {
        static_cast<Report::TCountDataset*>(FData->FindDataset(name))->SetCount(on ? rows : 0);
    };
    auto in = [&](int s) { return ReportSectionIn(FSections, s); };
    count("DOConfig", c.ChannelsLoaded && HtmlHasDOSection(info) && in(crsDO), HtmlDOCount(info));
    count("AOConfig", c.ChannelsLoaded && in(crsAO), HtmlAOCount(info));
    count("Tags", c.TagFieldsLoaded && in(crsTags), info.TagCount);
    count("SMConfig", c.ExtrasLoaded && in(crsSM), info.SummatorCount);
    count("CTConfig", c.ExtrasLoaded && in(crsCT), info.CounterCount);
    count("Tablo", c.CPLoaded && !c.CP.Items.empty() && in(crsTablo), static_cast<std::int64_t>(c.CP.Items.size()));
    count("DisplayTablo", c.ChannelsLoaded && HtmlDeviceOption(info, CapTabloPage) && in(crsPageTablo),
          TRegDisplayPageTabloConfig::CellCount);
}

void TConfigReportData::AddVariables() {
    const TRegConfig& c = *FConfig;
    const TRegInfo& info = c.Info;
    Report::TReportVariables& v = FData->Variables();
    const std::string infoCat = " Информация", confCat = " Конфигурация", tabloCat = " СтрТабло";

    v.AddCategory(infoCat);
    v.Add(infoCat, "ЗавНомер", TReportValue::UInt32(info.FactoryNumber));
    v.Add(infoCat, "Модель", TReportValue::Text(info.GetModelName()));
    v.Add(infoCat, "ВерсияПО", TReportValue::Text(VersionToText(info.FirmwareVersion)));
    const TReportValue source = ReportTextOrEmpty(!FSource.empty(), FSource);
    v.Add(infoCat, "ИмяФайла", source);
    v.Add(infoCat, "Файл", source);

    v.AddCategory(confCat);
    v.Add(confCat, "Описание", TReportValue::Text(c.DeviceDescription));
    v.Add(confCat, "Масштаб ленты",
          ReportTextOrEmpty(!info.HasTapeScale(), ListText(c.DisplayTimeScale, info.CycleCountNamesC)));
    v.Add(confCat, "Период записи ДВ_Р", TReportValue::Text(ListText(c.DIOLogSpeed, info.CycleCountNamesB)));
    v.Add(confCat, "Визуальная сигнализация",
          ReportTextOrEmpty(HtmlDeviceOption(info, CapVisualAlarm), EnumText(c.VisualAlarmMode, VisualAlarmTexts, 2)));
    v.Add(confCat, "Направление отрисовки тренда",
          ReportTextOrEmpty(info.HasTrendDirection(), EnumText(c.TrendDir, TrendDirectionTexts, 2)));
    v.Add(confCat, "Детектор обрыва", ReportTextOrEmpty(info.HasThermoSignals, OnOffText(c.BurnoutDetect != 0)));

    v.AddCategory(tabloCat);
    // Seconds of the raw periods; the double 0 without the interface.
    const bool can = HtmlDeviceOption(info, CapCAN);
    auto seconds = [&](std::int32_t raw) {
        return TReportValue::Double(can ? static_cast<double>(info.TimeStepsToSeconds(raw)) : 0.0);
    };
    v.Add(confCat, "CAN Период передачи ДВ_Р", seconds(c.CANDITxPeriod.Value));
    v.Add(confCat, "CAN Период передачи АВ_АЕ", seconds(c.CANAITxPeriod.Value));
    v.Add(confCat, "CAN Таймаут приема", seconds(c.CANRxTimeout.Value));
    v.Add(confCat, "ИсключНеиспользуемые", TReportValue::Bool(FExcludeUnused));

    const bool tablo = HtmlDeviceOption(info, CapTabloPage);
    v.Add(tabloCat, "СтрТабло Описание", ReportTextOrEmpty(tablo, c.Tablo.Label));
    v.Add(tabloCat, "СтрТабло Фон", ReportTextOrEmpty(tablo, EnumText(c.Tablo.Background, DisplayColourNames, static_cast<int>(std::size(DisplayColourNames)))));
}

void TConfigReportData::AddScriptVariables() {
    const TRegInfo& info = FConfig->Info;
    Report::TReportVariables& v = FData->Variables();
    const std::string cat = "Сценарий";
    const std::pair<const char*, unsigned> flags[] = {
        {"Schedule", CapSchedule}, {"SM", CapSM},           {"CT", CapCT},         {"Timers", CapTimers},
        {"Ethernet_If", CapEthernet}, {"CAN_If", CapCAN},   {"PageTablo", CapTabloPage}, {"TTL", CapTTL},
        {"Tags", CapTags},         {"MS", CapSchemes},      {"KSX", CapProgram},   {"CP", CapPanels},
        {"KVD2", CapKVD2},         {"KVD2-3", CapKVD23},
    };
    v.AddCategory(cat);
    for (const auto& [name, bit] : flags) v.Add(cat, name, TReportValue::Bool(HtmlDeviceOption(info, bit)));
    v.Add(cat, "Model", TReportValue::UInt32(info.ModelCode));
    v.Add(cat, "SampleTime", TReportValue::UInt32(info.TimeStepMs));
    v.Add(cat, "MasterCaps", TReportValue::UInt32(info.Options));
    v.Add(cat, "MasterSoftwareVersion", TReportValue::UInt32(info.FirmwareVersion));
    v.Add(cat, "MasterHardwareVersion", TReportValue::UInt32(info.HardwareVersion));
    v.Add(cat, "SlaveSoftwareVersion", TReportValue::UInt32(info.MeasuringFirmwareVersion));
    v.Add(cat, "SlaveHardwareVersion", TReportValue::UInt32(info.MeasuringWord));
    v.Add(cat, "DisplayPageCount", TReportValue::UInt32(info.DisplayPageCount));
    v.Add(cat, "MaxChannelPerDisplayPage", TReportValue::UInt32(info.TrendsPerPage));
    v.Add(cat, "SupportBurnoutDetect", TReportValue::Bool(info.HasThermoSignals));
}
