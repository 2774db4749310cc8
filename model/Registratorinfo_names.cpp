// Model names, operand names, the check of a configuration against the
// recorder it is written to, and a few small look-ups of the same kind.

#include <algorithm>

#include "base/Regexceptions.h"
#include "model/Registratorinfo.h"
#include "platform/Format.h"

namespace {


// Returns null for an unknown brand, and callers must test for it: they leave the word out instead
// of failing.
const char* BrandWord(std::uint8_t brand) {
    switch (brand) {
        case 0:
        case 2: return "Варноко-ТиЭЛ";
        case 1: return "Дорвел-540";
        default: return nullptr;
    }
}

const char* Designation(std::uint32_t model) {
    switch (model) {
        case 21: return "208D";
        case 50: return "Р9Т";
        case 51: return "Р9";
        default: return nullptr;
    }
}

// The input/output module fitted in a slot, by its code.
const char* const ModuleSuffixes[22] = {
    "",       "-4АВ",   "-8АВ",     "-8ДВ",     "-8ДВИ",  "-8Р",    "-16Р",    "-4АП",
    "-8С",    "-4ИП",   "-2АВ",     "-6АВ",     "-16ДВ",  "-4Р",    "-8ДВ8Р",  "-2АП",
    "-4С",    "-4АВ4Р", "-4АВ2АП",  "-8ДВ4Р",   "-1ИП",   "-4ДВИ"};

// An unknown model is an error while an unknown brand is not: the designation is looked up first
// and throws, whereas a missing brand word only shortens the name. The error number tells which of
// the two naming methods failed.
std::string BrandedDesignation(std::uint8_t brand, std::uint32_t model, std::uint32_t error) {
    const char* designation = Designation(model);
    if (!designation) throw EMervaneInvalid(error);
    const char* word = BrandWord(brand);
    return word ? std::string(word) + "-" + designation : std::string(designation);
}

// Gives the order of both the rows and the columns of Compatibility, so a model added here needs a
// new row and a new column at the same position.
constexpr std::uint32_t MatrixModels[11] = {1, 2, 3, 4, 5, 6, 7, 8, 21, 50, 51};
// The row is the source model and the column the target, and direction matters: model 1 to model 2
// is 1, but 2 to 1 is 2. The diagonal is 0, the same model.
constexpr std::uint8_t Compatibility[11][11] = {
    {0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2}, {2, 0, 1, 1, 1, 2, 2, 2, 2, 2, 2},
    {2, 2, 0, 2, 1, 2, 2, 2, 2, 2, 2}, {2, 2, 2, 0, 1, 2, 2, 2, 2, 2, 2},
    {2, 2, 2, 2, 0, 2, 2, 2, 2, 2, 2}, {2, 2, 2, 2, 2, 0, 1, 2, 2, 2, 2},
    {2, 2, 2, 2, 2, 2, 0, 2, 2, 2, 2}, {2, 2, 2, 2, 2, 2, 2, 0, 2, 2, 2},
    {2, 2, 2, 2, 2, 2, 2, 2, 0, 1, 1}, {2, 2, 2, 2, 2, 2, 2, 2, 1, 0, 1},
    {2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 0}};

// Returns -1 for a model outside the matrix; test for it before indexing.
int MatrixIndex(std::uint32_t model) {
    const auto* it = std::find(std::begin(MatrixModels), std::end(MatrixModels), model);
    return it == std::end(MatrixModels) ? -1 : static_cast<int>(it - std::begin(MatrixModels));
}

}  // namespace

std::string TRegInfo::GetBrandedModelName() const {
    // Below 2.0.0 the model code is not consulted, so nothing is thrown and an unknown brand gives
    // an empty name.
    if (FirmwareVersion < RegVersion(2, 0, 0)) {
        const char* word = BrandWord(Brand);
        return word ? word : "";
    }
    return BrandedDesignation(Brand, ModelCode, 6110);
}

std::string TRegInfo::GetModelName() const {
    if (FirmwareVersion >= RegVersion(2, 0, 0)) {
        std::string name = BrandedDesignation(Brand, ModelCode, 6179);
        // The check covers all slots before any suffix is added: a single code above 21 drops
        // every suffix, and no code can index past the table. Slots 1 and 7 with the rest 0 add
        // "-4АВ-4АП", as code 0 adds nothing.
        if (std::all_of(ModuleSlots.begin(), ModuleSlots.end(), [](std::uint8_t c) { return c <= 21; }))
            for (const std::uint8_t code : ModuleSlots) name += ModuleSuffixes[code];
        return name;
    }
    const int physical = static_cast<int>(PhysicalAICount);
    const int dos = DOCount;
    // Older recorders are named by size: 16 physical inputs and 8 discrete outputs end in "-16-8",
    // or give just "16-8" for an unknown brand.
    if (const char* word = BrandWord(Brand)) return rtl::Format("%s-%d-%d", word, physical, dos);
    return rtl::Format("%d-%d", physical, dos);
}

