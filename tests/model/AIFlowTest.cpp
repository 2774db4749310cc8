// The flow-computer block: its checks, both record forms and the
// gas-composition exchange text.

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "base/Regexceptions.h"
#include "model/Regconfig.h"
#include "platform/FormatSettings.h"
#include "platform/StringList.h"
#include "support/AIConfigForge.h"
#include "support/RecordChecks.h"

using testsupport::RecordBytes;
using testsupport::ThrownText;

namespace {

// Common start of the parameter messages; the composition message lacks "параметр" and is spelled
// out in its row.
const std::string P = "Вычислитель расхода: параметр ";

// Edits a freshly built block and returns the text Validate throws, or "no exception" when it
// passes, so accepted and refused settings compare the same way. Nothing carries over between
// calls.
std::string ValidationText(const std::function<void(TRegAIFlowParams&)>& edit) {
    rtl::ScopedFormatSettings pinned;
    // The expected limits use a decimal comma, as in 0,0125<=X<=1, so the separator must not
    // depend on the machine's locale.
    pinned.Settings().DecimalSeparator = ',';
    TRegAIFlowParams flow;
    edit(flow);
    return ThrownText<EMervaneException>([&] { flow.Validate(); });
}

}  // namespace

// A row changes just the fields it needs, so a new default can shift results here. An opening of
// 0.16 alone gives a ratio above 0.75 only while the default pipe diameter stays below about
// 0.213.
TEST(AIFlow, ValidationTable) {
    const struct {
        const char* name;
        // Diameters under 0.001 count as zero, so 0.0005 and 0.0009 get the "greater than zero"
        // message and not the range one. The ratio check has some slack: 0.7500005 / 1.0 is just
        // over 0.75 and still passes. Device type 4 is judged by its ratio, 0.002 / 0.004 = 0.5.
        std::function<void(TRegAIFlowParams&)> edit;
        // Compared in full, limits and units included. Composition is summed in hundredths of a
        // percent: 9999 is refused, and a single 10000 passes because the other components default
        // to zero.
        std::string expected;
    } cases[] = {
        {"defaults", [](TRegAIFlowParams&) {}, "no exception"},
        {"smallest plate", [](TRegAIFlowParams& f) { f.OrificeDiameter = 0.0125f, f.PipeDiameter = 0.05f; }, "no exception"},
        {"plate too small", [](TRegAIFlowParams& f) { f.OrificeDiameter = 0.0124f, f.PipeDiameter = 0.05f; },
         P + "\"Диаметр отверстия СУ, м\" должен быть в диапазоне 0,0125<=X<=1"},
        {"opening below a millimetre", [](TRegAIFlowParams& f) { f.OrificeDiameter = 0.0005f; },
         P + "\"Диаметр отверстия СУ, м\" должен быть больше нуля"},
        {"pipe below a millimetre", [](TRegAIFlowParams& f) { f.PipeDiameter = 0.0009f; },
         P + "\"Внутренний диаметр прямого участка ИТ, м\" должен быть больше нуля"},
        {"pipe too wide", [](TRegAIFlowParams& f) { f.PipeDiameter = 1.5f, f.OrificeDiameter = 0.3f; },
         P + "\"Внутренний диаметр прямого участка ИТ, м\" должен быть в диапазоне 0,05<=X<=1"},
        {"beta within tolerance", [](TRegAIFlowParams& f) { f.OrificeDiameter = 0.7500005f, f.PipeDiameter = 1.0f; },
         "no exception"},
        {"beta too large", [](TRegAIFlowParams& f) { f.OrificeDiameter = 0.16f; },
         P + "\"Относительный диаметр отверстия диафрагмы\" должен быть в диапазоне 0,1<=X<=0,75"},
        {"ISA nozzle", [](TRegAIFlowParams& f) { f.DeviceType = 3, f.OrificeDiameter = 0.05f; },
         P + "\"Относительный диаметр отверстия сопла ИСА 1932\" должен быть в диапазоне 0,3<=X<=0,8"},
        {"Venturi nozzle", [](TRegAIFlowParams& f) { f.DeviceType = 5, f.OrificeDiameter = 0.16f; },
         P + "\"Относительный диаметр отверстия сопла\" должен быть в диапазоне 0,316<=X<=0,775"},
        {"nozzle ignores edge and small diameters",
         [](TRegAIFlowParams& f) { f.DeviceType = 4, f.OrificeDiameter = 0.002f, f.PipeDiameter = 0.004f, f.EdgeCheckInterval = 0; },
         "no exception"},
        {"unknown device", [](TRegAIFlowParams& f) { f.DeviceType = -1; },
         P + "\"Тип сужающего устройства\" имеет недопустимое значение"},
        {"density", [](TRegAIFlowParams& f) { f.StdDensity = 1.1f; },
         P + "\"Плотность при стандартных условиях\" должен быть в диапазоне 0,66<=X<=1,05 кг/м3"},
        {"density from a channel", [](TRegAIFlowParams& f) { f.StdDensity = 5.0f, f.StdDensityChannel = 2; }, "no exception"},
        {"nitrogen 15 %", [](TRegAIFlowParams& f) { f.N2Fraction = 0.15f; }, "no exception"},
        {"nitrogen 16 %", [](TRegAIFlowParams& f) { f.N2Fraction = 0.16f; },
         P + "\"Молярная доля азота, %\" должен быть в диапазоне 0<=Xa<=15 мол.%"},
        {"carbon dioxide", [](TRegAIFlowParams& f) { f.CO2Fraction = -0.01f; },
         P + "\"Молярная доля диоксида углерода, %\" должен быть в диапазоне 0<=Xa<=15 мол.%"},
        {"compressibility 2", [](TRegAIFlowParams& f) { f.CompressibilityMethod = 2; },
         P + "\"Расчет коэффициента сжимаемости\" имеет недопустимое значение"},
        {"compressibility byte 128 is signed", [](TRegAIFlowParams& f) { f.CompressibilityMethod = -128; }, "no exception"},
        {"dryness", [](TRegAIFlowParams& f) { f.Medium = 3, f.Dryness = 0.7f; },
         P + "\"Степень сухости\" должен быть в диапазоне 0,71<=X<=1"},
        {"composition 99.99 %", [](TRegAIFlowParams& f) { f.Medium = 5, f.Fractions[0] = 9999; },
         "Вычислитель расхода: Состав газовой смеси не равен 100%"},
        {"composition 100 %", [](TRegAIFlowParams& f) { f.Medium = 5, f.Fractions[3] = 10000; }, "no exception"},
        {"unknown medium", [](TRegAIFlowParams& f) { f.Medium = 6; },
         P + "\"Измеряемая среда\" имеет недопустимое значение"},
        {"edge interval", [](TRegAIFlowParams& f) { f.EdgeCheckInterval = 100; },
         P + "\"Межконтрольный интервал радиуса входной кромки диафрагмы, годы\" должен быть в диапазоне 1<=X<=99"},
    };
    for (const auto& c : cases) EXPECT_EQ(ValidationText(c.edit), c.expected) << c.name;
}

