// The flow computer dialog's rules without its window: media and their
// rows, the pickers' storage, steel grades, the OK check and the
// composition file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "configurator/core/Massflow.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"
#include "support/ConfigBuilder.h"
#include "support/TempDir.h"

using namespace massflow;
using testsupport::ConfigBuilder;

namespace {

constexpr std::uint32_t MR118Option = 1u << 28;

std::unique_ptr<TRegConfig> FlowDevice(std::uint32_t firmware, std::uint32_t options = 0) {
    ConfigBuilder builder(firmware);
    builder.AI(6);
    builder.Device().Options(options);
    return builder.Make();
}

// Entries that pass for natural gas and an orifice plate.
TFlowEntries GoodGasEntries() {
    // Tests start from this set and change a few entries, so a refusal can be traced to the
    // change. Values are in the units of the dialog, percent and millimetres; ApplyFlowEntries
    // converts them on storing.
    TFlowEntries e;
    e.PressureUnits = 2;
    e.DiffPressureUnits = 1;
    e.FlowUnits = 0;
    e.Calculation = 0;
    e.Medium = fmNaturalGas;
    e.StdDensity = 0.694;
    e.N2Percent = 5;
    e.CO2Percent = 1;
    e.Dryness = 1;
    e.DeviceType = 0;
    e.OrificeMm = 100;
    e.PipeMm = 200;
    e.EdgeCheckInterval = 3;
    return e;
}

// A pass gets a text of its own because some refusals carry an empty message, and the two would
// otherwise look alike in a failure report.
std::string RefusalText(const std::optional<TFlowRefusal>& refusal) { return refusal ? refusal->Message : "(passes)"; }

std::string GasFileBytes(const std::filesystem::path& path) {
    // Binary mode keeps the byte order mark and the CR LF pairs as they are on disk, which the
    // byte-for-byte comparison of an export needs.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteGasFile(const std::filesystem::path& path, const std::string& bytes) {
    // The stream is closed when it goes out of scope at the end of the function, so the bytes are
    // in the file before an import opens it.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

}  // namespace

TEST(MassFlowLayout, MediumListAndCalculations) {
    const auto plain = FlowDevice(RegVersion(2, 1, 160, 0));
    // Both devices run the same firmware, so any difference in the medium list comes from the
    // option bit.
    const auto mr118 = FlowDevice(RegVersion(2, 1, 160, 0), MR118Option);
    // A code the device's list lacks shows its first medium.
    EXPECT_EQ(plain->Info.MediumNames[MediumListIndex(plain->Info, fmGasMR118)], "природный газ");
    EXPECT_EQ(mr118->Info.MediumNames[MediumListIndex(mr118->Info, fmGasMR118)], "газ МР 118-05");
    EXPECT_EQ(MediumListIndex(plain->Info, fmAir), 4);

    // qc chosen for natural gas does not survive water: qm and its mass units.
    EXPECT_EQ(KeptCalculation(2, fmNaturalGas), 2);
    // Calculation indexes count from 0. Index 2 needs a medium with three calculations, such as
    // air; where there are only two, the valid ones are 0 and 1, and an index that no longer fits
    // falls back to 0. The unit texts follow the calculation, so they must be taken after this
    // correction.
    const int water = KeptCalculation(2, fmWater);
    EXPECT_EQ(water, 0);
    EXPECT_STREQ(FlowUnitTexts(water)[0], "кг/сек");
    EXPECT_STREQ(FlowUnitTexts(2)[0], "м3/сек");
    EXPECT_EQ(KeptCalculation(1, fmSaturatedSteam), 1);
    EXPECT_EQ(CalculationCount(fmAir), 3);
    EXPECT_EQ(CalculationCount(fmSuperheatedSteam), 2);
}

TEST(MassFlowLayout, ConstantRowsFollowChannelsAndFirmware) {
    const auto recent = FlowDevice(RegVersion(2, 1, 160, 0));
    TRegAIFlowParams p;
    // The channels that replace constants are stored as numbers from 1, with 0 for none, so 3
    // means the third input.
    p.N2Channel = 3;
    // Air hides the gas rows; back on natural gas the nitrogen edit stays
    // hidden while its channel is set.
    const TMediumLayout air = MediumLayout(p, recent->Info, fmAir);
    // The parts are joined with "or" under EXPECT_FALSE, so a single visible one fails the check.
    // The layout only hides the rows for air: the channel in p stays set, and the gas layout below
    // depends on that.
    EXPECT_FALSE(air.N2.Label || air.N2.Edit || air.N2.Button || air.Compressibility);
    const TMediumLayout gas = MediumLayout(p, recent->Info, fmNaturalGas);
    EXPECT_TRUE(gas.N2.Label && gas.N2.Button);
    EXPECT_FALSE(gas.N2.Edit);
    EXPECT_TRUE(gas.CO2.Edit && gas.StdDensity.Edit && gas.Compressibility);
    // Dryness belongs to steam and the composition to the MR 118 gas, so natural gas shows
    // neither.
    EXPECT_FALSE(gas.Dryness.Label || gas.Composition);

    // Older firmware has no pickers for the constants: the edits show.
    const auto older = FlowDevice(RegVersion(2, 1, 159, 255));
    const TMediumLayout oldGas = MediumLayout(TRegAIFlowParams{}, older->Info, fmNaturalGas);
    EXPECT_FALSE(oldGas.StdDensity.Button || oldGas.CO2.Button || oldGas.N2.Button);
    EXPECT_TRUE(oldGas.StdDensity.Edit && oldGas.CO2.Edit && oldGas.N2.Edit);
    EXPECT_FALSE(MediumLayout(TRegAIFlowParams{}, older->Info, fmSaturatedSteam).Dryness.Button);
    EXPECT_TRUE(MediumLayout(TRegAIFlowParams{}, older->Info, fmSaturatedSteam).Dryness.Edit);
    // The device has no MR118 option, yet the composition shows: the layout goes by the medium
    // passed in and does not ask whether the device's list offers it.
    EXPECT_TRUE(MediumLayout(TRegAIFlowParams{}, older->Info, fmGasMR118).Composition);
}

TEST(MassFlowPickers, MandatoryKeepIndexOptionalKeepNumber) {
    TRegAIFlowParams p;
    // Mandatory channels keep the zero-based index, so input 0 is stored as 0. Optional ones must
    // also be able to say "none" and keep index + 1: for CO2 input 0 becomes 1, and for dryness
    // input 5 becomes 6. Code that reads these fields directly has to know which sort it holds;
    // PickerChannel undoes the shift.
    StorePickerChannel(p, fpTemperature, {ckAI, 0});
    StorePickerChannel(p, fpDiffPressure, {ckAI, 4});
    StorePickerChannel(p, fpCO2, {ckAI, 0});
    StorePickerChannel(p, fpDryness, {ckAI, 5});
    EXPECT_EQ(p.TempChannel, 0);
    EXPECT_EQ(p.DPChannel, 4);
    EXPECT_EQ(p.CO2Channel, 1);
    EXPECT_EQ(p.DrynessChannel, 6);
    EXPECT_EQ(PickerChannel(p, fpDryness), (TRegChannelRef{ckAI, 5}));
    EXPECT_EQ(PickerChannel(p, fpTemperature), (TRegChannelRef{ckAI, 0}));

    // A default reference clears an optional picker and brings the stored number back to 0.
    StorePickerChannel(p, fpCO2, TRegChannelRef{});
    EXPECT_EQ(p.CO2Channel, 0);
    EXPECT_EQ(PickerChannel(p, fpCO2).Kind, ckNone);
    EXPECT_EQ(PickerChannel(p, fpDensityMeter).Kind, ckNone);
    // The density meter can be left unset like the other optional channels, but it has no constant
    // to stand in for, so choosing it hides no edit.
    EXPECT_FALSE(PickerReplacesConstant(fpDensityMeter));
    EXPECT_TRUE(PickerReplacesConstant(fpN2));
}

TEST(MassFlowSteel, GradesFillAndHandEditsDeselect) {
    EXPECT_STREQ(SteelGrades[0].Name, "35Л");
    EXPECT_STREQ(SteelGrades[SteelGradeCount - 1].Name, "304");

    TMaterialChoice device;
    // Show looks for the grade whose three coefficients match. Positions count from 1, so position
    // n is SteelGrades[n - 1]; a set that matches no grade gives -1.
    device.Show(TRegAIFlowParams{}.DeviceExpansion);
    EXPECT_EQ(device.Position(), 35);  // 12Х18Н9Т, the block's default
    device.Show({1.0f, 2.0f, 3.0f});
    EXPECT_EQ(device.Position(), -1);

    device.Choose(12);
    EXPECT_STREQ(SteelGrades[11].Name, "20");
    EXPECT_EQ(device.Coefficients(), (std::array<float, 3>{11.1f, 7.7f, -3.4f}));
    // Position 0 means values entered by hand. Choosing it leaves the coefficients of the last
    // grade in place as a start for editing.
    device.Choose(0);
    EXPECT_EQ(device.Position(), 0);
    EXPECT_EQ(device.Coefficients(), (std::array<float, 3>{11.1f, 7.7f, -3.4f}));

    for (int k = 0; k < 3; ++k) {
        // Each coefficient gets a fresh object, because after one edit the position is already 0
        // and a second edit would prove nothing.
        TMaterialChoice m;
        m.Choose(12);
        m.Edit(k, 9.0f);
        EXPECT_EQ(m.Position(), 0) << "coefficient " << k;
        EXPECT_EQ(m.Coefficients()[static_cast<std::size_t>(k)], 9.0f);
    }
}

TEST(MassFlowCheck, UnitsAndCalculationStopSilently) {
    TFlowEntries e = GoodGasEntries();
    TRegAIFlowParams p;
    // An index of -1 means that nothing is chosen in the list.
    e.DiffPressureUnits = -1;
    auto r = ApplyFlowEntries(e, p);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Control, TFlowControl::DiffPressureUnits);
    EXPECT_EQ(r->Page, 0);
    // The refusal has no text, only the page and the control to go to, so a caller must not take
    // an empty message for a pass.
    EXPECT_TRUE(r->Message.empty());

