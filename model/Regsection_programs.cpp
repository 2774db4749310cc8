#include <algorithm>
#include <cstring>

#include "base/Regexceptions.h"
#include "model/Regconfig.h"

// ---- Remote indicator elements ----

using TKVD2 = TRegKVD2v1Config;

std::unique_ptr<TKVD2::TRegKVD2ConfigElementBase> TKVD2::TRegKVD2ConfigElementText::Clone() const {
    return std::make_unique<TRegKVD2ConfigElementText>(*this);
}

bool TKVD2::TRegKVD2ConfigElementText::IsEqual(const TRegKVD2ConfigElementBase& other) const {
    if (other.Type != Type) return false;
    const auto* o = dynamic_cast<const TRegKVD2ConfigElementText*>(&other);
    return o && Text == o->Text;
}

std::unique_ptr<TKVD2::TRegKVD2ConfigElementBase> TKVD2::TRegKVD2ConfigElementAnalog::Clone() const {
    return std::make_unique<TRegKVD2ConfigElementAnalog>(*this);
}

bool TKVD2::TRegKVD2ConfigElementAnalog::IsEqual(const TRegKVD2ConfigElementBase& other) const {
    if (other.Type != Type) return false;
    const auto* o = dynamic_cast<const TRegKVD2ConfigElementAnalog*>(&other);
    return o && Channel.Kind == o->Channel.Kind && Channel.Index == o->Channel.Index &&
           Digits == o->Digits && Decimals == o->Decimals && OverloadText == o->OverloadText &&
           BreakText == o->BreakText;
}

std::unique_ptr<TKVD2::TRegKVD2ConfigElementBase> TKVD2::TRegKVD2ConfigElementDiscrete::Clone() const {
    return std::make_unique<TRegKVD2ConfigElementDiscrete>(*this);
}

bool TKVD2::TRegKVD2ConfigElementDiscrete::IsEqual(const TRegKVD2ConfigElementBase& other) const {
    if (other.Type != Type) return false;
    const auto* o = dynamic_cast<const TRegKVD2ConfigElementDiscrete*>(&other);
    return o && Channel.Kind == o->Channel.Kind && Channel.Index == o->Channel.Index &&
           OpenText == o->OpenText && ClosedText == o->ClosedText && BreakText == o->BreakText &&
           ShortText == o->ShortText;
}

TKVD2::TRegKVD2v1DisplayItem::TRegKVD2v1DisplayItem(const TRegKVD2v1DisplayItem& other)
    : DisplayTime(other.DisplayTime) {
    Elements.reserve(other.Elements.size());
    for (const auto& e : other.Elements) Elements.push_back(e->Clone());
}

TKVD2::TRegKVD2v1DisplayItem& TKVD2::TRegKVD2v1DisplayItem::operator=(const TRegKVD2v1DisplayItem& other) {
    if (this != &other) {
        TRegKVD2v1DisplayItem copy(other);
        *this = std::move(copy);
    }
    return *this;
}

bool TKVD2::TRegKVD2v1DisplayItem::operator==(const TRegKVD2v1DisplayItem& o) const {
    if (DisplayTime != o.DisplayTime || Elements.size() != o.Elements.size()) return false;
    for (std::size_t i = 0; i < Elements.size(); ++i)
        if (!Elements[i]->IsEqual(*o.Elements[i])) return false;
    return true;
}

// ---- Mnemonic schemes ----

unsigned MSWidgetPayloadSize(std::int32_t type) noexcept {
    static constexpr unsigned sizes[6] = {17, 24, 17, 17, 22, 102};
    return type >= 0 && type < 6 ? sizes[type] : 0;
}

bool TRegMSWidgetItem::operator==(const TRegMSWidgetItem& o) const {
    const unsigned size = MSWidgetPayloadSize(Type);
    if (Type != o.Type || size == 0) return false;
    return std::memcmp(Payload.data(), o.Payload.data(), size) == 0;
}

void TRegMSConfig::ResetToDevice() {
    if (!Info) throw EMervaneInvalid(14103u);
    // Capability 113.6; one scheme page per display page.
    const bool hasSchemes = (Info->Options >> 14) & 1u;
    Pages.resize(hasSchemes ? Info->DisplayPageCount : 0);
}

void TRegMSConfig::Clear() {
    if (!Info) throw EMervaneInvalid(14232u);
    Header = {};
    Header[0] = 1;
    Header[1] = 12;
    for (auto& page : Pages) page.Clear();
}

bool TRegMSConfig::IsEmpty() const noexcept {
    if (Header[0] == 0) return true;
    return std::all_of(Pages.begin(), Pages.end(), [](const TRegMSConfigPageItem& p) { return p.IsEmpty(); });
}

std::uint8_t PaletteIndexOfRGB(std::uint32_t rgb) noexcept {
    const unsigned r = rgb & 0xFF;
    const unsigned g = (rgb >> 8) & 0xFF;
    const unsigned b = (rgb >> 16) & 0xFF;
    if (r == g && g == b) return static_cast<std::uint8_t>(120 + (r + 8) / 17);
    const auto q = [](unsigned x) { return (5 * x + 127) / 255; };
    unsigned index = q(r) + 6 * q(g) + 36 * q(b);
    if (index > 107) index += 40;
    return static_cast<std::uint8_t>(index);
}

// ---- Program image ----

void TRegKSXConfig::Clear() {
    Header = {};
    Header[0] = 1;
    Header[1] = 12;
    Program.clear();
}
