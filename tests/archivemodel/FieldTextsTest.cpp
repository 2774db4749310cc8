#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Pieces.h"
#include "archive/Database.h"
#include "archivemodel/Fieldtexts.h"
#include "platform/FormatSettings.h"
#include "support/DstOffset.h"

using namespace RegArchive;
using archivemodeltest::At;

namespace {

Db::TField N() { return Db::TField("f"); }
Db::TField I(std::int64_t v) {
    Db::TField f("f");
    f.SetIntValue(v);
    return f;
}
Db::TField F(double v) {
    Db::TField f("f");
    f.SetFloatValue(v);
    return f;
}
Db::TField S(std::string v) {
    Db::TField f("f");
    f.SetTextValue(std::move(v));
    return f;
}
Db::TField T(ArchiveTime t) { return I(t.ColumnValue()); }

// Every routine starts from the caller's text "keep", so a case that
// leaves it shows "keep" and one that clears it shows "".
struct Case {
    const char* What;
    std::function<void(std::string&)> Run;
    std::string Expected;
};

void Check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        std::string text = "keep";
        c.Run(text);
        EXPECT_EQ(text, c.Expected) << c.What;
    }
}

TEST(FieldTexts, TimesTypesAndIds) {
    testsupport::DstOffset standard(0);
    const ArchiveTime t = At(2024, 1, 15, 8, 5, 9, 47);
    Check({
        {"event time NULL", [](std::string& s) { EventTimeFieldText(N(), s); }, ""},
        {"event time 0", [](std::string& s) { EventTimeFieldText(I(0), s); }, ""},
        {"event time", [&](std::string& s) { EventTimeFieldText(T(t), s); }, "2024.01.15 08:05:09.4"},
        {"tape time NULL", [](std::string& s) { TapeTimeFieldText(N(), s); }, ""},
        {"tape time", [&](std::string& s) { TapeTimeFieldText(T(t), s); }, "2024.01.15 08:05:09"},
        {"label time", [&](std::string& s) { LabelTimeFieldText(T(t), s); }, "2024.01.15 08:05:09"},
        {"tape id NULL", [](std::string& s) { TapeIdFieldText(N(), s); }, ""},
        {"tape id 0x1A2B", [](std::string& s) { TapeIdFieldText(I(0x1A2B), s); }, "00001A2B"},
        {"tape id top", [](std::string& s) { TapeIdFieldText(I(0xFFFFFFFE), s); }, "FFFFFFFE"},
        {"event type NULL", [](std::string& s) { EventTypeFieldText(N(), s); }, "keep"},
        {"event type 0", [](std::string& s) { EventTypeFieldText(I(0), s); }, "Регистратор"},
        {"event type 7", [](std::string& s) { EventTypeFieldText(I(7), s); }, "Обрыв"},
        {"event type 14", [](std::string& s) { EventTypeFieldText(I(14), s); }, "Обрыв/замык-е"},
        {"event type 19", [](std::string& s) { EventTypeFieldText(I(19), s); }, "вкл."},
        {"event type 20", [](std::string& s) { EventTypeFieldText(I(20), s); }, "?"},
        {"event type -1", [](std::string& s) { EventTypeFieldText(I(-1), s); }, "?"},
        {"label type NULL", [](std::string& s) { LabelTypeFieldText(N(), s); }, "keep"},
        {"label type 0", [](std::string& s) { LabelTypeFieldText(I(0), s); }, "<нет>"},
        {"label type 2", [](std::string& s) { LabelTypeFieldText(I(2), s); }, "Предупреждение"},
        {"label type 3", [](std::string& s) { LabelTypeFieldText(I(3), s); }, "Ошибка"},
        {"label type 4", [](std::string& s) { LabelTypeFieldText(I(4), s); }, "keep"},
        {"label type -1", [](std::string& s) { LabelTypeFieldText(I(-1), s); }, "keep"},
        {"report period NULL", [](std::string& s) { ReportPeriodFieldText(N(), s); }, "keep"},
        {"report period 0", [](std::string& s) { ReportPeriodFieldText(I(0), s); }, "<нет>"},
        {"report period 2", [](std::string& s) { ReportPeriodFieldText(I(2), s); }, "сутки"},
        {"report period 4", [](std::string& s) { ReportPeriodFieldText(I(4), s); }, "неделя"},
        {"report period 5", [](std::string& s) { ReportPeriodFieldText(I(5), s); }, "5"},
        {"report period -1", [](std::string& s) { ReportPeriodFieldText(I(-1), s); }, "4294967295"},
    });
}