    e = GoodGasEntries();
    e.Calculation = -1;
    r = ApplyFlowEntries(e, p);
    ASSERT_TRUE(r);
    // Here there is not even a page to turn to, which -1 tells the caller; it must not be used as
    // a page index.
    EXPECT_EQ(r->Page, -1);
    EXPECT_TRUE(r->Message.empty());
}

TEST(MassFlowCheck, RangesOfTheMediumWithTolerance) {
    struct Case {
        const char* name;
        // A plain function pointer suffices because the lambdas capture nothing. Each one makes
        // its change through the two references.
        void (*change)(TFlowEntries&, TRegAIFlowParams&);
        std::string message;
    };
    // The limits in the messages are written with a decimal comma, so the expected texts are too.
    const std::string density =
        "Параметр \"Плотность при стандартных условиях\" находится вне допустимого диапазона (0,66 - 1,05 кг/м3)";
    const std::string nitrogen = "Параметр \"Молярная доля азота\" находится вне допустимого диапазона (0 - 15 %)";
    const std::string interval = "Параметр \"Межконтрольный интервал радиуса входной кромки диафрагмы, годы\" "
                                 "находится вне допустимого диапазона (1 - 99)";
    const Case cases[] = {
        {"density 1.05", [](TFlowEntries& e, TRegAIFlowParams&) { e.StdDensity = 1.05; }, ""},
        {"density 1.06", [](TFlowEntries& e, TRegAIFlowParams&) { e.StdDensity = 1.06; }, density},
        {"density 0.65", [](TFlowEntries& e, TRegAIFlowParams&) { e.StdDensity = 0.65; }, density},
        {"density from a channel",
         [](TFlowEntries& e, TRegAIFlowParams& p) {
             // The value is far outside 0.66 to 1.05 but passes, since a constant replaced by a
             // channel is not checked.
             e.StdDensity = 5;
             p.StdDensityChannel = 2;
         },
         ""},
        {"nitrogen 0", [](TFlowEntries& e, TRegAIFlowParams&) { e.N2Percent = 0; }, ""},
        {"nitrogen 15", [](TFlowEntries& e, TRegAIFlowParams&) { e.N2Percent = 15; }, ""},
        {"nitrogen 15.01", [](TFlowEntries& e, TRegAIFlowParams&) { e.N2Percent = 15.01; }, nitrogen},
        {"carbon dioxide 16", [](TFlowEntries& e, TRegAIFlowParams&) { e.CO2Percent = 16; },
         "Параметр \"Молярная доля диоксида углерода\" находится вне допустимого диапазона (0 - 15 %)"},
        {"dryness 0.7 of steam",
         [](TFlowEntries& e, TRegAIFlowParams&) {
             // The medium has to change as well, because dryness is checked for steam and ignored
             // for natural gas, as the next row shows.
             e.Medium = fmSaturatedSteam;
             e.Dryness = 0.7;
         },
         "Параметр \"Степень сухости\" находится вне допустимого диапазона (0,71 - 1 кг/кг)"},
        {"dryness 0.7 ignored for gas", [](TFlowEntries& e, TRegAIFlowParams&) { e.Dryness = 0.7; }, ""},
        {"interval 1", [](TFlowEntries& e, TRegAIFlowParams&) { e.EdgeCheckInterval = 1; }, ""},
        {"interval 99", [](TFlowEntries& e, TRegAIFlowParams&) { e.EdgeCheckInterval = 99; }, ""},
        {"interval 0.5", [](TFlowEntries& e, TRegAIFlowParams&) { e.EdgeCheckInterval = 0.5; }, interval},
        {"interval 0.5 of a nozzle",
         [](TFlowEntries& e, TRegAIFlowParams&) {
             // The edge interval is checked for the orifice plate, device type 0, but not for this
             // type, so the same 0.5 that was refused above passes.
             e.DeviceType = 3;
             e.EdgeCheckInterval = 0.5;
         },
         ""},
        {"no device type", [](TFlowEntries& e, TRegAIFlowParams&) { e.DeviceType = -1; },
         "Ошибка. Параметр \"Тип сужающего устройства\" имеет недопустимое значение"},
    };
    for (const Case& c : cases) {
        // Entries and parameters are made anew for each case, since the change writes to both and
        // ApplyFlowEntries stores into p even when it refuses later on.
        TFlowEntries e = GoodGasEntries();
        TRegAIFlowParams p;
        c.change(e, p);
        const auto refusal = ApplyFlowEntries(e, p);
        EXPECT_EQ(refusal ? refusal->Message : "", c.message) << c.name;
    }

    TFlowEntries e = GoodGasEntries();
    e.EdgeCheckInterval = 0.5;
    TRegAIFlowParams p;
    const auto r = ApplyFlowEntries(e, p);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Page, 1);
    EXPECT_EQ(r->Control, TFlowControl::EdgeCheckInterval);
    // The limits have a small tolerance: an excess of 0.000001 is let through, while 0.00001 is
    // already refused.
    EXPECT_EQ(InFlowRange(15.0 + 1e-6, 0, 15), true);
    EXPECT_EQ(InFlowRange(15.00001, 0, 15), false);
}

