// Which settings a firmware release has. The 2.2.0 to 2.2.3 line sorts above
// every 2.1 release but is older in features, so most "from 2.1.x" rules
// exclude it explicitly.

#include "base/Regexceptions.h"
#include "model/Registratorinfo.h"

namespace {


// Works out which settings, kinds, counts and limits a device offers from the version numbers,
// masks and option bits its TRegInfo already holds. The answers mainly compare FirmwareVersion
// with release bounds; a few look at MeasuringFirmwareVersion, and some also need an option. No
// method here changes the object, so they can be called in any order once those fields are filled.
// Some answers are built on others, such as the counter count on the event count and the scheme
// circle mask on the display channel mask, so moving one bound can shift a second answer.
constexpr bool Within(std::uint32_t v, std::uint32_t lo, std::uint32_t hi) {
    return v >= lo && v <= hi;
}

// From `lo` on, the 2.2 line left out.
constexpr bool From21(std::uint32_t v, std::uint32_t lo) {
    return v >= lo && !IsFirmwareLine22(v);
}

// Upper end for rules that run to the end of the 1.x releases; 2.0.0 already lies above it.
constexpr std::uint32_t Last1x = RegVersion(1, 255, 255, 255);

// The size 7 is repeated as a literal in FillAIChannelKindList, so another name means changing
// both places.
const char* const AIFunctionKindNames[7] = {"нет",     "линейная", "квадратичная", "корневая",
                                            "пользовательская", "таблица", "скорость"};

}  // namespace

bool IsKnownModelCode(std::uint32_t code) noexcept {
    return (code >= 1 && code <= 8) || code == 21 || code == 50 || code == 51;
}

bool TRegInfo::IsExtendedVersion(std::uint32_t w) noexcept {
    return Within(w, RegVersion(1, 6, 16), RegVersion(1, 6, 255, 255)) || Within(w, RegVersion(1, 7, 16), RegVersion(1, 7, 255, 255)) ||
           Within(w, RegVersion(1, 9, 0), Last1x) || w >= RegVersion(2, 1, 50);
}

unsigned TRegInfo::GetHardwareGeneration() const noexcept {
    // The recorder's own firmware decides first: if it is not extended the result is 0, even when
    // the measuring firmware is.
    if (!IsExtendedVersion(FirmwareVersion)) return 0;
    return IsExtendedVersion(MeasuringFirmwareVersion) ? 2 : 1;
}

// ---- Analog inputs ----

unsigned TRegInfo::GetAIModeCount() const noexcept {
    const std::uint32_t v = FirmwareVersion;
    // The 2.2 line has to be caught here, because the comparisons below would take it for a
    // release newer than 2.1.100.
    if (IsFirmwareLine22(v) || v < RegVersion(2, 1, 63)) return 7;
    if (v < RegVersion(2, 1, 80)) return 9;
    // HasAIRmsFilter covers exactly this range, so 2.1.80 to 2.1.100 give 10, while 2.1.101 drops
    // back to 9.
    if (v <= RegVersion(2, 1, 100, 255)) return HasAIRmsFilter() ? 10 : 9;
    return 9;
}

unsigned TRegInfo::GetEventKindCount() const noexcept {
    return From21(FirmwareVersion, RegVersion(2, 1, 54)) ? 4 : 3;
}

bool TRegInfo::HasAIEventExt() const noexcept { return From21(FirmwareVersion, RegVersion(2, 1, 63)); }
bool TRegInfo::HasAIEventDelay() const noexcept { return From21(FirmwareVersion, RegVersion(2, 1, 63)); }

// Where HasAIEventDelay is false the limit is 1, not 0. After that 2.1.130 still gives 600 and
// 2.1.131 gives 1200.
unsigned TRegInfo::GetAIEventDelayMax() const noexcept {
    const std::uint32_t v = FirmwareVersion;
    if (IsFirmwareLine22(v) || v < RegVersion(2, 1, 63)) return 1;
    return v <= RegVersion(2, 1, 130, 255) ? 600 : 1200;
}

