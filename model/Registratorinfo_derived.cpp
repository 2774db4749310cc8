// Everything the editors and checks need beyond the raw records, rebuilt
// from them at the end of every load.

#include <algorithm>
#include <array>
#include <cmath>

#include "base/Regexceptions.h"
#include "model/Registratorinfo.h"
#include "platform/Format.h"

namespace {


// Signal names by type; the three columns are the texts of successive
// firmware generations.
const char* SignalNameText(std::uint8_t type, std::uint32_t fw) {
    static const char* const names[19] = {"нет",    "%u мА",   "%u В",     "%u мВ",   "%u Ом",
                                          "пирометр", "ТП",    "ТС",       "матем.",  "расход",
                                          "modbus", "вручную", "CAN",      "частота", "импульс",
                                          "Ethernet", "частота", "импульс", "счётчик"};
    if (type == 10 && fw >= RegVersion(2, 1, 30)) return "RS-485";
    if (type == 11 && fw >= RegVersion(2, 1, 129)) return "внешний";
    return names[type];
}

constexpr unsigned NominalOhms[7] = {10, 50, 53, 100, 200, 500, 1000};

struct Rgb {
    std::uint8_t R, G, B;
};
constexpr Rgb ColourTable[20] = {
    {0, 0, 255},    {0, 255, 0},   {0, 255, 255}, {255, 0, 0},    {255, 0, 255},
    {255, 255, 0},  {42, 165, 42}, {165, 42, 42}, {0, 0, 128},    {128, 0, 0},
    {64, 64, 64},   {128, 0, 128}, {128, 128, 96}, {0, 96, 0},    {48, 96, 208},
    {80, 224, 0},   {0, 160, 240}, {160, 0, 0},   {96, 0, 160},   {160, 96, 0}};

// The condition names of a discrete input: the states and edges, then
// what its counter kind can tell besides. Built once: every input of every
// load takes one of the three.
enum class ConditionNameSet { States, Break, BreakAndShort };

const rtl::TStringList& ConditionNames(ConditionNameSet set) {
    static const std::array<rtl::TStringList, 3> lists = [] {
        std::array<rtl::TStringList, 3> l;
        for (auto& names : l) {
            names.AddObject("В", 0);
            names.AddObject("Н", 1);
            names.AddObject("Н->В", 2);
            names.AddObject("В->Н", 3);
            names.AddObject("Н<->В", 4);
        }
        l[1].AddObject("обрыв", 5);
        l[2].AddObject("обрыв", 5);
        l[2].AddObject("замыкание", 6);
        l[2].AddObject("обрыв|замык.", 7);
        return l;
    }();
    return lists[static_cast<std::size_t>(set)];
}

}  // namespace

void TRegInfo::MarkCounterInputs() {
    const std::uint32_t fw = FirmwareVersion;
    // Marks are rebuilt from the records, so a second run gives the same.
    for (auto& di : DIChannels) di.SetCounter(0, 0);

    std::int32_t counter = 0;
    if (fw >= RegVersion(2, 0, 0)) {
        std::size_t index = 0;
        for (const std::uint8_t code : ModuleSlots) {
            unsigned inputs = 0;
            std::uint8_t kind = 0;
            std::uint32_t error = 0;
            if (code == 3) {
                inputs = 8, kind = 1, error = 2700;
            } else if (code == 4) {
                inputs = 8, kind = 2, error = 2720;
            } else if (code == 21) {
                inputs = 4, kind = 1, error = 2710;
            }
            for (unsigned i = 0; i < inputs; ++i, ++index) {
                if (index >= DIChannels.size()) throw EMervaneInvalid(ErrModuleInputsBeyondList);
                TRegDIChannelInfo& di = DIChannels[index];
                if (!(di.ModeFlags2 & 0x02)) throw EMervaneInvalid(error);
                di.SetCounter(kind, counter++);
            }
        }
    } else {
        const std::uint8_t mask = (fw >= RegVersion(1, 8, 0) && fw < RegVersion(1, 10, 0)) ? 6 : 3;
        for (auto& di : DIChannels)
            if (di.ModeFlags & mask) di.SetCounter(1, counter++);
    }

    for (auto& di : DIChannels) {
        const ConditionNameSet set = fw < RegVersion(2, 0, 0) ? ConditionNameSet::States
                                     : di.CounterKind <= 1    ? ConditionNameSet::Break
                                     : di.CounterKind == 2    ? ConditionNameSet::BreakAndShort
                                                              : ConditionNameSet::States;
        di.ConditionNames.Assign(ConditionNames(set));
    }
}