TEST(AIFlow, RecordFormRoundTrip) {
    RecordBytes r(100);
    r.U8(0, 1).U8(1, 2).U8(2, 3).U8(3, 4).U8(4, 5).U8(5, 1).U8(6, 2).U8(7, 5).F32(8, 0.5f).F32(12, 1.5f);
    r.U8(16, 2).U8(17, 0).U8(18, 1).F32(20, 0.1f).F32(24, 0.2f).F32(28, 0.0001f);
    r.F32(32, 15.6f).F32(36, 8.3f).F32(40, -6.5f).F32(44, 11.1f).F32(48, 7.7f).F32(52, -3.4f);
    r.F32(56, 0.00004f).F32(60, 3.0f).F32(64, 0.02f).F32(68, 0.03f).F32(72, 0.7f).U8(76, 1).U8(77, 6).U8(78, 7).U8(79, 8);
    TRegAIFlowParams flow;
    // 0.8 appears nowhere in the record, so finding it after the read shows that the field was
    // left alone.
    flow.Dryness = 0.8f;
    flow.ReadRecord(r.Data(), r.Size());
    EXPECT_EQ(flow.DensityMeterChannel, 5);
    EXPECT_FLOAT_EQ(flow.FlowCutoff, 1.5f);
    EXPECT_EQ(flow.DeviceType, 2);
    EXPECT_FLOAT_EQ(flow.StdDensity, 0.7f);
    EXPECT_EQ(flow.StdDensityChannel, 8);
    EXPECT_FLOAT_EQ(flow.Dryness, 0.8f);  // belongs to another medium
    // The buffer starts uninitialised, so the comparison holds only if WriteRecord fills every
    // byte, including 19 and 80 to 99, which the record above never sets.
    std::uint8_t out[100];
    flow.WriteRecord(out);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 100), r.Bytes());

    RecordBytes zeroFormat = r;
    zeroFormat.U8(0, 0);
    EXPECT_NO_THROW(flow.ReadRecord(zeroFormat.Data(), 100));
    RecordBytes badFormat = r;
    // Byte 1 is TempChannel, 2 in the accepted record. The 99 would expose a partial read, so the
    // format must be checked before a field is assigned.
    badFormat.U8(0, 2).U8(1, 99);
    EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { flow.ReadRecord(badFormat.Data(), 100); }), "{4582}");
    EXPECT_EQ(flow.TempChannel, 2);  // nothing taken from the refused record
    EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { flow.ReadRecord(r.Data(), 99); }), "{4583}");
}