TEST(FieldTexts, SummerTimeShiftsTheTimes) {
    testsupport::DstOffset summer(1);
    Db::TField t = T(At(2024, 7, 1, 23, 30, 0, 50));
    std::string text;
    EventTimeFieldText(t, text);
    EXPECT_EQ(text, "2024.07.02 00:30:00.5");
    TapeTimeFieldText(t, text);
    EXPECT_EQ(text, "2024.07.02 00:30:00");
    EventTimeFieldText(T(At(2024, 1, 1, 23, 30)), text);
    EXPECT_EQ(text, "2024.01.01 23:30:00.0");
}

TEST(FieldTexts, EventSources) {
    struct Source {
        Db::TField Type, Channel, Ai;
        const char* Expected;
    } cases[] = {
        {N(), I(3), I(0), "keep"},
        // An input of unknown kind is still numbered by its channel.
        {I(0), I(2), N(), "АВ3"},
        {I(0), I(0), N(), "АВ1"},
        {I(0), I(2), I(1), "АП3"},
        {I(0), I(2), I(9), "0.2 / 9.2"},
        {I(1), I(4), N(), "ДВ5"},
        {I(2), I(0), I(5), "СМ1"},
        {I(3), I(1), N(), "СЧ2"},
        {I(4), I(0), N(), "Расписание №1"},
        {I(4), I(11), I(3), "Расписание №12"},
        {I(5), I(2), N(), "Т3"},
        {I(6), I(1), I(1), "ВЕ2"},
        {I(7), I(0), N(), "ИП1"},
        {I(8), I(5), I(2), "Регистратор"},
        {I(8), N(), N(), "Регистратор"},
        {I(9), I(0), N(), "?"},
        {I(-1), I(0), N(), "?"},
    };
    for (const Source& c : cases) {
        std::string text = "keep";
        EventSourceFieldText(c.Type, c.Channel, c.Ai, text);
        EXPECT_EQ(text, c.Expected) << c.Type.AsLargeInt() << "/" << c.Channel.AsLargeInt();
    }
}

TEST(FieldTexts, ValuesChannelsAndDevices) {
    rtl::ScopedFormatSettings settings;
    settings.Settings().DecimalSeparator = ',';
    settings.Settings().ThousandSeparator = ' ';
    Check({
        {"event value NULL", [](std::string& s) { EventValueFieldText(N(), I(2), s); }, "keep"},
        {"event value", [](std::string& s) { EventValueFieldText(F(1234.5), I(2), s); }, "1 234,50"},
        {"event value negative precision", [](std::string& s) { EventValueFieldText(F(0.25), I(-1), s); }, "0,25"},
        {"event value overload", [](std::string& s) { EventValueFieldText(F(3.5e38), I(1), s); }, "перегруз+"},
        {"event value break", [](std::string& s) { EventValueFieldText(F(1.7976931348623157e308), I(1), s); },
         "обрыв"},
        {"channel NULL kind", [](std::string& s) { ChannelFieldText(N(), I(0), I(0), I(0), s); }, "keep"},
        {"channel NULL index", [](std::string& s) { ChannelFieldText(I(0), N(), I(0), I(0), s); }, "keep"},
        {"channel analog", [](std::string& s) { ChannelFieldText(I(0), I(7), I(3), I(1), s); }, "МВ2"},
        {"channel counter", [](std::string& s) { ChannelFieldText(I(5), I(1), N(), N(), s); }, "СЧ2"},
        {"device named", [](std::string& s) { DeviceNameFieldText(S("Котёл"), I(1234), S("M1"), s); }, "Котёл"},
        {"device empty name", [](std::string& s) { DeviceNameFieldText(S(""), I(1234), S("M1"), s); }, "№1234 M1"},
        {"device NULL name", [](std::string& s) { DeviceNameFieldText(N(), I(3000000000), S("M1"), s); },
         "№3000000000 M1"},
        {"device NULL model", [](std::string& s) { DeviceNameFieldText(N(), I(7), N(), s); }, "№7 "},
        {"device NULL serial", [](std::string& s) { DeviceNameFieldText(S(""), N(), S("M1"), s); }, "keep"},
    });
}

