#pragma once
// In-memory data for tests/report/data/fixture.rrt: a cursor dataset of
// channels, a detail of their set-points (none for channel 0) and a count
// dataset laid out as an 8 × 4 cross-tab.

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/DateTime.h"
#include "report/data/Reportdata.h"
#include "report/Reportengine.h"

namespace reportfixture {

inline std::string SourceDir() {
    const char* dir = std::getenv("RS_SOURCE_DIR");
    return dir ? dir : ".";
}
inline std::string FixtureTemplate() { return SourceDir() + "/tests/report/data/fixture.rrt"; }

inline int EventCount(int channel) { return channel % 3; }

// Channel rows: a row of its own state so each field shows one case.
struct TFixture {
    int Channels = 32;
    int Channel = 0;
    int Event = 0;
    int FirstCalls = 0;  // of the detail, once per master row
    std::string LongNote = std::string(60, 'x') + " " + std::string(60, 'y') + " " + std::string(60, 'z');
    std::string SourceName = "C:\\конф\\[ИмяФайла] 'один' \"два\".cfg";

    void Fill(Report::TReportData& data) {
        using Report::TReportValue;
        auto& channels = data.AddDataset(std::make_unique<Report::TCursorDataset>(
            "Каналы", "Каналы", std::vector<std::string>{"№", "Канал", "Функция", "Значение", "Время", "Флаг",
                                                         "Таблица", "Выражение", "Примечание"}));
        channels.OnFirst = [this] { Channel = 0; };
        channels.OnNext = [this] { ++Channel; };
        channels.OnEof = [this] { return Channel >= Channels; };
        channels.OnValue = [this](std::string_view field) -> TReportValue {
            if (field == "№") return TReportValue::Int32(Channel);
            if (field == "Канал") return TReportValue::Text("АВ" + std::to_string(Channel + 1));
            // Empty on odd rows (no label), "" on even ones (label, no text).
            if (field == "Функция") return Channel % 2 ? TReportValue{} : TReportValue::Text("");
            if (field == "Значение") return TReportValue::Single(0.1f * static_cast<float>(Channel + 1));
            if (field == "Время") return TReportValue::DateTime(rtl::EncodeTime(7, 30, 0, 0));
            if (field == "Флаг") return TReportValue::Bool(Channel % 2 == 0);
            if (field == "Таблица" && Channel == 3) return TReportValue::Text("Т1");
            if (field == "Выражение" && (Channel == 3 || Channel == 4)) return TReportValue::Text("A1*2");
            if (field == "Примечание" && Channel == 5) return TReportValue::Text(LongNote);
            return {};
        };
        auto& events = data.AddDataset(std::make_unique<Report::TCursorDataset>(
            "Уставки", "Уставки", std::vector<std::string>{"№", "Тип", "Уставка"}));
        events.OnFirst = [this] {
            Event = 0;
            ++FirstCalls;
        };
        events.OnNext = [this] { ++Event; };
        events.OnEof = [this] { return Event >= EventCount(Channel); };
        events.OnValue = [this](std::string_view field) -> TReportValue {
            if (field == "№") return TReportValue::Int32(Event + 1);
            if (field == "Тип") return TReportValue::Text(Event ? "Н" : "В");
            if (field == "Уставка") return TReportValue::Double(10.5 * (Event + 1));
            return {};
        };
        auto& tablo = data.AddDataset(std::make_unique<Report::TCountDataset>(
            "Табло", "Табло", std::vector<std::string>{"Строка", "Столбец", "Канал"}));
        tablo.SetCount(32);
        tablo.OnValue = [](std::int64_t row, std::string_view field) -> TReportValue {
            if (field == "Строка") return TReportValue::Int32(static_cast<int>(row / 4) + 1);
            if (field == "Столбец") return TReportValue::Int32(static_cast<int>(row % 4) + 1);
            if (field == "Канал") return TReportValue::Text("К" + std::to_string(row));
            return {};
        };
        auto& v = data.Variables();
        v.AddCategory("Информация");
        v.Add("Информация", "ИмяФайла", TReportValue::Text(SourceName));
        v.Add("Информация", "ЗавНомер", TReportValue::Int64(3000000000LL));
        v.AddCategory("Флаги");
        v.Add("Флаги", "PageTablo", TReportValue::Bool(true));
        v.Add("Флаги", "CAN_If", TReportValue::Bool(false));
    }
};

// The fixture template over fresh fixture data, prepared.
inline Report::TPreparedReport PrepareFixture() {
    TFixture fixture;
    Report::TReport report;
    report.LoadFromFile(FixtureTemplate());
    fixture.Fill(report.Data());
    return report.Prepare();
}

}  // namespace reportfixture
