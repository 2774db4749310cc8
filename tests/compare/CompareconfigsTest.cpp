/*
 * Checks the comparison page as a whole and the parts that come before the channel sections: the
 * recorder group, the general settings with their CAN rows, and the three result rows at the end.
 * Device() chooses firmware and options, Loaded() makes a configuration with fixed texts from it,
 * a test changes single fields, and Page() renders the pair. Compared rows are read back from the
 * HTML with ReadHtmlRows(), while result cells are cut from the raw text by ResultOf(). The last
 * test pins one complete page.
 */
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
// Set on one side, it changes the device's number of RS-485 ports, which counts for the model
// verdict though no recorder row shows it.
constexpr std::uint32_t NoFirstPortOption = 1u << 4;

// A device with every general setting: CAN, visual alarm, thermocouple
// inputs (so the break detector), and the two device lists the general rows read.
ConfigBuilder Device(std::uint32_t firmware = RegVersion(2, 1, 140), std::uint32_t options = CanOption | VisualAlarmOption) {
    ConfigBuilder builder(firmware);
    // No channels: the sections after the general settings stay out of these pages.
    builder.AI(0).Pages(0, 0);
    builder.Device().Options(options);
    return builder;
}

// Makes a new configuration at each call, so two from the same builder can be changed apart. With
// channels false the channel part counts as not read, and the general settings lose this side.
std::unique_ptr<TRegConfig> Loaded(const ConfigBuilder& builder, bool channels = true) {
    auto config = builder.Make();
    config->ChannelsLoaded = channels ? 1 : 0;
    // Set by hand, as a device without analog inputs has none of thermocouple type to ask for the
    // break detector row.
    config->Info.HasThermoSignals = true;
    // The lists are replaced by fixed ones because settings are stored as indexes into them: the
    // default record period 2 reads "1 мин", the default tape scale 1 "10 мин". Longer or
    // reordered lists would change the expected texts, and ten periods would make the index 9,
    // used as out of range, a real one.
    config->Info.CycleCountNamesB.Clear();
    for (const char* period : {"1 с", "10 с", "1 мин"}) config->Info.CycleCountNamesB.Add(period);
    config->Info.CycleCountNamesC.Clear();
    for (const char* scale : {"1 мин", "10 мин"}) config->Info.CycleCountNamesC.Add(scale);
    config->DeviceDescription = "Котельная";
    return config;
}

std::string Page(const TRegConfig& a, const TRegConfig& b, const std::string& source1 = "файл 1",
                 const std::string& source2 = "файл 2") {
    std::string html;
    CompareConfigsToHtml(a, b, source1, html, source2);
    return html;
}