TEST(FieldTexts, ReportTimes) {
    testsupport::DstOffset standard(0);
    const auto m = [](ArchiveTime t) { return I(PackMinuteTime(t)); };
    const ArchiveTime t = At(2024, 3, 5, 14, 25);
    Check({
        {"period NULL", [&](std::string& s) { ReportTimeFieldText(N(), m(t), s); }, "keep"},
        {"time NULL", [&](std::string& s) { ReportTimeFieldText(I(1), N(), s); }, "keep"},
        {"no period", [&](std::string& s) { ReportTimeFieldText(I(0), m(t), s); }, "2024.03.05 14:25"},
        {"hour", [&](std::string& s) { ReportTimeFieldText(I(1), m(t), s); }, "2024.03.05 14:25"},
        {"day", [&](std::string& s) { ReportTimeFieldText(I(2), m(t), s); }, "2024.03.05"},
        {"month", [&](std::string& s) { ReportTimeFieldText(I(3), m(t), s); }, "2024.03"},
        {"week", [&](std::string& s) { ReportTimeFieldText(I(4), m(t), s); }, "keep"},
        {"negative", [&](std::string& s) { ReportTimeFieldText(I(-1), m(t), s); }, "keep"},
    });
}

TEST(FieldTexts, ReportCells) {
    rtl::ScopedFormatSettings settings;
    settings.Settings().DecimalSeparator = ',';
    struct Value {
        Db::TField V, Prec;
        const char* Expected;
    } values[] = {
        {N(), I(2), ""},
        {F(12.3456), I(2), "12,35"},
        {F(12.3456), I(0), "12"},
        {F(-0.5), I(6), "-0,500000"},
        // Outside 0 to 6, or unknown: the general form.
        {F(12.3456), I(7), "12,3456"},
        {F(12.3456), N(), "12,3456"},
        {F(0.1), I(-1), "0,1"},
        {F(0.00001), N(), "1E-005"},
    };
    for (const Value& c : values) EXPECT_EQ(ReportValueText(c.V, c.Prec), c.Expected) << c.V.AsFloat();

    EXPECT_EQ(ReportChannelText(I(5), I(1), I(0), I(0), S("Расход")), "СЧ2 (Расход)");
    EXPECT_EQ(ReportChannelText(I(4), I(0), N(), N(), N()), "СМ1");
    EXPECT_EQ(ReportChannelText(N(), N(), N(), N(), S("Расход")), "");
    EXPECT_EQ(ReportChannelText(I(4), N(), N(), N(), S("x")), "");

    EXPECT_EQ(ReportPeriodText(N()), "");
    EXPECT_EQ(ReportPeriodText(I(1)), "час");
    EXPECT_EQ(ReportPeriodText(I(3)), "месяц");
    EXPECT_EQ(ReportPeriodText(I(4)), "неделя");
    EXPECT_EQ(ReportPeriodText(I(9)), "9");

    EXPECT_EQ(LabelTypeText(N()), "");
    EXPECT_EQ(LabelTypeText(I(1)), "Инфо");
    EXPECT_EQ(LabelTypeText(I(7)), "7");
    EXPECT_EQ(LabelTypeText(I(-2)), "-2");
}

}  // namespace