bool TRegInfo::HasLegacyFlowComputer() const noexcept {
    // Every 2.2 release sorts above the bound, so the rule needs no exception.
    return FirmwareVersion < RegVersion(2, 1, 128, 140);
}

bool TRegInfo::HasFirmware_2_1_160() const noexcept { return From21(FirmwareVersion, RegVersion(2, 1, 160)); }
bool TRegInfo::HasFirmware_2_1_159() const noexcept { return From21(FirmwareVersion, RegVersion(2, 1, 159)); }
bool TRegInfo::HasAIFilterType() const noexcept { return From21(FirmwareVersion, RegVersion(2, 1, 159)); }

// A closed range needs no exception for the 2.2 line, which sorts above its upper end.
bool TRegInfo::HasAIRmsFilter() const noexcept {
    return Within(FirmwareVersion, RegVersion(2, 1, 80), RegVersion(2, 1, 100, 255));
}

bool TRegInfo::HasAIFunction() const noexcept { return From21(FirmwareVersion, RegVersion(2, 1, 131)); }

std::uint8_t TRegInfo::GetAIFunctionMask() const noexcept { return HasAIFunction() ? 0x03 : 0x00; }

bool TRegInfo::HasNominalValue() const noexcept {
    return IsExtendedVersion(MeasuringFirmwareVersion);
}

// Kind 0 needs bit 0 of the mask alone. The others need bit 3 and one more: bit 1 for kind 1,
// which also depends on bit 0 of MeasuringFlags, and bit 2 for any higher kind. With a mask of
// 0x0C, kind 2 is available but 0 and 1 are not.
bool TRegInfo::IsAISourceAvailable(unsigned kind) const noexcept {
    const unsigned cj = ColdJunctionMask;
    if (kind == 0) return cj & 0x01;
    if (kind == 1) return (MeasuringFlags & 0x01) && (cj & 0x02) && (cj & 0x08);
    return (cj & 0x04) && (cj & 0x08);
}

bool TRegInfo::IsScaledSignalType(unsigned type) noexcept {
    return (type >= 8 && type <= 12) || type == 15;
}

bool TRegInfo::IsDIModeAllowed(unsigned type) const noexcept {
    const std::uint32_t v = FirmwareVersion;
    // The early builds of 1.6 and 1.7 are both wide, so the allowed types do not narrow steadily
    // with the version: 1.6.16 takes types 8 and 9, 1.7.0 takes 5 to 9 again, and 1.7.16 is back
    // to 8 and 9.
    const bool wide = v < RegVersion(1, 6, 16) || Within(v, RegVersion(1, 7, 0), RegVersion(1, 7, 15, 255));
    if (wide) return type >= 5 && type <= 9;
    if (v < RegVersion(2, 1, 65)) return type == 8 || type == 9;
    return type == 9;
}