void TRegInfo::BuildDerivedTables() {
    const std::uint32_t fw = FirmwareVersion;
    const bool line22 = IsFirmwareLine22(fw);

    // Without a second serial port there is no line left for the CAN bus.
    if ((line22 || (fw >= RegVersion(2, 0, 0) && fw < RegVersion(2, 1, 160, 6))) && Option(7) && SerialPortCount <= 1)
        Options &= ~(1u << 7);

    SelectRangeTables();
    BuildPortAndInterfaceLists();

    if (ExtraAOCount != 0) AOChannels.resize(std::size_t(AOCount) + ExtraAOCount, TRegAOChannelInfo(1));

    BuildOutputControlLists();

    // Signal names from the upper end of each range.
    std::uint32_t previous = 0;
    for (auto& signal : Signals) {
        const double top = std::trunc(static_cast<double>(signal.GetSignalMax()));
        if (signal.Type >= 19) throw EMervaneInvalid(2617u);
        // A range end that is no number, or too large for an integer, keeps
        // the integer of the descriptor before it (0 for the first).
        std::uint32_t integer = previous;
        if (std::isfinite(top) && std::fabs(top) < 9.2e18)
            integer = static_cast<std::uint32_t>(static_cast<std::int64_t>(top));
        previous = integer;
        signal.Name = rtl::Format(SignalNameText(signal.Type, fw), integer);
    }

    BuildMeasuringLists();
    Nominals.clear();
    for (unsigned bit = 0; bit < 7; ++bit)
        if (RTDNominalMask >> bit & 1u) Nominals.push_back(NominalOhms[bit]);

    MarkCounterInputs();

    for (auto& ai : AIChannels) ai.BuildName();
    BuildExprNames();
    AddColdJunctionChannels();
    for (std::size_t i = 0; i < AOChannels.size(); ++i) AOChannels[i].BuildName(unsigned(i));
    for (std::size_t i = 0; i < DIChannels.size(); ++i) DIChannels[i].BuildModes(fw, unsigned(i));
    for (std::size_t i = 0; i < DOChannels.size(); ++i) DOChannels[i].BuildName(unsigned(i));
    for (std::size_t i = 0; i < PowerSupplyChannels.size(); ++i)
        PowerSupplyChannels[i].BuildName(unsigned(i));

    // The symbols wait for their first use, unless the functions cannot be
    // built, which fails the load as it always did.
    if (UserTablesBeyondFunctions()) BuildExprFunctions();
    DeferExprSymbols();

    SignalFormats.clear();
    for (const auto& signal : Signals)
        SignalFormats.push_back("0." + std::string(std::size_t(std::max(signal.Decimals, 0)), '0'));
    ValueFormats[0] = "0.0#####";

    BuildFilterTypeNames();
    FilterLimits.clear();
    FilterPeriods.clear();
    FilterLimits[aiftNone] = 0;
    if (HasFirmware_2_1_159()) {
        const std::uint32_t n = TimeStepMs == 0 ? 0 : MaxFilterSeconds * 1000u / TimeStepMs;
        FilterLimits[aiftMedian] = std::min(n / 4, 9999u);
        FilterLimits[aiftExponential] = std::max(n, 9999u);
        FilterLimits[aiftMovingAverage] = std::min(n, 9999u);
        FilterLimits[aiftAverage] = std::max(n, 9999u);
    } else {
        // A device without a filter time must not offer 2^32 - 1 seconds.
        const unsigned longest = MaxFilterSeconds == 0 ? 0 : MaxFilterSeconds - 1;
        FilterLimits[aiftMedian] = longest;
        FilterPeriods = {0, longest};
    }

    FilterValueRange = fixed::TFloatPrecEx<std::int32_t>(0, 1, 1, 6, -9999999, 9999999);
    if (fw < RegVersion(2, 1, 159) || line22)
        FilterWindowRange = fixed::TFloatPrecEx<std::int32_t>(0, 1, 1, 6, 0, 9999999);
    else
        FilterWindowRange = fixed::TFloatPrecEx<std::int32_t>(0, 0, 0, 3, 0, 65535);

    BuildPickLists();

    HasThermoSignals = HasSignalType(6) || HasSignalType(5);
    if (fw < RegVersion(2, 1, 50))
        DisplayPageKindCount = 4;
    else
        DisplayPageKindCount = Option(14) ? 6 : 5;
    if (fw < RegVersion(1, 10, 4)) {
        TrendColorCount = 6, TrendNumberCount = 1, TrendLayoutCount = 1;
    } else if (fw < RegVersion(2, 0, 0)) {
        TrendColorCount = 6, TrendNumberCount = 4, TrendLayoutCount = 1;
    } else if (fw < RegVersion(2, 0, 2, 2)) {
        TrendColorCount = 8, TrendNumberCount = 3, TrendLayoutCount = 1;
    } else if (fw < RegVersion(2, 1, 0)) {
        TrendColorCount = 8, TrendNumberCount = 3, TrendLayoutCount = 2;
    } else if (line22 || fw < RegVersion(2, 1, 90)) {
        TrendColorCount = 12, TrendNumberCount = 5, TrendLayoutCount = 2;
    } else {
        TrendColorCount = static_cast<std::uint8_t>(std::min<std::uint32_t>(TrendsPerPage, 20));
        TrendNumberCount = 5, TrendLayoutCount = 2;
    }

    BuildDisplayLists();
    TrendColors.clear();
    for (unsigned i = 0; i < TrendColorCount && i < 20; ++i) {
        const Rgb& c = ColourTable[i];
        TrendColors.push_back(std::uint32_t(c.R) | std::uint32_t(c.G) << 8 | std::uint32_t(c.B) << 16);
    }

    BuildChannelNameLists();
    Empty = false;
}
