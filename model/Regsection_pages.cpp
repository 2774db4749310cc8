#include "model/Regconfig.h"

const char* const DisplayColourNames[14] = {"черный",   "белый",      "синий",    "зеленый",    "голубой",
                                            "красный",  "фиолетовый", "желтый",   "т. зеленый", "коричневый",
                                            "т. синий", "т. красный", "серый",    "малиновый"};

void TRegDisplayPageConfig::SetDefaults() {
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
    if (Background != o.Background || Label != o.Label || Cells.size() != o.Cells.size()) return false;
    for (std::size_t i = 0; i < Cells.size(); ++i)
        if (Cells[i].Kind != o.Cells[i].Kind || Cells[i].Index != o.Cells[i].Index) return false;
    return true;
}