// The version picks a band, then the signal type picks a row, and the result is a bit mask. 0x1F
// is bits 0 to 4, 0x3F adds bit 5, and 0x5F has bit 6 in place of bit 5.
std::uint8_t TRegInfo::GetAIFunctionKinds(unsigned type) const noexcept {
    const std::uint32_t v = FirmwareVersion;
    const bool userTables = Option(19);
    enum Band { Before16, Mid, From65, From127, From131 };
    Band band;
    // The first match wins. The 2.2 line is sent to Mid before the later bounds are compared;
    // without that it would end in From131.
    if (v < RegVersion(1, 6, 0))
        band = Before16;
    else if (v <= RegVersion(2, 1, 64, 255) || IsFirmwareLine22(v))
        band = Mid;
    else if (v <= RegVersion(2, 1, 126, 255))
        band = From65;
    else if (v <= RegVersion(2, 1, 130, 255))
        band = From127;
    else
        band = From131;

    if (type >= 1 && type <= 4) {
        switch (band) {
            case Before16: return 0x0F;
            case Mid: return 0x1F;
            case From65: return 0x3F;
            // Option 19 takes bit 5 away, turning 0x3F into 0x1F.
            case From127: return userTables ? 0x1F : 0x3F;
            case From131: return 0x5F;
        }
    }
    if (type >= 5 && type <= 7) {
        switch (band) {
            case Before16: return 0x00;
            case Mid:
                // Within this band these are the versions IsDIModeAllowed treats as wide; the ones
                // before 1.6.0 have already gone to Before16.
                if (v < RegVersion(1, 6, 16) || Within(v, RegVersion(1, 7, 0), RegVersion(1, 7, 15, 255))) return 0x00;
                return 0x11;
            case From65: return 0x3F;
            case From127: return userTables ? 0x1F : 0x3F;
            case From131: return 0x5F;
        }
    }
    if (type == 8) {
        switch (band) {
            case Before16: return 0x00;
            case Mid: return 0x10;
            case From65: return 0x30;
            case From127: return userTables ? 0x10 : 0x30;
            case From131: return 0x5F;
        }
    }
    if (type >= 10 && type <= 18) {
        switch (band) {
            case Before16: return 0x11;
            // The 2.2 line is a 2.x release here, as the table column reads.
            case Mid: return v < RegVersion(2, 0, 0) ? 0x11 : 0x1F;
            case From65:
            case From127: return userTables ? 0x1F : 0x3F;
            case From131: return 0x5F;
        }
    }
    // Reached by types 0 and 9 and by anything above 18, which have no function kinds.
    return 0x00;
}

void TRegInfo::FillAIChannelKindList(unsigned signalType, rtl::TStringList& list) const {
    // No mask from GetAIFunctionKinds uses a bit above 6, which fits the seven names passed along.
    AddBitsetNames(GetAIFunctionKinds(signalType), list, AIFunctionKindNames, 7);
}

// ---- Outputs, discrete inputs, signals ----

unsigned TRegInfo::GetAOSignalCount() const noexcept {
    return From21(FirmwareVersion, RegVersion(2, 1, 110)) ? 2 : 1;
}
// Tied to the output count on purpose of one rule: moving the 2.1.110 bound there moves it here
// too.
unsigned TRegInfo::GetDISignalCount() const noexcept { return GetAOSignalCount(); }
std::uint8_t TRegInfo::GetSignalMask() const noexcept {
    return From21(FirmwareVersion, RegVersion(2, 1, 110)) ? 63 : 31;
}
std::uint8_t TRegInfo::GetSignalMaskWide() const noexcept {
    return From21(FirmwareVersion, RegVersion(2, 1, 110)) ? 127 : 31;
}

bool TRegInfo::HasDIInputSignal() const noexcept {
    return MeasuringFirmwareVersion >= RegVersion(2, 1, 159);
}

// From 2.1.51 to 2.1.122 the flag is ignored and the answer is yes. From 2.1.123 the caller's flag
// decides, and the 2.2 line gets no for either value.
bool TRegInfo::HasDIExpression(bool flag) const noexcept {
    const std::uint32_t v = FirmwareVersion;
    if (Within(v, RegVersion(2, 1, 51), RegVersion(2, 1, 122, 255))) return true;
    if (From21(v, RegVersion(2, 1, 123))) return flag;
    return false;
}

