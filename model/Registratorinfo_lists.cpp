// The pick lists and name lists of a device, each entry carrying the code of
// its choice as its object. Every list is emptied before it is filled, so a
// failed condition leaves it empty.

#include "model/Registratorinfo.h"
#include "platform/Format.h"
#include "platform/Numbers.h"

namespace {


// The position of a text in these tables is the code of its choice: mask bits, enum values and
// loop counters index them directly. Reordering or inserting texts would therefore give stored
// codes a different meaning, so new texts go at the end.
const char* const WiringTexts[4] = {"3х пров.", "2х пров.", "4х пров.", "4х пров.+дет. обр."};
const char* const ThermocoupleTexts[13] = {"ТПП13 (R)", "ТПП10 (S)", "ТПР (B)",  "ТЖК (J)", "ТМК (T)",
                                           "ТХКн (E)",  "ТХА (K)",   "ТНН (N)",  "ТВР (A1)", "ТВР (A2)",
                                           "ТВР (A3)",  "ТХК (L)",   "ТМК (M)"};
const char* const RTDTypeTexts[5] = {"Pt 1.391 (П)", "Pt 1.385", "Cu 1.428 (М)", "Cu 1.426",
                                     "Ni 1.617 (Н)"};
const char* const RTDNominalTexts[7] = {"10 Ом",  "50 Ом",  "53 Ом",  "100 Ом",
                                        "200 Ом", "500 Ом", "1000 Ом"};
const char* const PyrometerTexts[4] = {"РК-15", "РК-20", "РС-20", "РС-25"};
const char* const AOControlTexts[7] = {"внешн.",   "матем.", "вручную",  "RS-485",
                                       "Ethernet", "CAN",    "Регулятор"};
const char* const DOControlTexts[5] = {"уставки", "мат. выражение", "внешнее", "вручную",
                                       "регулятор"};
const char* const DOModeTextsOld[3] = {"дискретный", "ШИМ", "МЭО"};
// The first three modes sit at the same positions as in the old table, so codes 0 to 2 can be read
// from either one. Codes 3 to 6 exist only here and are reached only when the newer texts are
// selected.
const char* const DOModeTextsNew[7] = {"дискретный", "ШИМ/нагр",   "МЭО/откр", "ШИМ/хол",
                                       "МЭО/закр",   "дискр/нагр", "дискр/хол"};
// Older firmware is offered only the first nine formats, so the order here also decides which
// formats it gets.
const char* const MBValueTexts[15] = {
    "signed 16bit",   "unsigned 16bit", "signed 32bit:c",   "unsigned 32bit:c", "float 32bit:a",
    "float 32bit:b",  "float 32bit:c",  "float 32bit:d",    "float dah",        "signed 32bit:a",
    "signed 32bit:b", "signed 32bit:d", "unsigned 32bit:a", "unsigned 32bit:b", "unsigned 32bit:d"};
const char* const PageKindTexts[6] = {"тренд",       "шкала",     "числа",
                                      "тренд+шкала", "циферблат", "мнемосхема"};
const char* const TrendLayoutTexts[2] = {"совмещенный", "раздельный"};
const char* const TrendColorTexts[20] = {
    "синий", "зеленый",    "голубой", "красный", "фиолетовый", "желтый", "т. зеленый",
    "коричневый", "т. синий", "т. красный", "серый", "малиновый", "13", "14",
    "15",    "16",         "17",      "18",      "19",         "20"};
// Measuring cycles of the duration lists; 0 stands for "нет".
constexpr unsigned CycleCounts[9] = {1, 5, 10, 25, 50, 150, 300, 600, 0};

// Takes the leading texts of a table, as many as the device reports but never more than the table
// holds: a count of 8 against 6 texts gives 6 entries. No object is stored, so the row itself is
// the code.
void AddFirst(rtl::TStringList& list, const char* const* texts, unsigned available,
              unsigned count) {
    list.Clear();
    list.SetCapacity(static_cast<int>(std::min(count, available)));
    for (unsigned i = 0; i < count && i < available; ++i) list.Add(texts[i]);
}

void AddNumbered(rtl::TStringList& list, const char* prefix, std::uint32_t count) {
    list.Clear();
    // The limit of 256 applies to the reservation only. A count of 1000 reserves 256 places, and
    // the loop still adds 1000 names.
    list.SetCapacity(static_cast<int>(std::min<std::uint32_t>(count, 256)));
    for (std::uint32_t i = 1; i <= count; ++i) list.Add(rtl::NumberedText(prefix, i));
}

}  // namespace