TEST(AIFlow, LegacyFormOfAirAndGas) {
    TRegAIFlowParams air;
    air.Medium = 4;
    air.StdDensity = 0.9f;
    std::uint8_t out[88];
    air.WriteLegacyRecord(out);
    const std::vector<std::uint8_t> bytes(out, out + 88);
    // These four bytes are the little-endian marker 0x33221100, which the gas record below sets as
    // one U32 and the reader insists on.
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0x11);
    EXPECT_EQ(bytes[2], 0x22);
    EXPECT_EQ(bytes[3], 0x33);
    // Compares the exact bit pattern, low byte first. The float 0.9 would be 0x3F666666, so the
    // StdDensity set above is not what lands here.
    EXPECT_EQ(bytes[60] | bytes[61] << 8 | bytes[62] << 16 | bytes[63] << 24, 0x3F9A2B6B);
    EXPECT_FLOAT_EQ(testsupport::FloatAt(bytes, 52), 0.05f);
    EXPECT_FLOAT_EQ(testsupport::FloatAt(bytes, 64), 1.0f);
    EXPECT_EQ(bytes[75], 4);

    TRegAIFlowParams back;
    back.StdDensity = 0.75f;
    back.ReadLegacyRecord(out, 88);
    EXPECT_EQ(back.Medium, 4);
    EXPECT_FLOAT_EQ(back.StdDensity, 0.75f);

    RecordBytes gas(88);
    gas.U32(0, 0x33221100).F32(4, 0.05f).F32(8, 0.1f).F32(52, 0.02f).F32(56, 0.03f).F32(60, 0.8f).F32(64, 1.0f);
    gas.U8(68, 1).U8(69, 2).U8(70, 3).U8(71, 4).U8(72, 2).U8(73, 1).U8(74, 1).U8(75, 0).U8(76, 2).U8(77, 3).U8(78, 4);
    gas.F32(80, 0.25f).F32(84, 0.125f);
    // Non-zero starting values show that reading this form resets the three channels; one left
    // alone would keep its 9 in the sum below.
    back.N2Channel = back.CO2Channel = back.StdDensityChannel = 9;
    back.ReadLegacyRecord(gas.Data(), gas.Size());
    EXPECT_FLOAT_EQ(back.N2Fraction, 0.02f);
    EXPECT_EQ(back.CompressibilityMethod, 1);
    EXPECT_EQ(back.N2Channel + back.CO2Channel + back.StdDensityChannel, 0);
    EXPECT_EQ(back.FlowUnits, 4);
    back.WriteLegacyRecord(out);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 88), gas.Bytes());

    gas.U8(3, 0x34);
    EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { back.ReadLegacyRecord(gas.Data(), 88); }), "{4688}");
    // The marker is still wrong here, yet the length code comes back, so the size is tested before
    // the contents.
    EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { back.ReadLegacyRecord(gas.Data(), 87); }), "{4689}");
}

TEST(AIFlow, FractionsAndChannelAccessors) {
    TRegAIFlowParams f;
    const struct {
        double percent;
        // Hundredths of a percent, limited to 0..10000. 0.125 gives exactly 12.5 and rounds up to
        // 13, not to the even 12; 42.004 gives 4200.4 and becomes 4200; 100.5 is cut to 10000.
        std::uint16_t stored;
    } cases[] = {{0.125, 13}, {-1, 0}, {100.5, 10000}, {0, 0}, {42.004, 4200}};
    for (const auto& c : cases) {
        f.SetFraction(2, c.percent);
        EXPECT_EQ(f.Fractions[2], c.stored) << c.percent;
    }
    // References count channels from 0 and the stored field from 1, which leaves 0 for no channel:
    // 3 is stored as 4 and read back as 3.
    f.SetN2Channel({ckAI, 3});
    EXPECT_EQ(f.N2Channel, 4);
    EXPECT_TRUE(f.HasN2Channel());
    EXPECT_EQ(f.GetN2Channel(), (TRegChannelRef{ckAI, 3}));
    // A reference of kind ckDI clears the field instead of storing its number, and the getter then
    // returns a default reference.
    f.SetN2Channel({ckDI, 3});
    EXPECT_FALSE(f.HasN2Channel());
    EXPECT_EQ(f.GetN2Channel(), TRegChannelRef{});
}

