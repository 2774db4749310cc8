// Pairs of configurations that differ in one field each: the rows that
// show the field, and only they, are marked different, and the page's
// count of differences is theirs. Over every page of the table no row
// marked different shows two texts that read alike.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/compare/CompareSections.h"

using namespace comparetest;
using testsupport::ConfigBuilder;

namespace {

constexpr std::uint32_t Bit(unsigned n) { return 1u << n; }
// Summators, counters, timers, remote text panels, tag fields, program.
constexpr std::uint32_t Extras = Bit(1) | Bit(2) | Bit(3) | Bit(10) | Bit(13) | Bit(15);

// Signal positions: 0 off, 1 current, 2 math, 3 flow.
constexpr std::uint8_t Current = 1, Math = 2, Flow = 3;

// A recorder with every kind of channel, function and display page, set so
// that the rows of each show: a scaled current input in a trend slot, a
// math input with its expression, a flow input, outputs with expressions, a scheme, a
// program, a user table with points, a regulator on, a text panel screen.
std::unique_ptr<TRegConfig> Recorder() {
    ConfigBuilder builder(RegVersion(2, 1, 160));
    builder.AI(4).AO(2).DI(2).DO(2).PowerSupplies(1).Summators(1).Counters(1).Timers(1).Totalisers(1);
    builder.Regulators(1).Pages(2, 2).Schedule(2).Tablo().Schemes().UserTables(1).TagFields(1);
    builder.Device().Signals({0, 1, 8, 9}).Options(Extras);
    auto c = builder.Make();
    c->ChannelsLoaded = c->ExtrasLoaded = c->TTLLoaded = c->TMRLoaded = c->CtlLoaded = c->ScheduleLoaded = 1;
    c->TagFieldsLoaded = c->CPLoaded = 1;
    c->DeviceDescription = "Котельная";

    TRegAIConfig& input = c->AI[0];
    input.Signal = Current;
    input.Function = 1;
    input.Units = "кПа";
    input.Label = "Давление";
    TRegAIConfig& math = c->AI[1];
    math.Signal = Math;
    math.Function = 4;
    math.Expression = "AB1*2";
    c->AI[2].Signal = Flow;
    input.Events[1].OnDelay = 5;
    input.Events[1].Setpoint.SetRaw(50, 1);
    c->AO[0].Label = "Задвижка";
    c->DO[0].Expression = "DI1";
    TRegDisplayPageConfig& page = c->DisplayPages[0];
    page.Label = "Обзор";
    for (TRegDisplayPageConfig& p : c->DisplayPages) p.Channels.resize(c->Info.TrendsPerPage);
    page.Channels[0].Channel = {ckAI, 0};
    page.Channels[0].Color = 1;
    page.Channels[0].ScaleHigh = 150.5f;
    for (std::uint32_t k = 0; k < 8; ++k) c->Info.TrendColors.push_back(k * 0x101010u);
    c->Tablo.Cells.resize(TRegDisplayPageTabloConfig::CellCount);
    c->Tablo.Cells[0].Kind = ckAI;
    TRegMSWidgetItem widget;
    widget.Init(mswValue);
    c->MS.Pages[0].Widgets.push_back(widget);
    TRegUserTable& table = c->UserTables.Tables[0];
    table.SetName("Градуировка");
    table.AddPoint();
    table.AddPoint();
    table.Points[1] = {10.0f, 20.0000019f};
    c->Ctl[0].Mode = 1;
    c->Ctl[0].Label = "Котёл";
    c->SM[0].Label = "Расход";
    c->CT[0].Label = "Пуски";
    c->TTL[0].Label = "Тепло";
    c->TMR[0].Label = "Продувка";
    c->TMR[0].Time = 60;
    c->Schedule[0].Enabled = 1;
    c->CP.Items.resize(1);
    c->CP.Items[0].Text = "\xCA\xEE\xF2\xE5\xEB";  // "Котел" in code page 1251
    const char name[] = "\xCF\xE0\xF0\xF2\xE8\xFF";  // "Партия"
    std::copy(std::begin(name), std::end(name), c->TagFields[0].Name.begin());
    return c;
}

// A row by the captions of its groups and its own, anchors left out.
std::string PathOf(const std::vector<std::string>& groups, const std::string& caption) {
    std::string path;
    for (const std::string& g : groups) path += g + " / ";
    return path + caption;
}

std::string WithoutTags(const std::string& html) {
    std::string text;
    bool tag = false;
    for (const char c : html) {
        if (c == '<') tag = true;
        else if (c == '>') tag = false;
        else if (!tag) text.push_back(c);
    }
    return text;
}

struct TMarks {
    std::vector<std::string> Marked;     // the rows marked different, in page order
    std::vector<std::string> Misjudged;  // rows marked different whose texts read alike
    std::string Count;                   // the result block's count of differences
};

TMarks MarksOf(const TRegConfig& a, const TRegConfig& b) {
    const std::string html = ComparePage(a, b);
    TMarks marks;
    std::vector<std::string> groups;
    for (const HtmlRow& row : ReadHtmlRows(html)) {
        if (row.Group) {
            groups.resize(static_cast<std::size_t>(row.Level));
            groups.push_back(WithoutTags(row.Caption));
            continue;
        }
        groups.resize(std::min(groups.size(), static_cast<std::size_t>(row.Level)));
        const std::string path = PathOf(groups, row.Caption);
        if (row.Mark == "&#8800;") marks.Marked.push_back(path);
        // Both sides' texts as the page shows them: a link shows its text.
        const bool sameText = WithoutTags(row.Left) == WithoutTags(row.Right);
        if (row.Mark == "&#8800;" && sameText)
            marks.Misjudged.push_back(path + ": " + row.Left + " | " + row.Mark + " | " + row.Right);
    }
    const std::string head = "<mark>";
    const std::size_t at = html.find(head, html.find("Конфигурации</TD>"));
    if (at != std::string::npos) marks.Count = html.substr(at + head.size(), html.find('<', at + head.size()) - at - head.size());
    return marks;
}

struct TCase {
    const char* Field;
    void (*Change)(TRegConfig&);
    std::vector<std::string> Rows;
};

}  // namespace