// Bit i of the mask offers names[i], and the object keeps i because the row does not. Mask 0x05
// gives two rows, 0 and 1, with the objects 0 and 2, so a selection has to be read from the
// object.
void FillNamesFromMask8(std::uint8_t mask, rtl::TStringList& list, const char* const* names,
                        unsigned count) {
    list.Clear();
    for (unsigned i = 0; i < 8; ++i) {
        if (!(mask >> i & 1u)) continue;
        // Stops reading past the table. Bits are visited upwards, so once one lies beyond the
        // names all later ones do too, and returning loses nothing.
        if (i >= count) return;
        list.AddObject(names[i], static_cast<std::intptr_t>(i));
    }
}

void FillNamesFromMask16(std::uint16_t mask, rtl::TStringList& list, const char* const* names,
                         unsigned count) {
    list.Clear();
    for (unsigned i = 0; i < 16; ++i) {
        if (!(mask >> i & 1u)) continue;
        if (i >= count) return;
        list.AddObject(names[i], static_cast<std::intptr_t>(i));
    }
}

// Appends without clearing, unlike the two mask functions above, so the caller can put entries of
// its own first and must empty the list itself.
void AddBitsetNames(std::uint16_t bits, rtl::TStringList& list, const char* const* names,
                    unsigned count) {
    for (unsigned i = 0; i < 16 && i < count; ++i)
        if (bits >> i & 1u) list.AddObject(names[i], static_cast<std::intptr_t>(i));
}

void TRegInfo::BuildPortAndInterfaceLists() {
    const std::uint32_t fw = FirmwareVersion;

    SerialPortNames.Clear();
    // Firmware below 1.9.0 gets one unnumbered port regardless of options. Later on, options 4 and
    // 5 each take a port away when set, so with both set the list stays empty.
    if (fw < RegVersion(1, 9, 0)) {
        SerialPortNames.AddObject("RS-485", 0);
    } else {
        if (!Option(4)) SerialPortNames.AddObject("RS-485 №1", 0);
        if (!Option(5)) SerialPortNames.AddObject("RS-485 №2", 1);
    }

    InterfaceNames.Clear();
    // Code 0 is taken by "нет" here, so the serial ports are 1 and 2, one higher than the codes of
    // the same ports in SerialPortNames. The two lists can't share a code.
    InterfaceNames.AddObject("нет", 0);
    if (Option(30)) {
        // A zero mask leaves both serial ports open to choice but does not offer Ethernet. In a
        // non-zero mask bit n stands for interface code n, so 0x08 is code 3.
        if (InterfaceMask == 0) {
            if (!Option(4)) InterfaceNames.AddObject("RS-485 №1", 1);
            if (!Option(5)) InterfaceNames.AddObject("RS-485 №2", 2);
        } else {
            if ((InterfaceMask & 0x02) && !Option(4)) InterfaceNames.AddObject("RS-485 №1", 1);
            if ((InterfaceMask & 0x04) && !Option(5)) InterfaceNames.AddObject("RS-485 №2", 2);
            // The option that must accompany option 6 for Ethernet depends on the firmware: 17
            // from 2.1.110 on, 15 below it.
            const bool ethernetTarget = fw >= RegVersion(2, 1, 110) ? Option(17) : Option(15);
            if ((InterfaceMask & 0x08) && Option(6) && ethernetTarget)
                InterfaceNames.AddObject("Ethernet", 3);
        }
    }

    TTLSourceNames.Clear();
    // Mirrors the list as a bit set, bit n for code n: 0x07 covers codes 0 to 2 and 0x08 adds code
    // 3. A source added to the list needs its bit here as well.
    TTLSourceKinds = 0;
    if (HasTTLSource()) {
        TTLSourceNames.AddObject("счетчик", 0);
        TTLSourceNames.AddObject("канал", 1);
        TTLSourceNames.AddObject("мат. выражение", 2);
        TTLSourceKinds = 0x07;
        if (Option(26)) {
            TTLSourceNames.AddObject("RS-485", 3);
            TTLSourceKinds |= 0x08;
        }
    }
}