bool TRegInfo::HasDOPolarity() const noexcept { return From21(FirmwareVersion, RegVersion(2, 1, 151)); }
bool TRegInfo::HasDOExpression() const noexcept { return From21(FirmwareVersion, RegVersion(2, 1, 54)); }
bool TRegInfo::HasErrorValue() const noexcept { return From21(FirmwareVersion, RegVersion(2, 1, 150, 40)); }
// A plain comparison lets the 2.2 line through here, while HasChannelCANTx shuts it out although
// it needs the same option.
bool TRegInfo::HasCANTx() const noexcept { return Option(7) && FirmwareVersion >= RegVersion(2, 1, 0); }
bool TRegInfo::HasChannelCANTx() const noexcept {
    return Option(7) && From21(FirmwareVersion, RegVersion(2, 1, 110));
}
bool TRegInfo::HasChannelStateControl() const noexcept {
    return From21(FirmwareVersion, RegVersion(2, 1, 128, 90));
}
bool TRegInfo::IsChannelStateControlEnabled() const noexcept { return Option(21); }
bool TRegInfo::HasPowerSupplyChannels() const noexcept {
    return Within(FirmwareVersion, RegVersion(1, 10, 6), Last1x) || From21(FirmwareVersion, RegVersion(2, 1, 54));
}

// ---- Totalisers, summators, timers ----

unsigned TRegInfo::GetTTLEventCount() const noexcept {
    const std::uint32_t v = FirmwareVersion;
    if (Within(v, RegVersion(1, 9, 0), RegVersion(1, 10, 16, 255))) return 4;
    if (Within(v, RegVersion(1, 10, 17), Last1x)) return 2;
    if (IsFirmwareLine22(v)) return 4;
    if (Within(v, RegVersion(2, 1, 25), RegVersion(2, 1, 128, 49))) return 4;
    if (v >= RegVersion(2, 1, 128, 50)) return 2;
    return 0;
}

// Fewer events go with more counters: 1.10.16 has 4 events and 1 counter, 1.10.17 has 2 events and
// 2 counters. Versions without events have no counters.
unsigned TRegInfo::GetTTLCounterCount() const noexcept {
    switch (GetTTLEventCount()) {
        case 4: return 1;
        case 2: return 2;
        default: return 0;
    }
}

// Spells out the same three ranges in which GetTTLEventCount returns 4, so the two have to be
// changed together.
bool TRegInfo::HasTTLReportKinds() const noexcept {
    const std::uint32_t v = FirmwareVersion;
    return Within(v, RegVersion(1, 9, 0), RegVersion(1, 10, 16, 255)) || Within(v, RegVersion(2, 1, 25), RegVersion(2, 1, 128, 49)) ||
           IsFirmwareLine22(v);
}

bool TRegInfo::HasTTLReportStart() const noexcept { return From21(FirmwareVersion, RegVersion(2, 1, 54)); }
bool TRegInfo::HasTTLExpression() const noexcept { return From21(FirmwareVersion, RegVersion(2, 1, 54)); }
bool TRegInfo::HasTTLTimeUnits() const noexcept {
    return Within(FirmwareVersion, RegVersion(1, 9, 0), Last1x) || From21(FirmwareVersion, RegVersion(2, 1, 101));
}
bool TRegInfo::HasTTLSource() const noexcept { return From21(FirmwareVersion, RegVersion(2, 1, 132)); }
bool TRegInfo::HasTimeUnits() const noexcept { return FirmwareVersion >= RegVersion(2, 1, 21); }

// Read as seconds, 89999 is 24:59:59 and 86398 is 23:59:58.
std::uint32_t TRegInfo::GetMaxPeriodSeconds() const noexcept {
    const std::uint32_t v = FirmwareVersion;
    if (Within(v, RegVersion(1, 10, 20), Last1x) || From21(v, RegVersion(2, 1, 160, 93))) return 89999;
    return 86398;
}

// ---- Displays, events, schemes, programs ----

bool TRegInfo::HasDisplayPageUse() const noexcept {
    return Within(FirmwareVersion, RegVersion(1, 10, 0), Last1x) || FirmwareVersion >= RegVersion(2, 1, 0);
}
bool TRegInfo::HasDisplayScale() const noexcept { return FirmwareVersion >= RegVersion(2, 1, 10); }
bool TRegInfo::HasTapeScale() const noexcept { return From21(FirmwareVersion, RegVersion(2, 1, 91)); }
bool TRegInfo::HasTrendDirection() const noexcept { return From21(FirmwareVersion, RegVersion(2, 1, 130)); }