TEST(AIFlow, CompositionTextRoundTrip) {
    rtl::ScopedFormatSettings pinned;
    pinned.Settings().DecimalSeparator = ',';
    TRegAIFlowParams f;
    // Gives 18 distinct values, so swapped lines would show; the largest is 17 * 517 = 8789. They
    // add up to 79101, far over 10000, so the import below must accept a composition that is not
    // 100 %.
    for (unsigned k = 0; k < 18; ++k) f.Fractions[k] = static_cast<std::uint16_t>(k * 517 % 10001);
    rtl::TStringList lines;
    f.ExportMR118(lines);
    ASSERT_EQ(lines.Count(), 18);
    EXPECT_EQ(lines.Strings(0), "1;\"CH4\";0");
    EXPECT_EQ(lines.Strings(3), "4;\"nC4H10\";15,51");
    EXPECT_EQ(lines.Strings(16), "17;\"He-4\";82,72");

    // A UTF-8 byte order mark, which the importer has to skip before it reads the first line
    // number.
    std::string text = "\xEF\xBB\xBF";
    for (int i = 0; i < lines.Count(); ++i) text += lines.Strings(i) + "\r\n";
    text += "19;extra;line\r\n";
    std::istringstream in(text);
    TRegAIFlowParams back;
    back.ImportMR118(in);
    EXPECT_EQ(back.Fractions, f.Fractions);

    // The looser variant has no byte order mark, bare LF line ends and unquoted names. The object
    // still holds the earlier values, so reaching 10000 needs the zeros to overwrite them.
    std::istringstream plain("1;CH4;100\n2;C2H6;0\n3;C3H8;0\n4;nC4H10;0\n5;iC4H10;0\n6;N;0\n7;CO2;0\n8;nC5H12;0\n"
                             "9;iC5H12;0\n10;nC6H14;0\n11;H2;0\n12;O2;0\n13;Ar;0\n14;CO;0\n15;C2H4;0\n16;NH3;0\n17;He-4;0\n18;H2S;0\n");
    back.ImportMR118(plain);
    EXPECT_EQ(back.SumFractions(), 10000u);
}

TEST(AIFlow, CompositionTextFaultsNameTheLine) {
    rtl::ScopedFormatSettings pinned;
    pinned.Settings().DecimalSeparator = ',';
    TRegAIFlowParams good;
    good.Fractions.fill(100);
    rtl::TStringList lines;
    good.ExportMR118(lines);
    // Rebuilds the exported text with one line, counted from 0, replaced. An index of -1 matches
    // nothing, so with a count of 17 the fault is the missing eighteenth line. Messages count from
    // 1.
    const auto textWith = [&](int line, const std::string& replacement, int count = 18) {
        std::string text;
        for (int i = 0; i < count; ++i) text += (i == line ? replacement : lines.Strings(i)) + "\r\n";
        return text;
    };
    const struct {
        const char* name;
        std::string text;
        // 100,5 is refused here although SetFraction cuts 100.5 down to 100 %, so the importer
        // must test the range itself. 1.5 fails because the pinned separator is a comma.
        const char* message;
    } cases[] = {
        {"17 lines", textWith(-1, "", 17), "Строка 18: некорректный формат"},
        {"empty line", textWith(4, ""), "Строка 5: некорректный формат"},
        {"wrong number", textWith(2, "4;\"C3H8\";1"), "Строка 3: некорректный формат"},
        {"name in other case", textWith(1, "2;\"c2h6\";1"), "Строка 2: некорректный формат"},
        {"two fields", textWith(0, "1;\"CH4\""), "Строка 1: некорректный формат"},
        {"over 100", textWith(6, "7;\"CO2\";100,5"), "Строка 7: некорректный формат"},
        {"point as separator", textWith(8, "9;\"iC5H12\";1.5"), "Строка 9: некорректный формат"},
    };
    for (const auto& c : cases) {
        TRegAIFlowParams target;
        target.Fractions.fill(7);
        std::istringstream in(c.text);
        EXPECT_EQ(ThrownText<rtl::Exception>([&] { target.ImportMR118(in); }), c.message) << c.name;
    }
    // What came before the bad line stays; the rest is cleared.
    TRegAIFlowParams target;
    // 7 is neither the imported 100 nor zero, so imported, cleared and untouched entries can be
    // told apart.
    target.Fractions.fill(7);
    std::istringstream in(textWith(2, "x"));
    EXPECT_THROW(target.ImportMR118(in), rtl::Exception);
    EXPECT_EQ(target.Fractions[1], 100);
    EXPECT_EQ(target.Fractions[2], 0);
    EXPECT_EQ(target.Fractions[17], 0);
}
