/*
 * Turns the general part of a recorder configuration into plain control values and writes the
 * user's values back. GeneralSettingsView reads and ApplyGeneralSettings stores, both through
 * small helpers that leave the stored value alone when there is no selection or no number.
 * ValidateGeneralSettings looks at the configuration and not at the controls, so what the user
 * left has to be applied before it is checked. Nothing is kept here between calls.
 */
#include "configurator/core/Configgeneral.h"

#include <algorithm>

#include "platform/StringTable.h"

namespace Configurator {

namespace {

// The number has to match the one ValidateGeneralSettings passes to LoadStr.
const rtl::StringTable GeneralSettingsTexts({
    {1835, "Внимание. У одного или нескольких аналоговых входов/выходов установлен параметр\nCAN Tx (передача "
           "значения в сеть CAN), однако при этом параметр\n\"Период передачи АВ/АЕ, сек\" имеет нулевое значение, "
           "т.о. передача\nне будет выполняться.\nУстановить период передачи?\n"},
});

std::vector<std::string> GeneralListItems(const rtl::TStringList& list) {
    std::vector<std::string> items;
    for (int i = 0; i < list.Count(); ++i) items.push_back(list[i]);
    return items;
}

// With 5 names in the list, 4 gives 4 and 5 gives -1. StoreGeneralListIndex ignores that -1, which
// is how an index the list lacks survives an apply.
int GeneralListIndex(unsigned stored, const rtl::TStringList& list) {
    return stored < unsigned(list.Count()) ? int(stored) : -1;
}

// Limits an index past the end to the last entry: 7 with 5 names stores 4. The count is tested
// first because an empty list would make the limit -1, which becomes 255 in the stored byte.
void StoreGeneralListIndex(int index, const rtl::TStringList& list, std::uint8_t& stored) {
    if (index >= 0 && list.Count() > 0) stored = static_cast<std::uint8_t>(std::min(index, list.Count() - 1));
}

void StoreGeneralPeriod(const TRegInfo& info, const std::optional<double>& seconds,
                        fixed::TValBase<std::int32_t>& value) {
    if (!seconds) return;
    // Has to come before the clamp, which works on the raw number this call has just set.
    StoreNumericEditScaled(info, *seconds, value);
    // The window's spin edit holds its range; a number from elsewhere is held here.
    value.SetRaw(std::clamp<std::int32_t>(value.Value, value.Min(), value.Max()), value.Precision());
}

}  // namespace

TGeneralSettingsView GeneralSettingsView(const TRegConfig& config) {
    const TRegInfo& info = config.Info;
    TGeneralSettingsView view;
    view.TapeScaleVisible = !info.HasTapeScale();
    view.TapeScales = GeneralListItems(info.CycleCountNamesC);
    view.TapeScale = GeneralListIndex(config.DisplayTimeScale, info.CycleCountNamesC);
    view.RecordPeriods = GeneralListItems(info.CycleCountNamesB);
    view.RecordPeriod = GeneralListIndex(config.DIOLogSpeed, info.CycleCountNamesB);
    // The device has the setting where it measures thermocouples or pyrometers.
    view.BurnoutVisible = info.HasThermoSignals;
    view.Burnout = config.BurnoutDetect != 0;
    view.DescriptionLength = static_cast<int>(info.GetMaxDeviceDescriptionLength());
    view.Description = config.DeviceDescription;
    // Two separate conditions: firmware from 2.0.0 shows the CAN settings, but without the CAN
    // option they are not enabled.
    view.CANVisible = info.FirmwareVersion >= RegVersion(2, 0, 0);
    view.CANEnabled = info.HasCANOption();
    view.CANDITxPeriod = SetupSpinEdit(info, config.CANDITxPeriod);
    view.CANAITxPeriod = SetupSpinEdit(info, config.CANAITxPeriod);
    view.CANRxTimeout = SetupSpinEdit(info, config.CANRxTimeout);
    return view;
}

void ApplyGeneralSettings(TRegConfig& config, const TGeneralSettingsEntry& entry) {
    const TRegInfo& info = config.Info;
    StoreGeneralListIndex(entry.TapeScale, info.CycleCountNamesC, config.DisplayTimeScale);
    StoreGeneralListIndex(entry.RecordPeriod, info.CycleCountNamesB, config.DIOLogSpeed);
    // Unlike the optional fields this one is stored on every call, so the entry must carry the
    // current state: the default false switches the detector off.
    config.BurnoutDetect = entry.Burnout ? 1 : 0;
    if (entry.Description) config.DeviceDescription = *entry.Description;
    StoreGeneralPeriod(info, entry.CANDITxPeriod, config.CANDITxPeriod);
    StoreGeneralPeriod(info, entry.CANAITxPeriod, config.CANAITxPeriod);
    StoreGeneralPeriod(info, entry.CANRxTimeout, config.CANRxTimeout);
}

unsigned CountCANTransmitters(const TRegConfig& config) {
    const TRegInfo& info = config.Info;
    unsigned count = 0;
    if (info.HasCANTx()) {
        // The device's channel list and the configured channels are separate lists, so the loop
        // stops at the shorter one.
        const std::size_t n = std::min(info.AIChannels.size(), config.AI.size());
        for (std::size_t i = 0; i < n; ++i)
            if (config.AI[i].IsOn() && config.AI[i].CANTx) ++count;
    }
    if (info.HasChannelCANTx()) {
        const std::size_t n = std::min(info.AOChannels.size(), config.AO.size());
        for (std::size_t i = 0; i < n; ++i)
            if (config.AO[i].CANTx) ++count;
    }
    return count;
}

bool ValidateGeneralSettings(const TRegConfig& config, TPrompt& prompt, const std::function<void()>& goToPeriod) {
    // The question is asked only when a channel transmits and the period is exactly 0.
    if (CountCANTransmitters(config) == 0 || config.CANAITxPeriod.Value != 0) return true;
    switch (prompt.WarnYesNoCancel(rtl::LoadStr(1835), true)) {
        case TPromptAnswer::No: return true;
        case TPromptAnswer::Yes:
            // Yes still gives false, so the caller stops while the user enters a period; this
            // holds without a callback too.
            if (goToPeriod) goToPeriod();
            return false;
        case TPromptAnswer::Cancel: return false;
    }
    return false;
}

}  // namespace Configurator