// Uses the channel's own name when the index is valid and the name is not empty, otherwise a short
// form with the zero-based index. Input 3 without a name becomes "AI[3]".
std::string TRegInfo::GetOperandName(const TRegChannelRef& ref) const {
    static const char* const shortNames[7] = {"X", "AI", "AO", "DI", "DO", "TTL", "CTL"};
    const std::uint64_t i = ref.Index;
    switch (ref.Kind) {
        case 0: return NoOperandText;
        case 1:
            if (i < AIChannels.size() && !AIChannels[i].Name.empty()) return AIChannels[i].Name;
            break;
        case 2:
            // Both limits are needed: the first is the number of outputs the device reports, the
            // second keeps the access inside the vector. The sum is taken in 64 bits so that it
            // can't wrap.
            if (i < std::uint64_t(AOCount) + ExtraAOCount && i < AOChannels.size() &&
                !AOChannels[i].Name.empty())
                return AOChannels[i].Name;
            break;
        case 3:
            if (i < DIChannels.size() && !DIChannels[i].Name.empty()) return DIChannels[i].Name;
            break;
        case 4:
            if (i < std::uint64_t(DOCount) + ExtraDOCount && i < DOChannels.size() &&
                !DOChannels[i].Name.empty())
                return DOChannels[i].Name;
            break;
        case 5:
            // The names come from a list built by BuildChannelNameLists; before that call the
            // result falls back to the "TTL[n]" form.
            if (i < TotaliserCount && i < std::uint64_t(TotaliserNames.Count()))
                return TotaliserNames.Strings(static_cast<int>(i));
            break;
        case 6:
            if (i < RegulatorCount && i < std::uint64_t(RegulatorNames.Count()))
                return RegulatorNames.Strings(static_cast<int>(i));
            break;
        default:
            // Has to return here, since an unknown kind would index past shortNames below.
            return rtl::Format("<%u>[%u]", unsigned(ref.Kind), ref.Index);
    }
    return rtl::Format("%s[%u]", shortNames[ref.Kind], ref.Index);
}

// The number passed in is zero-based and the text counts from one, here and in the two methods
// below: 0 gives "sch1" and "tmr1".
std::string TRegInfo::GetScheduleName(unsigned n) { return rtl::Format("Расписание №%u", n + 1); }
std::string TRegInfo::GetScheduleVarName(unsigned n) { return rtl::Format("sch%u", n + 1); }
std::string TRegInfo::GetTimerVarName(unsigned n) { return rtl::Format("tmr%u", n + 1); }

// Checks whether this configuration fits the target. Code 5 means one side is empty, 3 an unknown
// source model and 4 an unknown target model; otherwise the matrix value is returned, replaced by
// 2 with a message when a size or the user tables do not fit.
TRegModelCheckResult TRegInfo::CompareDevice(const TRegInfo& target) const {
    if (Empty || target.Empty) return {5, {}};
    const int row = MatrixIndex(ModelCode);
    if (row < 0) return {3, {}};
    const int column = MatrixIndex(target.ModelCode);
    if (column < 0) return {4, {}};
    const std::uint32_t a = Compatibility[row][column];
    // Only models 21, 50 and 51 go on to the size checks; for the others the matrix value is
    // final. A 2 from the matrix carries no message.
    if (a == 2 || (ModelCode != 21 && ModelCode != 50 && ModelCode != 51)) return {a, {}};

    struct Size {
        std::uint64_t Source, Target;
        int Message;
    };
    // The order matters, because only the first excess is reported. Equal sizes fit; 24 analog
    // inputs against 16 end the check with message 1860.
    const Size sizes[] = {
        {AIChannels.size(), target.AIChannels.size(), 1860},
        {std::uint64_t(AOCount) + ExtraAOCount, std::uint64_t(target.AOCount) + target.ExtraAOCount, 1861},
        {DIChannels.size(), target.DIChannels.size(), 1862},
        {std::uint64_t(DOCount) + ExtraDOCount, std::uint64_t(target.DOCount) + target.ExtraDOCount, 1863},
        {PowerSupplyCount, target.PowerSupplyCount, 1864},
        {SummatorCount, target.SummatorCount, 1865},
        {CounterCount, target.CounterCount, 1866},
        {TotaliserCount, target.TotaliserCount, 1867},
        {TimerCount, target.TimerCount, 1868},
        {DisplayPageCount, target.DisplayPageCount, 1874},
        {TrendsPerPage, target.TrendsPerPage, 1875},
        {ScheduleItemCount, target.ScheduleItemCount, 1869},
    };
    const auto larger = [](const Size& s) -> TRegModelCheckResult {
        return {2, rtl::Format(rtl::LoadStr(s.Message), s.Source, s.Target)};
    };
    for (const Size& s : sizes)
        if (s.Source > s.Target) return larger(s);

    constexpr std::uint32_t userTables = 0x80000;
    // A source without the user table option skips the table counts altogether. One that has it
    // needs the option in the target too, before any counts are compared.
    if (!(Options & userTables)) return {a, {}};
    if (!(target.Options & userTables)) return {2, rtl::LoadStr(1870)};
    const Size tables[] = {
        {UserTableCount, target.UserTableCount, 1871},
        {UserTablePointTotal, target.UserTablePointTotal, 1872},
        {UserTablePointsPerTable, target.UserTablePointsPerTable, 1873},
    };
    for (const Size& s : tables)
        if (s.Source > s.Target) return larger(s);
    return {a, {}};
}

std::uint32_t TRegInfo::GetCycleCountCode(unsigned n) const {
    // The limit of 128 matches the top-bit test in ListDivider. As n is wider than a byte, values
    // such as 256 also give 0 instead of wrapping to row 0.
    if (n >= 128 || n >= unsigned(CycleCountNames.Count())) return 0;
    return static_cast<std::uint32_t>(CycleCountNames.Objects(static_cast<int>(n)));
}

std::uint32_t TRegInfo::GetCycleCountCodeB(unsigned n) const {
    if (n >= 128 || n >= unsigned(CycleCountNamesB.Count())) return 0;
    return static_cast<std::uint32_t>(CycleCountNamesB.Objects(static_cast<int>(n)));
}

// The number is padded to eight upper-case hexadecimal digits: 255 gives "000000FF.540".
std::string TRegTapeRef::FileName() const { return rtl::Format("%.08X.540", Number); }