void TRegInfo::BuildOutputControlLists() {
    const std::uint32_t fw = FirmwareVersion;
    const bool line22 = IsFirmwareLine22(fw);

    // The code vector is filled first and the name list is built from it, so row n of the names
    // belongs to element n of the vector. The order of the calls below is the order in which the
    // choices appear.
    AOControlTypes.clear();
    AOControlTypes.push_back(aoctExternal);
    AOControlTypes.push_back(aoctMath);
    // The 2.2 line would pass a plain comparison with 2.1.110, so it is excluded explicitly and
    // keeps only the external and math sources.
    if (!line22) {
        if (fw >= RegVersion(2, 1, 60) && fw < RegVersion(2, 1, 110)) {
            AOControlTypes.push_back(aoctManual);
        } else if (fw >= RegVersion(2, 1, 110)) {
            AOControlTypes.push_back(aoctManual);
            // One remaining serial port is enough; the choice disappears only when options 4 and 5
            // are both set.
            if (!(Option(4) && Option(5))) AOControlTypes.push_back(aoctRS485);
            if (Option(6) && Option(17)) AOControlTypes.push_back(aoctEthernet);
            if (Option(7)) AOControlTypes.push_back(aoctCAN);
            if (Option(25)) AOControlTypes.push_back(aoctRegulator);
        }
    }
    AOControlTypeNames.Clear();
    for (TAOControlType code : AOControlTypes) AOControlTypeNames.AddObject(AOControlTexts[code], code);

    DOControlTypes.clear();
    DOControlTypes.push_back(doctSetpoints);
    // Versions from 2.0.0 up to 2.1.54 match neither branch and keep setpoints alone, although
    // 1.10.6 and later 1.x versions also have external control.
    if (fw >= RegVersion(1, 10, 6) && fw < RegVersion(2, 0, 0)) {
        DOControlTypes.push_back(doctExternal);
    } else if (fw >= RegVersion(2, 1, 54) && !line22) {
        DOControlTypes.push_back(doctMath);
        DOControlTypes.push_back(doctExternal);
        DOControlTypes.push_back(doctManual);
        if (fw >= RegVersion(2, 1, 151) && Option(25)) DOControlTypes.push_back(doctRegulator);
    }
    DOControlTypeNames.Clear();
    for (TDOControlType code : DOControlTypes) DOControlTypeNames.AddObject(DOControlTexts[code], code);

    // A plain comparison: the 2.2 line has the newer mode texts.
    const bool newModes = fw >= RegVersion(2, 1, 160, 50);
    const char* const* modeTexts = newModes ? DOModeTextsNew : DOModeTextsOld;
    DOModes.Clear();
    DOModes.AddValue(modeTexts[0], domDiscrete);
    // Without option 25 only the discrete mode remains. With it, the older texts give codes 0 to 2
    // and the newer ones 0 to 6.
    if (Option(25)) {
        DOModes.AddValue(modeTexts[1], domPWMHeat);
        DOModes.AddValue(modeTexts[2], domActuatorOpen);
        if (newModes)
            for (unsigned mode = 3; mode <= 6; ++mode)
                DOModes.AddValue(modeTexts[mode], static_cast<TRegDOChannelMode>(mode));
    }
}

void TRegInfo::BuildMeasuringLists() {
    FillNamesFromMask8(WiringMask, WiringNames, WiringTexts, 4);
    FillNamesFromMask16(ThermocoupleMask, ThermocoupleNames, ThermocoupleTexts, 13);
    // Codes 0 and 1 are fixed choices; AddColdJunctionChannels appends the inputs from code 2.
    // Because the list is emptied here, that method has to run after this one.
    ColdJunctionNames.Clear();
    if (ColdJunctionMask & 0x01) ColdJunctionNames.AddObject("вручную", 0);
    if ((ColdJunctionMask & 0x02) && (MeasuringFlags & 0x01))
        ColdJunctionNames.AddObject("внутр. датчик", 1);
    FillNamesFromMask8(RTDTypeMask, RTDTypeNames, RTDTypeTexts, 5);
    FillNamesFromMask8(RTDNominalMask, RTDNominalNames, RTDNominalTexts, 7);
    FillNamesFromMask8(PyrometerMask, PyrometerNames, PyrometerTexts, 4);
}

