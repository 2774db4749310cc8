#pragma once
// The general settings page without its widgets: what its controls show
// for a configuration (tape scale, record period of the discrete channels,
// burnout detector, the recorder's description, the CAN periods), the
// storing of what the user left in them, and the page's check of the CAN
// transmit period.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "configurator/core/Uicommon.h"

namespace Configurator {

struct TGeneralSettingsView {
    // The pages carry their own scale where the device has one per page.
    bool TapeScaleVisible = false;
    std::vector<std::string> TapeScales;
    int TapeScale = -1;  // -1: the stored index is not in the list
    std::vector<std::string> RecordPeriods;
    int RecordPeriod = -1;
    bool BurnoutVisible = false;
    bool Burnout = false;
    // 0: the device keeps no description, and the edit is disabled.
    int DescriptionLength = 0;
    std::string Description;
    bool CANVisible = false;
    bool CANEnabled = false;
    TNumberEditSetup CANDITxPeriod;
    TNumberEditSetup CANAITxPeriod;
    TNumberEditSetup CANRxTimeout;
};

TGeneralSettingsView GeneralSettingsView(const TRegConfig& config);

// What the controls hold. A list without a selection, a description and
// numbers the user left as they were shown keep what is stored, so that a
// value the lists do not hold (from a file) is not lost.
struct TGeneralSettingsEntry {
    int TapeScale = -1;
    int RecordPeriod = -1;
    bool Burnout = false;
    std::optional<std::string> Description;
    std::optional<double> CANDITxPeriod;
    std::optional<double> CANAITxPeriod;
    std::optional<double> CANRxTimeout;
};

void ApplyGeneralSettings(TRegConfig& config, const TGeneralSettingsEntry& entry);

// The analog inputs (switched on) and outputs that send their values over CAN.
unsigned CountCANTransmitters(const TRegConfig& config);
// Asks whether to set the analog transmit period when channels transmit
// and it is 0: Yes calls goToPeriod and gives false, No true, Cancel false.
bool ValidateGeneralSettings(const TRegConfig& config, TPrompt& prompt, const std::function<void()>& goToPeriod);

}  // namespace Configurator