std::uint8_t TRegInfo::GetDisplayChannelKindMask() const noexcept {
    const std::uint32_t v = FirmwareVersion;
    const bool wide = Within(v, RegVersion(1, 10, 6), Last1x) || From21(v, RegVersion(2, 1, 66, 2));
    return wide ? 63 : 31;
}

// 39 is 7 plus bit 5, the bit that 63 has over 31 in the display mask. The test is for exactly 63,
// so a wider display mask would drop this one back to 7.
std::uint8_t TRegInfo::GetSchemeCircleMask() const noexcept {
    return GetDisplayChannelKindMask() == 63 ? 39 : 7;
}

unsigned TRegInfo::GetSchemeCircleCount() const noexcept {
    return FirmwareVersion < RegVersion(2, 1, 114, 30) ? 12 : 18;
}

std::uint8_t TRegInfo::GetTabloKindMask() const noexcept {
    return From21(FirmwareVersion, RegVersion(2, 1, 91)) ? 63 : 7;
}

bool TRegInfo::HasEventLogOptions() const noexcept { return From21(FirmwareVersion, RegVersion(2, 1, 80)); }
bool TRegInfo::HasEventOffDelay() const noexcept { return From21(FirmwareVersion, RegVersion(2, 1, 63)); }

bool TRegInfo::HasPageLink() const noexcept {
    const std::uint32_t v = FirmwareVersion;
    return Within(v, RegVersion(1, 6, 0), RegVersion(2, 1, 53, 255)) || Within(v, RegVersion(2, 1, 66, 12), RegVersion(2, 1, 69, 255)) ||
           From21(v, RegVersion(2, 1, 101, 6));
}

bool TRegInfo::HasTabloPageLink() const noexcept { return From21(FirmwareVersion, RegVersion(2, 1, 112)); }

// With 10 display pages the result is 10 before 2.1.112 and on the 2.2 line, otherwise 12, or 13
// when HasTabloPage holds as well.
std::uint32_t TRegInfo::GetTabloItemCount() const noexcept {
    std::uint32_t count = DisplayPageCount;
    if (HasTabloPageLink()) {
        count += 2;
        if (HasTabloPage()) count += 1;
    }
    return count;
}

void TRegInfo::GetSchemeBackground(std::uint32_t& width, std::uint32_t& height) const noexcept {
    // Both outputs are written either way, so a caller need not preset them; without option 14 the
    // size is 0 by 0.
    if (Option(14)) {
        width = SchemeWidth;
        height = SchemeHeight;
    } else {
        width = 0;
        height = 0;
    }
}

std::uint32_t TRegInfo::GetProgramSizeLimit() const noexcept {
    return ProgramSizeLimit(FirmwareVersion);
}

// ---- Descriptions ----

std::uint8_t TRegInfo::GetMaxDescriptionLength() const {
    const std::uint32_t v = FirmwareVersion;
    // Unlike the gates above, this one refuses a version it does not know, so callers must expect
    // an exception below 1.0.0 and beyond the known 2.x releases.
    if (v < RegVersion(1, 0, 0)) throw EMervaneUnsupportedOldVer(v);
    if (v <= Last1x) return 31;
    if (v <= MaxVersion2x || IsFirmwareLine22(v)) return 23;
    throw EMervaneUnsupportedNewVer(v, MaxVersion2x);
}

// Not monotonic: 1.7 allows 24, 1.8 allows none, and from 1.9 on the limit is 23.
unsigned TRegInfo::GetMaxDeviceDescriptionLength() const noexcept {
    const std::uint32_t v = FirmwareVersion;
    if (v < RegVersion(1, 7, 0)) return 0;
    if (v < RegVersion(1, 8, 0)) return 24;
    if (v < RegVersion(1, 9, 0)) return 0;
    return 23;
}