// Appends to the list that BuildMeasuringLists started and does not clear it, so a second call
// without a rebuild would repeat the inputs. The AI channels must already have their names.
void TRegInfo::AddColdJunctionChannels() {
    if (!(ColdJunctionMask & 0x04)) return;
    const std::uint32_t fw = FirmwareVersion;
    // These versions accept only physical inputs as the sensor; the others may use any listed AI
    // channel.
    const bool physicalOnly = (fw >= RegVersion(1, 6, 16) && fw < RegVersion(1, 7, 0)) || fw >= RegVersion(2, 0, 0);
    std::size_t n = physicalOnly ? PhysicalAICount : AIChannels.size();
    // Never name an input the device does not list.
    if (n > AIChannels.size()) n = AIChannels.size();
    for (std::size_t i = 0; i < n; ++i)
        ColdJunctionNames.AddObject(AIChannels[i].Name, static_cast<std::intptr_t>(i + 2));
}

void TRegInfo::BuildFilterTypeNames() {
    FilterTypeNames.Clear();
    FilterTypeNames.AddObject("нет", aiftNone);
    FilterTypeNames.AddObject("мед.", aiftMedian);
    if (HasFirmware_2_1_159()) {
        FilterTypeNames.AddObject("эксп.", aiftExponential);
        FilterTypeNames.AddObject("ск.ср.", aiftMovingAverage);
        FilterTypeNames.AddObject("средн.", aiftAverage);
    }
}

void TRegInfo::BuildPickLists() {
    const std::uint32_t fw = FirmwareVersion;

    auto cycleText = [this](unsigned count) {
        if (count == 0) return std::string("нет");
        // A product beyond 32 bits wraps: a step of 1000 ms times 600 gives 600000 ms, but
        // 10000000 ms times 600 shows as 1705032704 ms. TimeStepMs has to be set before the lists
        // are built.
        const std::uint32_t ms = TimeStepMs * count;  // 32-bit product, as the device counts
        return MsToDurationText(static_cast<double>(ms));
    };
    // Number of leading CycleCounts entries offered in list B. It does not simply grow with the
    // version: 1.8.x gets three (1, 5, 10), 1.9.0 and later 1.x go back to two, and from 2.0.0 all
    // nine are offered, "нет" included.
    unsigned countB = 9;
    if (fw < RegVersion(1, 8, 0))
        countB = 2;
    else if (fw < RegVersion(1, 9, 0))
        countB = 3;
    else if (fw < RegVersion(2, 0, 0))
        countB = 2;
    CycleCountNames.Clear();
    CycleCountNamesB.Clear();
    CycleCountNamesC.Clear();
    // All three lists are filled from the start of the same table, so a row present in several of
    // them means the same number of cycles in each.
    for (unsigned i = 0; i < 9; ++i) {
        const std::string text = cycleText(CycleCounts[i]);
        const auto code = static_cast<std::intptr_t>(CycleCounts[i]);
        CycleCountNames.AddObject(text, code);
        if (i < countB) CycleCountNamesB.AddObject(text, code);
        // Leaves out the last entry, the zero, so list C has no "нет".
        if (i < 8) CycleCountNamesC.AddObject(text, code);
    }

    PeriodNames.Clear();
    PeriodNames.AddObject("час", 0);
    PeriodNames.AddObject("день", 1);
    PeriodNames.AddObject("неделя", 2);
    PeriodNames.AddObject("месяц", 3);
    // Added last, so its absence from 2.0.0 on leaves codes 0 to 3 unchanged.
    if (fw < RegVersion(2, 0, 0)) PeriodNames.AddObject("год", 4);

    StateControlNames.Clear();
    if (HasChannelStateControl()) {
        // The choices are nested, so a count is enough: option 15 gives all three whatever the
        // enabled state, otherwise the state decides between two and one.
        const unsigned n = Option(15) ? 3 : (IsChannelStateControlEnabled() ? 2 : 1);
        const char* const texts[3] = {"вручную", "Modbus Slave", "программа"};
        for (unsigned i = 0; i < n; ++i) StateControlNames.AddObject(texts[i], static_cast<std::intptr_t>(i));
    }

    MediumNames.Clear();
    const char* const media[6] = {"природный газ",  "вода",   "перегретый пар",
                                  "насыщенный пар", "воздух", "газ МР 118-05"};
    for (unsigned i = 0; i < 5; ++i) MediumNames.AddObject(media[i], static_cast<std::intptr_t>(i));
    if (Option(28)) MediumNames.AddObject(media[5], 5);

    AIMBValueTypes.Clear();
    // The excluded 2.2 line stays with the nine older formats even though its version compares
    // higher.
    const unsigned formats = (fw >= RegVersion(2, 1, 160, 72) && !IsFirmwareLine22(fw)) ? 15 : 9;
    for (unsigned i = 0; i < formats; ++i)
        AIMBValueTypes.AddValue(MBValueTexts[i], static_cast<TAIMBValueType>(i));
}