// Counts matches that do not overlap. The searched text must not be empty, or the search would
// stay at one place and never end.
std::size_t Occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The result cell of one of the three result rows.
std::string ResultOf(const std::string& html, const std::string& caption) {
    // Stops short of the style number, 1 or 2, as it alternates from row to row; the search for
    // '>' then skips the rest of the tag. Letter case keeps "Конфигурации" from matching inside
    // "Параметры конфигурации".
    const std::string head = caption + "</TD><TD class=restxt";
    const std::size_t at = html.find(head);
    // No verdict reads like this, so a missing row fails the comparison and names itself in the
    // output.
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
    // Counted because the loop below would also pass on a page that lost its rows.
    int compared = 0;
    for (const HtmlRow& row : rows) {
        // The source row names the two files and has an empty mark, so it is no part of the
        // comparison.
        if (row.Group || row.Caption == "Источник") continue;
        EXPECT_EQ(row.Mark, "=") << row.Caption;
        ++compared;
    }
    // Model, number, firmware; description, period, alarm, direction,
    // detector; the three CAN rows.
    EXPECT_EQ(compared, 11);
    EXPECT_EQ(Occurrences(html, "совпадают"), 3u);
    // The count above would take in "не совпадают" as well, since it contains "совпадают"; this
    // check rules that out.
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
    // Of the three changes only the firmware shows in a recorder row. The port count and CAN leave
    // all three rows equal, and the difference has to come out in the model verdict.
    const std::vector<Case> cases = {
        {"firmware word", Device(RegVersion(2, 1, 141)), {"Версия ПО"}},
        {"RS-485 count", Device(RegVersion(2, 1, 140), CanOption | VisualAlarmOption | NoFirstPortOption), {}},
        {"CAN", Device(RegVersion(2, 1, 140), VisualAlarmOption), {}},
    };
    const auto left = Loaded(Device());
    for (const Case& k : cases) {
        const std::string html = Page(*left, *Loaded(k.right));
        const auto recorder = GroupRows(ReadHtmlRows(html), "Регистратор");
        // Fixes the group at model, number and firmware, so that a lost or added row is noticed
        // before the marks are read.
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
    // The recorder group is compared without the channel part, so its verdict stands even where
    // the configurations cannot be judged.
    EXPECT_EQ(ResultOf(html, "Модели регистраторов"), "совпадают");
    // Eight rows have a value on one side only: the five general settings and the three CAN rows.
    EXPECT_NE(ResultOf(html, "Параметры конфигурации").find(": <mark>8</mark><BR>"), std::string::npos)
        << ResultOf(html, "Параметры конфигурации");
}

TEST(CompareConfigsTest, RowsOfferedByOneDeviceOnly) {
    // Firmware before the page tape scale keeps it in the general settings.
    {
        // Firmware 2.1.90 still has the setting and 2.1.91 no longer does; the row stays as long
        // as one side offers it.
        const auto rows = ReadHtmlRows(Page(*Loaded(Device(RegVersion(2, 1, 90))), *Loaded(Device(RegVersion(2, 1, 91)))));
        const HtmlRow* scale = FindRow(rows, "Масштаб ленты");
        ASSERT_NE(scale, nullptr);
        EXPECT_TRUE(scale->HasLeft());
        EXPECT_FALSE(scale->HasRight());
        EXPECT_EQ(scale->Left, "10 мин");  // default index 1
    }
    {
        // The devices differ in the CAN option alone, so the CAN group appears with the left side
        // filled and the right blank.
        const auto rows = ReadHtmlRows(Page(*Loaded(Device()), *Loaded(Device(RegVersion(2, 1, 140), VisualAlarmOption))));
        EXPECT_EQ(FindRow(rows, "Масштаб ленты"), nullptr);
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
        a->Info.HasThermoSignals = b->Info.HasThermoSignals = false;
        const auto rows = ReadHtmlRows(Page(*a, *b));
        for (const char* caption : {"Параметры интерфейса CAN", "Визуальная сигнализация", "Детектор обрыва ТП/Пирометр"})
            EXPECT_EQ(FindRow(rows, caption), nullptr) << caption;
        // Shows that the general settings are still on the page, so the rows above are missing for
        // their own reasons.
        EXPECT_NE(FindRow(rows, "Период записи ДВ,Р"), nullptr);
    }
}

TEST(CompareConfigsTest, SettingValuesAndTheirTexts) {
    auto a = Loaded(Device());
    auto b = Loaded(Device());
    // Five fields change, each away from the left side's value, which gives the count of 5 in the
    // verdict below.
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
    // The noun follows the number by Russian grammar: "5 различий" here, "1 различие" for a single
    // difference.
    EXPECT_EQ(ResultOf(html, "Конфигурации"), NotMatching + ", <nobr><mark>5</mark> различий</nobr>");
}

TEST(CompareConfigsTest, PagesWithoutTable) {
    const auto loaded = Loaded(Device());
    auto empty = std::make_unique<TRegConfig>();
    // A configuration as constructed, with no device in it, on either side leaves just the frame
    // and the closing tags: no table and no result.
    EXPECT_EQ(Page(*loaded, *empty), std::string(ComparePageFrameText) + "\n</BODY></HTML>\n");
    EXPECT_EQ(Page(*empty, *loaded), std::string(ComparePageFrameText) + "\n</BODY></HTML>\n");

    // With the channel part absent on both sides, the page keeps the recorder group and drops the
    // general settings and the results.
    const std::string html = Page(*Loaded(Device(), false), *Loaded(Device(), false));
    const auto rows = ReadHtmlRows(html);
    ASSERT_EQ(rows.size(), 5u);  // source, "Регистратор" and its three rows
    EXPECT_EQ(rows[0].Caption, "Источник");
    EXPECT_EQ(rows[1].Caption, "Регистратор");
    EXPECT_EQ(html.find("name=\"id_cmp_result\""), std::string::npos);
    // The table still has to be closed after the last recorder row, with no result rows to follow
    // it.
    EXPECT_TRUE(html.ends_with("</TD></TR>\n</TBODY></TABLE>\n</BODY></HTML>\n"));
}

TEST(CompareConfigsTest, TextsFromTheConfigurationAreEscaped) {
    auto a = Loaded(Device());
    a->DeviceDescription = "<b>&";
    // The same text goes in as a source name, so that both the caller's strings and the
    // configuration's are seen to be escaped.
    const std::string html = Page(*a, *Loaded(Device()), "<b>&", "x");
    const auto rows = ReadHtmlRows(html);
    EXPECT_EQ(FindRow(rows, "Источник")->Left, "&lt;b&gt;&amp;");
    EXPECT_EQ(FindRow(rows, "Описание регистратора")->Left, "&lt;b&gt;&amp;");
    EXPECT_EQ(html.find("<b>&"), std::string::npos);
}

TEST(CompareConfigsTest, AnIndexBeyondTheDeviceListShowsItsNumberAndCountsDoNotLeak) {
    const auto a = Loaded(Device());
    auto corrupt = Loaded(Device());
    corrupt->DIOLogSpeed = 9;  // beyond the device's three periods
    const std::string page = Page(*a, *corrupt);
    const auto rows = ReadHtmlRows(page);
    const HtmlRow* row = FindRow(rows, "Период записи ДВ,Р");
    ASSERT_NE(row, nullptr);
    // Shown by its number, so an index with no text can still be told from a valid one and counts
    // as a difference.
    EXPECT_EQ(row->Right, "{9}");
    EXPECT_EQ(ResultOf(page, "Конфигурации"), NotMatching + ", <nobr><mark>1</mark> различие</nobr>");

    const auto b = Loaded(Device());
    // Each page must start counting from zero. The first round follows a page with a difference,
    // the second a matching one, and neither may show a leftover.
    for (int round = 0; round < 2; ++round) {
        const std::string same = Page(*a, *b);
        EXPECT_EQ(ResultOf(same, "Конфигурации"), "совпадают") << round;
        EXPECT_EQ(ResultOf(same, "Параметры конфигурации"), "совпадают") << round;
    }
}

// Pins the page byte for byte: frame and style sheet, head, groups and the
// line structure, for an identical pair with every general row.
TEST(CompareConfigsTest, IdenticalPairWholePage) {
    const auto a = Loaded(Device());
    const auto b = Loaded(Device());
    // The number is printed on the page, so both sides get a fixed one for the pinned text.
    a->Info.FactoryNumber = b->Info.FactoryNumber = 4711;
    // The layout's numbers hang together. The eight columns are five for captions, two for values
    // and one for the mark; each nesting level gives one caption column to its side strip, so
    // captions span 5, 4 and 3. A strip's ROWSPAN counts the rows under its heading, nested
    // headings included: 9 is five settings, the CAN heading and its three rows. Row styles 1 and
    // 2 alternate and start at 1 again after each heading.
    const std::string expected =
        "<HTML><HEAD><META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"><STYLE type=\"text/css\">body{background:#FFFFFF;}"
        "h1{background:transparent;font:bold x-large;margin:3px 0px 2px 0px;}"
        "h2{background:transparent;font:bold large;margin:6px 0px 2px 0px;}"
        "p{text-align:left;text-indent:0px;padding:0px;margin:1px 0px 0px 0px;}"
        "table,tr,th{font:10pt Arial;font-style:normal;font-weight:normal;color:#000000;text-decoration:none;}"
        "table#t01{border:1px solid black;border-collapse:collapse;width:100%;}"
        "table#t01 th{border:1px solid black;}"
        "table#t01 td{padding:1px;}"
        "th{font-weight:bold;}"
        ".tdl1h,.tdl1v,.tdl2h,.tdl2v,.tdl3h,.tdl3v,.tdl4h,.tdl4v{text-align:left;vertical-align:middle;}"
        ".tdl1h{background:#CEE2D3;border-top:1px solid black;border-bottom:none;}"
        ".tdl1v{background:#CEE2D3;border-top:none;width:16;}"
        ".tdl2h{background:#E0C9E0;border-top:1px solid Gray;}"
        ".tdl2v{background:#E0C9E0;border-top:none;width:16;}"
        ".tdl3h{background:#FAF3D2;border-top:1px solid LightGray;}"
        ".tdl3v{background:#FAF3D2;width:16;}"
        ".tdl4h{background:#FFF0FF;border-top:1px solid LightGray;}"
        ".tdl4v{background:#FFF0FF;width:16;}"
        ".vname1{text-align:left;vertical-align:top;}"
        ".vname2{text-align:left;vertical-align:top;background:#F0F0F0;}"
        ".vleft1,.vright1{border-left:1px solid black;text-align:left;vertical-align:top;}"
        ".vleft2,.vright2{border-left:1px solid black;text-align:left;vertical-align:top;background:#F4F4F4;}"
        ".vna{border-left:1px solid black;text-align:left;vertical-align:top;background:LightGray;}"
        ".cmpre1{border-left:1px solid black;border-right:1px solid black;text-align:center;vertical-align:top;}"
        ".cmpre2{border-left:1px solid black;border-right:1px solid black;text-align:center;vertical-align:top;background:#F0F0F0;}"
        ".cmprne{border-left:1px solid black;border-right:1px solid black;text-align:center;vertical-align:top;background:red;}"
        ".resh{text-align:left;vertical-align:middle;font-weight:bold;background:Lightcyan;border-top:1px solid black;}"
        ".resv{text-align:left;vertical-align:middle;background:Lightcyan;width:16;}"
        ".restxt1{border-left:1px solid black;text-align:left;vertical-align:top;}"
        ".restxt2{border-left:1px solid black;text-align:left;vertical-align:top;background:#F4F4F4;}"
        "</STYLE><TITLE>Сравнение конфигураций</TITLE></HEAD><BODY><p>перейти к: <a href=\"#id_cmp_result\">результату сравнения</a></p>\n"
        "<TABLE id=\"t01\"><CAPTION>Сравнение конфигураций</CAPTION><THEAD ALIGN=center VALIGN=center><TR><TH WIDTH=20% COLSPAN=5>Параметр</TH><TH WIDTH=40%>Конфигурация&nbsp;1</TH><TH WIDTH=20>&nbsp;</TH><TH WIDTH=40%>Конфигурация&nbsp;2</TH></TR></THEAD><TBODY>\n"
        "<TR><TD class=vname1 COLSPAN=5>Источник</TD><TD class=vleft1>файл 1</TD><TD class=cmpre1></TD><TD class=vright1>файл 2</TD></TR>\n"
        "<TR><TD class=tdl1h COLSPAN=8>Регистратор</TD></TR>\n"
        "<TR><TD class=tdl1v ROWSPAN=3>&nbsp;</TD><TD class=vname1 COLSPAN=4>Модель</TD><TD class=vleft1>Варноко-ТиЭЛ-208D</TD><TD class=cmpre1>=</TD><TD class=vright1>Варноко-ТиЭЛ-208D</TD></TR>\n"
        "<TR><TD class=vname2 COLSPAN=4>Зав. номер</TD><TD class=vleft2>4711</TD><TD class=cmpre2>=</TD><TD class=vright2>4711</TD></TR>\n"
        "<TR><TD class=vname1 COLSPAN=4>Версия ПО</TD><TD class=vleft1>2.1.140.0</TD><TD class=cmpre1>=</TD><TD class=vright1>2.1.140.0</TD></TR>\n"
        "<TR><TD class=tdl1h COLSPAN=8>Общие настройки</TD></TR>\n"
        "<TR><TD class=tdl1v ROWSPAN=9>&nbsp;</TD><TD class=vname1 COLSPAN=4>Описание регистратора</TD><TD class=vleft1>Котельная</TD><TD class=cmpre1>=</TD><TD class=vright1>Котельная</TD></TR>\n"
        "<TR><TD class=vname2 COLSPAN=4>Период записи ДВ,Р</TD><TD class=vleft2>1 мин</TD><TD class=cmpre2>=</TD><TD class=vright2>1 мин</TD></TR>\n"
        "<TR><TD class=vname1 COLSPAN=4>Визуальная сигнализация</TD><TD class=vleft1>индикатор+тренд</TD><TD class=cmpre1>=</TD><TD class=vright1>индикатор+тренд</TD></TR>\n"
        "<TR><TD class=vname2 COLSPAN=4>Направление отрисовки тренда</TD><TD class=vleft2>лево  -&gt; право</TD><TD class=cmpre2>=</TD><TD class=vright2>лево  -&gt; право</TD></TR>\n"
        "<TR><TD class=vname1 COLSPAN=4>Детектор обрыва ТП/Пирометр</TD><TD class=vleft1>выкл</TD><TD class=cmpre1>=</TD><TD class=vright1>выкл</TD></TR>\n"
        "<TR><TD class=tdl2h COLSPAN=7>Параметры интерфейса CAN</TD></TR>\n"
        "<TR><TD class=tdl2v ROWSPAN=3>&nbsp;</TD><TD class=vname1 COLSPAN=3>Период передачи ДВ/Р, сек</TD><TD class=vleft1>выкл.</TD><TD class=cmpre1>=</TD><TD class=vright1>выкл.</TD></TR>\n"
        "<TR><TD class=vname2 COLSPAN=3>Период передачи АВ/АЕ, сек</TD><TD class=vleft2>выкл.</TD><TD class=cmpre2>=</TD><TD class=vright2>выкл.</TD></TR>\n"
        "<TR><TD class=vname1 COLSPAN=3>Таймаут приема, сек</TD><TD class=vleft1>0,1</TD><TD class=cmpre1>=</TD><TD class=vright1>0,1</TD></TR>\n"
        "<TR><TD class=resh COLSPAN=8><a name=\"id_cmp_result\"/>Результат сравнения</TD></TR>\n"
        "<TR><TD class=resv ROWSPAN=3></TD><TD class=vname1 COLSPAN=4>Модели регистраторов</TD><TD class=restxt1 COLSPAN=3>совпадают</TD></TR>\n"
        "<TR><TD class=vname2 COLSPAN=4>Параметры конфигурации</TD><TD class=restxt2 COLSPAN=3>совпадают</TD></TR>\n"
        "<TR><TD class=vname1 COLSPAN=4>Конфигурации</TD><TD class=restxt1 COLSPAN=3>совпадают</TD></TR>\n"
        "</TBODY></TABLE>\n"
        "</BODY></HTML>\n";
    EXPECT_EQ(Page(*a, *b), expected);
}