TEST(MassFlowCheck, StoresInOrderAndScales) {
    TFlowEntries e = GoodGasEntries();
    e.Medium = fmGasMR118;
    e.Calculation = 2;
    e.FlowUnits = 4;
    e.OrificeMm = 50;
    e.RoughnessMm = 0.1;
    TRegAIFlowParams p;
    // An unbalanced composition stops before the device page is stored.
    for (unsigned k = 0; k < 3; ++k) p.SetFraction(k, 33.33);
    EXPECT_EQ(p.SumFractions(), 9999u);
    EXPECT_EQ(RefusalText(ApplyFlowEntries(e, p)), "Ошибка. Состав смеси не равен 100%");
    // The medium is already stored although the call was refused, while the orifice still has its
    // default 0.1 and not the 0.05 that 50 mm would give. After a refusal p is therefore partly
    // updated, and a caller that needs the old values must keep a copy.
    EXPECT_EQ(p.Medium, fmGasMR118);
    EXPECT_FLOAT_EQ(p.OrificeDiameter, 0.1f);

    // The missing hundredth is added: 3333 + 3333 + 3334 = 10000, and the same entries now pass.
    p.SetFraction(2, 33.34);
    EXPECT_FALSE(ApplyFlowEntries(e, p));
    // Lengths are stored in metres and shares as fractions of 1: 50 mm becomes 0.05, 0.1 mm
    // becomes 0.0001 and 5 % becomes 0.05.
    EXPECT_FLOAT_EQ(p.OrificeDiameter, 0.05f);
    EXPECT_FLOAT_EQ(p.PipeRoughness, 0.0001f);
    EXPECT_FLOAT_EQ(p.N2Fraction, 0.05f);
    EXPECT_EQ(p.FlowKind, 2);
    EXPECT_EQ(p.FlowUnits, 4);
    EXPECT_EQ(p.PressureUnits, 2);
    EXPECT_EQ(p.DPUnits, 1);
}

