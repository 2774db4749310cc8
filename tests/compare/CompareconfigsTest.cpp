#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "compare/Compareconfigs.h"
#include "compare/Comparepage.h"
#include "model/Regconfig.h"
#include "platform/StringList.h"
#include "support/ConfigBuilder.h"
#include "tests/compare/CompareHtmlRows.h"

using comparetest::FindRow;
using comparetest::GroupRows;
using comparetest::HtmlRow;
using comparetest::ReadHtmlRows;
using testsupport::ConfigBuilder;

namespace {

constexpr std::uint32_t CanOption = 1u << 7;
constexpr std::uint32_t VisualAlarmOption = 1u << 22;
constexpr std::uint32_t NoFirstPortOption = 1u << 4;

// A device with every general setting: CAN, visual alarm, break detector,
// and the two device lists the general rows read.
ConfigBuilder Device(std::uint32_t firmware = RegVersion(2, 1, 140), std::uint32_t options = CanOption | VisualAlarmOption) {
    ConfigBuilder builder(firmware);
    builder.Device().Options(options);
    return builder;
}

std::unique_ptr<TRegConfig> Loaded(const ConfigBuilder& builder, bool channels = true) {
    auto config = builder.Make();
    config->ChannelsLoaded = channels ? 1 : 0;
    config->Info.BreakDetector = 1;
    for (const char* period : {"1 с", "10 с", "1 мин"}) config->Info.RecordPeriodNames.Add(period);
    for (const char* scale : {"1 мин", "10 мин"}) config->Info.TapeScaleNames.Add(scale);
    config->DeviceDescription = "Котельная";
    return config;
}

std::string Page(const TRegConfig& a, const TRegConfig& b, const std::string& source1 = "файл 1",
                 const std::string& source2 = "файл 2") {
    std::string html;
    CompareConfigsToHtml(a, b, source1, html, source2);
    return html;
}

std::size_t Occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The result cell of one of the three result rows.
std::string ResultOf(const std::string& html, const std::string& caption) {
    const std::string head = caption + "</TD><TD class=restxt";
    const std::size_t at = html.find(head);
    if (at == std::string::npos) return "<no " + caption + ">";
    const std::size_t from = html.find('>', at + head.size()) + 1;
    return html.substr(from, html.find("</TD>", from) - from);
}

const std::string NotMatching = "<nobr><b>не совпадают</b></nobr>";

}  // namespace

TEST(CompareConfigsTest, IdenticalPairMatchesEverywhere) {
    const auto a = Loaded(Device());
    const auto b = Loaded(Device());
    const std::string html = Page(*a, *b);
    const auto rows = ReadHtmlRows(html);
    int compared = 0;
    for (const HtmlRow& row : rows) {
        if (row.Group || row.Caption == "Источник") continue;
        EXPECT_EQ(row.Mark, "=") << row.Caption;
        ++compared;
    }
    // Model, number, firmware; description, period, alarm, direction,
    // detector; the three CAN rows.
    EXPECT_EQ(compared, 11);
    EXPECT_EQ(Occurrences(html, "совпадают"), 3u);
    EXPECT_EQ(Occurrences(html, "не совпадают"), 0u);
    EXPECT_EQ(FindRow(rows, "Модель")->Left, a->Info.GetModelName());
    EXPECT_EQ(FindRow(rows, "Версия ПО")->Left, "2.1.140.0");
    EXPECT_EQ(FindRow(rows, "Период записи ДВ,Р")->Left, "1 мин");  // default index 2
    EXPECT_EQ(FindRow(rows, "Направление отрисовки тренда")->Left, "лево  -&gt; право");
    EXPECT_EQ(FindRow(rows, "Таймаут приема, сек")->Left, a->Info.TimeStepsToTextPlain(1));
    EXPECT_EQ(FindRow(rows, "Период передачи ДВ/Р, сек")->Left, "выкл.");
}