void TRegInfo::BuildDisplayLists() {
    AddFirst(DisplayPageKindNames, PageKindTexts, 6, DisplayPageKindCount);
    AddFirst(TrendLayoutNames, TrendLayoutTexts, 2, TrendLayoutCount);
    AddFirst(TrendColorNames, TrendColorTexts, 20, TrendColorCount);
    TrendNumberNames.Clear();
    for (unsigned i = 1; i <= TrendNumberCount; ++i) TrendNumberNames.Add(std::to_string(i));
}

// The lists take the channel names as they stand at the call, so the channels must be filled first
// and a later renaming needs another call. GetOperandName reads the totaliser and regulator names
// built here.
void TRegInfo::BuildChannelNameLists() {
    const auto names = [](rtl::TStringList& list, const auto& channels) {
        list.Clear();
        list.SetCapacity(static_cast<int>(channels.size()));
        for (const auto& channel : channels) list.Add(channel.Name);
    };
    names(AINames, AIChannels);
    names(AONames, AOChannels);
    names(DINames, DIChannels);
    names(DONames, DOChannels);
    names(PowerSupplyNames, PowerSupplyChannels);

    AddNumbered(SummatorNames, "СМ", SummatorCount);
    AddNumbered(CounterNames, "СЧ", CounterCount);
    // Uses the same prefix as the summators, so a name alone does not tell which of the two lists
    // it came from.
    AddNumbered(TotaliserNames, "СМ", TotaliserCount);
    AddNumbered(TimerNames, "Т", TimerCount);
    AddNumbered(RegulatorNames, "Рег", RegulatorCount);

    const std::uint32_t fw = FirmwareVersion;
    PIDModes.Clear();
    // When any of these conditions fails the list stays empty, without even the "off" mode.
    if (fw >= RegVersion(2, 1, 150) && !IsFirmwareLine22(fw) && Option(25)) {
        PIDModes.AddValue("выкл.", pidOff);
        PIDModes.AddValue("ПИД (ШИМ/ЦАП)", pidPWM);
        if (fw >= RegVersion(2, 1, 151, 40)) PIDModes.AddValue("ПДД (МЭО)", pidActuator);
    }
}

namespace {

// Turns a stored row into its number of measuring cycles. In the full list row 3 gives 25, while
// row 8, "нет", gives 0. A row past the end or with the top bit set also gives 0, so callers can't
// tell these cases apart and must not divide by the result unchecked.
std::uint32_t ListDivider(const rtl::TStringList& list, std::uint8_t index) {
    if ((index & 0x80) != 0 || index >= list.Count()) return 0;
    return static_cast<std::uint32_t>(list.Objects(index));
}

}  // namespace

std::uint32_t TRegInfo::GetAIArchiveDivider(std::uint8_t index) const { return ListDivider(CycleCountNames, index); }

// List B can be shorter than the AI list. On firmware 1.9.0 row 3 gives 0 here but 25 for AI.
std::uint32_t TRegInfo::GetDIArchiveDivider(std::uint8_t index) const {
    return ListDivider(CycleCountNamesB, index);
}