TEST(MassFlowComposition, FractionsAndSum) {
    TRegAIFlowParams p;
    // Values above 100 % are cut to 100 %, which is 10000 hundredths.
    p.SetFraction(0, 150);
    EXPECT_EQ(p.Fractions[0], 10000);
    EXPECT_EQ(CompositionSumText(p), "100,0");
    // The new value replaces the old one for component 0, so the sum falls from 100. It is rounded
    // to hundredths: 12.345 becomes 1235 and shows as 12,35.
    p.SetFraction(0, 12.345);
    EXPECT_EQ(CompositionSumText(p), "12,35");
}

// The test framework creates a new fixture object for each test, so every test works in a
// directory of its own.
class MassFlowFiles : public ::testing::Test {
protected:
    // It must stay declared before file, whose initial value uses dir.Path; members are
    // initialised in order of declaration.
    testsupport::TempDir dir;
    std::filesystem::path file = dir.Path / "gas.csv";

    static TRegAIFlowParams Methane90() {
        TRegAIFlowParams p;
        p.SetFraction(0, 90);
        p.SetFraction(1, 10);
        return p;
    }
    // Lines of a valid export with line n (from 1) replaced.
    std::string ValidWith(unsigned n, const std::string& line) const {
        ExportCompositionFile(Methane90(), file.string());
        std::string bytes = GasFileBytes(file);
        std::size_t start = 3;
        // Each step finds the next line end and moves 2 past it, over CR and LF, so n = 3 takes
        // two steps. A failed search is not caught, so n has to be from 1 to 18.
        for (unsigned i = 1; i < n; ++i) start = bytes.find("\r\n", start) + 2;
        const std::size_t end = bytes.find("\r\n", start);
        // The line end itself is not replaced, so the new line is passed without CR LF.
        return bytes.replace(start, end - start, line);
    }
    // Imports the bytes into a composition of 100 % methane; the message or "".
    std::string ImportBytes(const std::string& bytes, TRegAIFlowParams& p) const {
        WriteGasFile(file, bytes);
        // Only the library's own exception is turned into a message; one of another type leaves
        // the function and fails the test.
        try {
            ImportCompositionFile(p, file.string());
        } catch (const rtl::Exception& e) {
            return e.what();
        }
        return {};
    }
};