TEST(CompareConfigsTest, RecorderDifferencesReachTheModelVerdict) {
    struct Case {
        const char* name;
        ConfigBuilder right;
        std::vector<std::string> differing;  // rows of "Регистратор" marked different
    };
    const std::vector<Case> cases = {
        {"firmware word", Device(RegVersion(2, 1, 141)), {"Версия ПО"}},
        {"RS-485 count", Device(RegVersion(2, 1, 140), CanOption | VisualAlarmOption | NoFirstPortOption), {}},
        {"CAN", Device(RegVersion(2, 1, 140), VisualAlarmOption), {}},
    };
    const auto left = Loaded(Device());
    for (const Case& k : cases) {
        const std::string html = Page(*left, *Loaded(k.right));
        const auto recorder = GroupRows(ReadHtmlRows(html), "Регистратор");
        ASSERT_EQ(recorder.size(), 3u) << k.name;
        for (const HtmlRow& row : recorder) {
            const bool differs = std::find(k.differing.begin(), k.differing.end(), row.Caption) != k.differing.end();
            EXPECT_EQ(row.Mark, differs ? "&#8800;" : "=") << k.name << ": " << row.Caption;
        }
        EXPECT_EQ(ResultOf(html, "Модели регистраторов"), NotMatching) << k.name;
    }
}

TEST(CompareConfigsTest, SideWithoutChannelPart) {
    const std::string html = Page(*Loaded(Device()), *Loaded(Device(), false));
    const auto general = GroupRows(ReadHtmlRows(html), "Общие настройки");
    ASSERT_FALSE(general.empty());
    for (const HtmlRow& row : general) {
        if (row.Group) continue;
        EXPECT_TRUE(row.HasLeft()) << row.Caption;
        EXPECT_FALSE(row.HasRight()) << row.Caption;
        EXPECT_EQ(row.Mark, "") << row.Caption;
    }
    EXPECT_EQ(ResultOf(html, "Конфигурации"), "н/д");
    EXPECT_EQ(ResultOf(html, "Модели регистраторов"), "совпадают");
    EXPECT_NE(ResultOf(html, "Параметры конфигурации").find(": <mark>8</mark><BR>"), std::string::npos)
        << ResultOf(html, "Параметры конфигурации");
}

TEST(CompareConfigsTest, RowsOfferedByOneDeviceOnly) {
    // Firmware before the page tape scale keeps it in the general settings.
    {
        const auto rows = ReadHtmlRows(Page(*Loaded(Device(RegVersion(2, 1, 90))), *Loaded(Device(RegVersion(2, 1, 91)))));
        const HtmlRow* scale = FindRow(rows, "Мастштаб ленты");
        ASSERT_NE(scale, nullptr);
        EXPECT_TRUE(scale->HasLeft());
        EXPECT_FALSE(scale->HasRight());
        EXPECT_EQ(scale->Left, "10 мин");  // default index 1
    }
    {
        const auto rows = ReadHtmlRows(Page(*Loaded(Device()), *Loaded(Device(RegVersion(2, 1, 140), VisualAlarmOption))));
        EXPECT_EQ(FindRow(rows, "Мастштаб ленты"), nullptr);
        const auto can = GroupRows(rows, "Параметры интерфейса CAN");
        ASSERT_EQ(can.size(), 3u);
        for (const HtmlRow& row : can) {
            EXPECT_EQ(row.Level, 2) << row.Caption;
            EXPECT_TRUE(row.HasLeft() && !row.HasRight()) << row.Caption;
        }
    }
    {
        // Neither device has CAN, a visual alarm or the break detector.
        auto a = Loaded(Device(RegVersion(2, 1, 140), 0));
        auto b = Loaded(Device(RegVersion(2, 1, 140), 0));
        a->Info.BreakDetector = b->Info.BreakDetector = 0;
        const auto rows = ReadHtmlRows(Page(*a, *b));
        for (const char* caption : {"Параметры интерфейса CAN", "Визуальная сигнализация", "Детектор обрыва ТП/Пирометр"})
            EXPECT_EQ(FindRow(rows, caption), nullptr) << caption;
        EXPECT_NE(FindRow(rows, "Период записи ДВ,Р"), nullptr);
    }
}