TEST(CompareMarksTest, TheRecorderMatchesItself) {
    const auto a = Recorder(), b = Recorder();
    const TMarks marks = MarksOf(*a, *b);
    EXPECT_TRUE(marks.Marked.empty()) << marks.Marked.front();
    EXPECT_TRUE(marks.Misjudged.empty()) << marks.Misjudged.front();
    EXPECT_TRUE(marks.Count.empty());
}

TEST(CompareMarksTest, OneFieldChangedMarksTheRowsThatShowIt) {
    const std::string ai = "Аналоговые входы / АВ1 / ", math = "Аналоговые входы / АВ2 / ";
    const std::string page = "Экран / Страница 1 / ";
    const TCase cases[] = {
        {"описание регистратора", [](TRegConfig& c) { c.DeviceDescription = "Котельная 2"; },
         {"Общие настройки / Описание регистратора"}},
        // A reference to a channel shows the channel's description.
        {"описание входа", [](TRegConfig& c) { c.AI[0].Label = "Давление пара"; },
         {ai + "Описание", page + "Тренд 1 / Канал", "Экран / Страница \"Табло\" / Канал [1, 1]",
          "Регуляторы / Рег1 / Обратная связь", "Сумматоры / СМ1 / Канал"}},
        // The units show in the input's row and in its trend slot's scale.
        {"единицы входа", [](TRegConfig& c) { c.AI[0].Units = "МПа"; },
         {ai + "Передаточная функция / Ед. изм.", page + "Тренд 1 / Масштаб"}},
        {"верх шкалы входа", [](TRegConfig& c) { c.AI[0].ScaleHigh = TRegValue7{2000, 1}; },
         {ai + "Передаточная функция / ВПИ"}},
        // Changed below the other side's decimals: the texts tell them apart.
        {"шкала входа ниже знаков", [](TRegConfig& c) { c.AI[0].ScaleHigh = TRegValue7{10005, 2}; },
         {ai + "Передаточная функция / ВПИ"}},
        {"уставка ниже знаков", [](TRegConfig& c) { c.AI[0].Events[1].Setpoint.SetRaw(505, 2); },
         {ai + "Уставка №2 / Значение"}},
        // Values their usual texts round alike.
        {"точка таблицы на шаг float", [](TRegConfig& c) { c.UserTables.Tables[0].Points[1].Y = 20.0000038f; },
         {"Таблицы / Таблица №1 / Точки / №2"}},
        {"диаметр СУ", [](TRegConfig& c) { c.AI[2].FlowParams.OrificeDiameter = 0.100004f; },
         {"Аналоговые входы / АВ3 / Сигнал"}},
        {"шкала тренда ниже знака", [](TRegConfig& c) { c.DisplayPages[0].Channels[0].ScaleHigh = 150.54f; },
         {page + "Тренд 1 / Масштаб"}},
        {"палитра регистратора", [](TRegConfig& c) { c.Info.TrendColors.at(1) ^= 0x00FFFFFF; },
         {page + "Тренд 1 / Цвет"}},
        // A colour past the recorder's palette is known by its name.
        {"цвет за палитрой", [](TRegConfig& c) { c.Info.TrendColors.resize(1); }, {}},
        // Delays of as many steps of another length.
        {"шаг времени", [](TRegConfig& c) { c.Info.TimeStepMs *= 2; }, {ai + "Уставка №2 / Задержка вкл"}},
        {"уставка входа", [](TRegConfig& c) { c.AI[0].Events[1].Setpoint.Value = 15; },
         {ai + "Уставка №2 / Значение"}},
        {"фильтр входа", [](TRegConfig& c) { c.AI[0].FilterType = 1, c.AI[0].FilterPeriod = 10; },
         {ai + "Фильтр"}},
        // The expression has its own row; the signal's lines do not show it.
        {"выражение входа", [](TRegConfig& c) { c.AI[1].Expression = "AB1*3"; },
         {math + "Передаточная функция / Выражение"}},
        {"описание выхода", [](TRegConfig& c) { c.AO[0].Label = "Клапан"; },
         {"Аналоговые выходы / АЕ1 / Описание"}},
        {"описание дискретного входа", [](TRegConfig& c) { c.DI[1].Label = "Дверь"; },
         {"Дискретные входы / ДВ2 / Описание"}},
        {"выражение реле", [](TRegConfig& c) { c.DO[0].Expression = "DI2"; },
         {"Дискретные выходы / Выход №1 / Выражение"}},
        {"полярность реле", [](TRegConfig& c) { c.DO[1].Polarity = 1; },
         {"Дискретные выходы / Выход №2 / Полярность"}},
        {"журнал источника питания", [](TRegConfig& c) { c.IP[0].Event.Flags ^= 0x10; },
         {"Источники питания ИП / ИП1 / Уставка №1 / Журнал"}},
        {"описание страницы", [](TRegConfig& c) { c.DisplayPages[0].Label = "Котлы"; }, {page + "Описание"}},
        {"фон страницы", [](TRegConfig& c) { c.DisplayPages[1].Background = 2; },
         {"Экран / Страница 2 / Фон"}},
        {"цвет тренда", [](TRegConfig& c) { c.DisplayPages[0].Channels[0].Color = 2; }, {page + "Тренд 1 / Цвет"}},
        {"шкала тренда", [](TRegConfig& c) { c.DisplayPages[0].Channels[0].ScaleHigh = 50.0f; },
         {page + "Тренд 1 / Масштаб"}},
        {"канал тренда", [](TRegConfig& c) { c.DisplayPages[0].Channels[1].Channel = {ckAI, 1}; },
         {page + "Тренд 2 / Канал"}},
        {"мнемосхема", [](TRegConfig& c) { c.MS.Pages[0].Widgets[0].Payload[0] ^= 1; }, {page + "Мнемосхема"}},
        {"ячейка табло", [](TRegConfig& c) { c.Tablo.Cells[5].Kind = ckAI; },
         {"Экран / Страница \"Табло\" / Канал [2, 2]"}},
        {"программа", [](TRegConfig& c) { c.KSX.Program.assign(64, 1); },
         {"Программа / Code", "Программа / CRC"}},
        {"точка таблицы", [](TRegConfig& c) { c.UserTables.Tables[0].Points[1].Y = 30.0f; },
         {"Таблицы / Таблица №1 / Точки / №2"}},
        {"действие регулятора при аварии", [](TRegConfig& c) { c.Ctl[0].AlarmAction = 2; },
         {"Регуляторы / Рег1 / Выход регулятора / При Аварии"}},
        // The mode has its row: the control and the failure state, which
        // read alike in both modes, are not marked for it.
        {"режим реле", [](TRegConfig& c) { c.DO[1].Mode = 1; }, {"Дискретные выходы / Выход №2 / Режим"}},
        {"авария выхода", [](TRegConfig& c) { c.AO[0].ErrorMode = 1; }, {"Аналоговые выходы / АЕ1 / При аварии"}},
        {"режим регулятора", [](TRegConfig& c) { c.Ctl[0].Mode = 2; }, {"Регуляторы / Рег1 / Режим"}},
        // The digits only shape the texts.
        {"разрядность", [](TRegConfig& c) { c.SM[0].Digits = 1, c.CT[0].Digits = 0, c.TTL[0].Digits = 2; }, {}},
        // Without a function the input has no scale, nor its trend slot units.
        {"функция входа", [](TRegConfig& c) { c.AI[0].Function = 0; },
         {ai + "Передаточная функция / Тип", page + "Тренд 1 / Масштаб"}},
        {"описание регулятора", [](TRegConfig& c) { c.Ctl[0].Label = "Котёл 2"; }, {"Регуляторы / Рег1 / Описание"}},
        {"описание сумматора", [](TRegConfig& c) { c.SM[0].Label = "Приход"; }, {"Сумматоры / СМ1 / Описание"}},
        {"шаг счетчика", [](TRegConfig& c) { c.CT[0].Step = 2.0f; }, {"Счетчики / СЧ1 / Шаг"}},
        {"описание сумматора ТТЛ", [](TRegConfig& c) { c.TTL[0].Label = "Пар"; }, {"Сумматоры / СМ1 / Описание"}},
        {"время таймера", [](TRegConfig& c) { c.TMR[0].Time = 120; }, {"Таймеры / Т1 / Время (ч:м:с)"}},
        {"запуск по расписанию", [](TRegConfig& c) { c.Schedule[0].StartHour = 7; }, {"Расписание / №1 / Запуск"}},
        {"текст табло", [](TRegConfig& c) { c.CP.Items[0].Text = "\xCA\xEE\xF2\xEB\xFB"; },
         {"Табло / Экран №1 / Текст"}},
        {"имя метки", [](TRegConfig& c) { c.TagFields[0].Name[0] = '\xC1'; }, {"Метки / Поле №1 / Название"}},
    };
    const auto base = Recorder();
    for (const TCase& k : cases) {
        auto changed = Recorder();
        k.Change(*changed);
        const TMarks marks = MarksOf(*base, *changed);
        EXPECT_EQ(marks.Marked, k.Rows) << k.Field;
        EXPECT_EQ(marks.Count, k.Rows.empty() ? std::string() : std::to_string(k.Rows.size())) << k.Field;
        for (const std::string& row : marks.Misjudged) ADD_FAILURE() << k.Field << ": " << row;
    }
}