TEST_F(MassFlowFiles, ExportWritesEighteenLinesAndReadsBack) {
    ExportCompositionFile(Methane90(), file.string());
    const std::string bytes = GasFileBytes(file);
    // The literal is split after the byte order mark because a hex escape takes in every hex digit
    // that follows: joined up, the "1" of the first line would become part of \xBF.
    std::string expected = "\xEF\xBB\xBF" "1;\"CH4\";90\r\n2;\"C2H6\";10\r\n";
    const char* const names[] = {"C3H8", "nC4H10", "iC4H10", "N", "CO2", "nC5H12", "iC5H12", "nC6H14",
                                 "H2", "O2", "Ar", "CO", "C2H4", "NH3", "He-4", "H2S"};
    for (unsigned k = 0; k < 16; ++k) expected += std::to_string(k + 3) + ";\"" + names[k] + "\";0\r\n";
    EXPECT_EQ(bytes, expected);

    TRegAIFlowParams back;
    // The target starts with 100 % in a component that the file lists as 0, so the comparison also
    // proves that an import resets components and does not merely add the nonzero ones.
    back.SetFraction(5, 100);
    ImportCompositionFile(back, file.string());
    EXPECT_EQ(back.Fractions, Methane90().Fractions);
}

TEST_F(MassFlowFiles, BadLinesRefuseTheFileAndKeepTheComposition) {
    ExportCompositionFile(Methane90(), file.string());
    const std::string valid = GasFileBytes(file);
    std::string seventeen = valid.substr(0, valid.rfind("18;"));
    std::string swapped = valid;
    swapped.replace(3, std::string("1;\"CH4\";90\r\n2;\"C2H6\";10").size(), "2;\"C2H6\";10\r\n1;\"CH4\";90");

    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
    };
    const Case cases[] = {
        {"abc in line 3", ValidWith(3, "3;\"C3H8\";abc"), "Строка 3: некорректный формат"},
        {"lines out of order", swapped, "Строка 1: некорректный формат"},
        {"seventeen lines", seventeen, "Строка 18: некорректный формат"},
        {"a decimal point", ValidWith(2, "2;\"C2H6\";10.5"), "Строка 2: некорректный формат"},
        {"above 100", ValidWith(1, "1;\"CH4\";100,5"), "Строка 1: некорректный формат"},
        {"a fourth field", ValidWith(4, "4;\"nC4H10\";0;0"), "Строка 4: некорректный формат"},
        {"wrong case of a name", ValidWith(6, "6;\"n\";0"), "Строка 6: некорректный формат"},
    };
    for (const Case& c : cases) {
        TRegAIFlowParams p;
        p.SetFraction(0, 100);
        const auto before = p.Fractions;
        EXPECT_EQ(ImportBytes(c.bytes, p), c.message) << c.name;
        EXPECT_EQ(p.Fractions, before) << c.name;
    }

    // Quotes only group a field: an unquoted name reads as well.
    TRegAIFlowParams p;
    // The shares now add up to 90.5 %, yet the import succeeds: it checks the lines, and the sum
    // is left to ApplyFlowEntries. 80,5 is stored as 8050 hundredths.
    EXPECT_EQ(ImportBytes(ValidWith(1, "1;CH4;80,5"), p), "");
    EXPECT_EQ(p.Fractions[0], 8050);
    EXPECT_EQ(p.Fractions[1], 1000);
}
