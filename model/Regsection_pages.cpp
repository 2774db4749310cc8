/*
 * Resets and compares the stored settings of display pages and the tablo, and turns a slot's scale
 * into text. GetScaleText asks ScaleUnits for the units of the channel the slot refers to, then
 * joins them to the two limits formatted by LimitText. The units depend on the configuration
 * passed in, because a slot holds just a channel reference, not the channel's own settings.
 */
#include "model/Regconfig.h"
#include "platform/Numbers.h"

namespace {

const char* const TimeUnitSuffixes[] = {"", "/сек", "/мин", "/час"};

// Seven significant digits is about what a float can hold; more would show rounding noise.
std::string LimitText(float value, int digits, bool general) {
    return rtl::FloatToStrF(value, general ? rtl::ffGeneral : rtl::ffFixed, 7, digits);
}

}  // namespace

const char* const DisplayColourNames[14] = {"черный",   "белый",      "синий",    "зеленый",    "голубой",
                                            "красный",  "фиолетовый", "желтый",   "т. зеленый", "коричневый",
                                            "т. синий", "т. красный", "серый",    "малиновый"};

void TRegDisplayPageConfig::SetDefaults() {
    // The slots are moved out first, since assigning a fresh page would drop them; a page of 16
    // slots thus keeps 16 after the reset.
    std::vector<TRegDisplayPageChannelConfig> slots = std::move(Channels);
    *this = TRegDisplayPageConfig();
    for (auto& slot : slots) slot.SetDefaults();
    Channels = std::move(slots);
}

void TRegDisplayPageTabloConfig::SetDefaults() {
    Background = 0;
    Label.clear();
    for (auto& cell : Cells) cell.Clear();
}

bool TRegDisplayPageTabloConfig::operator==(const TRegDisplayPageTabloConfig& o) const {
    // Comparing the sizes first keeps o.Cells[i] below in range.
    if (Background != o.Background || Label != o.Label || Cells.size() != o.Cells.size()) return false;
    for (std::size_t i = 0; i < Cells.size(); ++i)
        if (Cells[i].Kind != o.Cells[i].Kind || Cells[i].Index != o.Cells[i].Index) return false;
    return true;
}

bool IsTrendSlotKind(std::uint8_t kind) noexcept { return IsAnalogChannelKind(kind); }

std::string TRegDisplayPageChannelConfig::ScaleLowText() const { return LimitText(ScaleLow, ScaleLowDigits, false); }
std::string TRegDisplayPageChannelConfig::ScaleHighText() const { return LimitText(ScaleHigh, ScaleHighDigits, false); }

std::string TRegDisplayPageChannelConfig::ScaleUnits(const TRegConfig& config) const {
    // An index past the configured channels, or a kind without units, leaves this empty, and
    // GetScaleText then leaves off the blank.
    std::string units;
    const std::size_t i = Channel.Index;
    if (Channel.Kind == ckAI && i < config.AI.size()) {
        units = config.GetAIUnits(static_cast<std::uint32_t>(i));
    } else if (Channel.Kind == ckAO && i < config.AO.size()) {
        units = config.AO[i].GetUnitsText();
    } else if (Channel.Kind == ckTTL && i < config.TTL.size()) {
        const TRegTTLConfig& ttl = config.TTL[i];
        units = ttl.Units;
        if (config.Info.HasTTLTimeUnits())
            units += EnumText(ttl.TimeUnits, TimeUnitSuffixes, static_cast<int>(std::size(TimeUnitSuffixes)));
    }
    return units;
}

std::string TRegDisplayPageChannelConfig::GetScaleText(const TRegConfig& config, bool general, int extraDigits) const {
    if (!IsTrendSlotKind(Channel.Kind)) return std::string();
    const std::string units = ScaleUnits(config);
    std::string text = LimitText(ScaleLow, ScaleLowDigits + extraDigits, general) + " ... " +
                       LimitText(ScaleHigh, ScaleHighDigits + extraDigits, general);
    if (!units.empty()) text += " " + units;
    return text;
}