TEST(CompareConfigsTest, SettingValuesAndTheirTexts) {
    auto a = Loaded(Device());
    auto b = Loaded(Device());
    b->VisualAlarmMode = 1;
    b->TrendDir = 7;  // outside the known directions
    b->BurnoutDetect = 1;
    b->CANRxTimeout.Value = 25;
    b->DeviceDescription = "котельная";  // case counts
    const std::string html = Page(*a, *b);
    const auto rows = ReadHtmlRows(html);
    struct Expect {
        const char* caption;
        std::string right;
    };
    for (const Expect& e : {Expect{"Визуальная сигнализация", "индикатор"}, Expect{"Направление отрисовки тренда", "{7}"},
                            Expect{"Детектор обрыва ТП/Пирометр", "вкл"},
                            Expect{"Таймаут приема, сек", b->Info.TimeStepsToTextPlain(25)},
                            Expect{"Описание регистратора", "котельная"}}) {
        const HtmlRow* row = FindRow(rows, e.caption);
        ASSERT_NE(row, nullptr) << e.caption;
        EXPECT_EQ(row->Right, e.right) << e.caption;
        EXPECT_EQ(row->MarkClass, "cmprne") << e.caption;
    }
    EXPECT_EQ(ResultOf(html, "Конфигурации"), NotMatching + ", <nobr><mark>5</mark> различий</nobr>");
}

TEST(CompareConfigsTest, PagesWithoutTable) {
    const auto loaded = Loaded(Device());
    auto empty = std::make_unique<TRegConfig>();
    EXPECT_EQ(Page(*loaded, *empty), std::string(ComparePageFrameText) + "\n</BODY></HTML>\n");
    EXPECT_EQ(Page(*empty, *loaded), std::string(ComparePageFrameText) + "\n</BODY></HTML>\n");

    const std::string html = Page(*Loaded(Device(), false), *Loaded(Device(), false));
    const auto rows = ReadHtmlRows(html);
    ASSERT_EQ(rows.size(), 5u);  // source, "Регистратор" and its three rows
    EXPECT_EQ(rows[0].Caption, "Источник");
    EXPECT_EQ(rows[1].Caption, "Регистратор");
    EXPECT_EQ(html.find("name=\"id_cmp_result\""), std::string::npos);
    EXPECT_TRUE(html.ends_with("</TD></TR>\n</TBODY></TABLE>\n</BODY></HTML>\n"));
}

TEST(CompareConfigsTest, TextsFromTheConfigurationAreEscaped) {
    auto a = Loaded(Device());
    a->DeviceDescription = "<b>&";
    const std::string html = Page(*a, *Loaded(Device()), "<b>&", "x");
    const auto rows = ReadHtmlRows(html);
    EXPECT_EQ(FindRow(rows, "Источник")->Left, "&lt;b&gt;&amp;");
    EXPECT_EQ(FindRow(rows, "Описание регистратора")->Left, "&lt;b&gt;&amp;");
    EXPECT_EQ(html.find("<b>&"), std::string::npos);
}

TEST(CompareConfigsTest, CorruptIndexRaisesAndTheNextPageStartsFresh) {
    const auto a = Loaded(Device());
    auto corrupt = Loaded(Device());
    corrupt->DIOLogSpeed = 9;  // beyond the device's three periods
    std::string html;
    EXPECT_THROW(CompareConfigsToHtml(*a, *corrupt, "1", html, "2"), rtl::EListError);
    EXPECT_NE(html.find("Регистратор"), std::string::npos);  // the page so far stays

    const auto b = Loaded(Device());
    for (int round = 0; round < 2; ++round) {
        const std::string page = Page(*a, *b);
        EXPECT_EQ(ResultOf(page, "Конфигурации"), "совпадают") << round;
        EXPECT_EQ(ResultOf(page, "Параметры конфигурации"), "совпадают") << round;
    }
}
