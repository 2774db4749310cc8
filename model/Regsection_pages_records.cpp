// Records of the display pages (table 38) and the tablo page (table 43).

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/Regexceptions.h"
#include "base/Registratorutils.h"
#include "base/pdec.h"
#include "model/Regconfig.h"

namespace {


// Labels sit in fixed fields: in the 92-byte page record, 15 bytes from offset 76 end at 90,
// inside the record.
constexpr int PageLabelChars = 15;
constexpr int TabloLabelChars = 23;
// A page table whose bytes do not match its record size.
constexpr std::uint32_t ErrPageTableInconsistent = 9160;
// A tablo with more cells than its record holds.
constexpr std::uint32_t ErrTabloTooManyCells = 9977;

// Builds the value lowest byte first, so neither the host's byte order nor the alignment of p
// matters. Bytes 01 02 00 00 give 513.
std::uint32_t U32(const std::uint8_t* p) noexcept {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
void Put32(std::uint8_t* p, std::uint32_t v) noexcept {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// Copied rather than cast, because a float can sit at an unaligned place such as p + 3. Unlike
// U32, this takes the bytes in the host's order.
float F32(const std::uint8_t* p) noexcept {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}
void PutF32(std::uint8_t* p, float f) noexcept { std::memcpy(p, &f, 4); }

enum class TPageLayout { A, B, C, D, E, F, G, H };

// Shape of one page record. The slots follow a header of 3 to 5 bytes, and the label, where there
// is one, starts right after the last slot: layout E has 4 + 12 * 12 = 148.
struct TLayoutInfo {
    TPageLayout Layout;
    std::size_t Size;
    std::size_t Slots;
    std::size_t SlotSize;
    int LabelAt;  // -1: none
};

// Layout of a version; F and G by the slot count asked for.
TLayoutInfo LayoutOf(std::uint32_t v, std::size_t slots) {
    // The first match wins, so the boundaries have to stay in rising version order.
    if (v < RegVersion(1, 5, 0)) return {TPageLayout::A, 81, 6, 13, -1};
    if (v < RegVersion(1, 10, 0)) return {TPageLayout::B, 83, 6, 13, -1};
    if (v < RegVersion(2, 0, 0)) return {TPageLayout::C, 92, 6, 12, 76};
    if (v < RegVersion(2, 1, 0)) return {TPageLayout::D, 100, 8, 12, -1};
    if (v < RegVersion(2, 1, 90)) return {TPageLayout::E, 164, 12, 12, 148};
    // Must precede the slot count test: H has the size and slot count of G, but packs the
    // background byte differently and stores fewer kinds.
    if (IsFirmwareLine22(v)) return {TPageLayout::H, 248, 20, 11, 224};
    if (slots == 20) return {TPageLayout::G, 248, 20, 11, 224};
    // A count other than 20 lands here, so WriteRecord stores a page of 8 or 12 slots as 16, the
    // rest empty.
    return {TPageLayout::F, 204, 16, 11, 180};
}

// Kind code of a slot as the layout stores it; -1 writes an empty slot.
int StoredKind(TPageLayout layout, std::uint32_t v, std::uint8_t kind) {
    // The first three layouts have their own kind codes, so the kind is translated; the later ones
    // store the ck value itself.
    switch (layout) {
        case TPageLayout::A:
        case TPageLayout::B:
        case TPageLayout::C: {
            // Only 1.10.4 and later read totalisers back; an older record
            // refuses code 4, so the slot is written empty there.
            const bool ttl = layout == TPageLayout::C && v >= RegVersion(1, 10, 4);
            switch (kind) {
                case ckNone: return oskNone;
                case ckAI: return oskAI;
                case ckDI: return oskDI;
                case ckDO: return oskDO;
                case ckTTL: return ttl ? oskTTL : -1;
                default: return -1;
            }
        }
        case TPageLayout::D:
        case TPageLayout::E:
        case TPageLayout::H: return kind <= ckDO ? kind : -1;
        default: return kind;
    }
}

// Writes one slot at p, which must have room for the layout's SlotSize bytes. A null slot and a
// kind the layout can't store both go out as an empty slot with a scale of 0 to 100, so the index
// and colour of an unstorable channel are dropped with it.
void WriteSlot(TPageLayout layout, std::uint32_t v, const TRegDisplayPageChannelConfig* slot, std::uint8_t* p) {
    static const TRegDisplayPageChannelConfig emptySlot = [] {
        TRegDisplayPageChannelConfig s;
        s.ScaleLow = 0.0f;
        s.ScaleHigh = 100.0f;
        s.ScaleLowDigits = s.ScaleHighDigits = 3;
        return s;
    }();
    // A null slot has to give -1 here, as that makes the next line pick emptySlot instead of
    // dereferencing slot.
    int kind = slot ? StoredKind(layout, v, slot->Channel.Kind) : -1;
    const TRegDisplayPageChannelConfig& s = kind < 0 ? emptySlot : *slot;
    if (kind < 0) kind = 0;
    p[0] = static_cast<std::uint8_t>(kind);
    p[1] = static_cast<std::uint8_t>(s.Channel.Index);
    // Colour takes the low five bits and width the top three: colour 3 with width 2 gives 3 + 64 =
    // 67.
    const auto colourAndWidth = static_cast<std::uint8_t>((s.Color & 0x1F) | s.LineWidth << 5);
    switch (layout) {
        case TPageLayout::A:
        case TPageLayout::B:
            p[2] = s.Color;
            PutF32(p + 3, s.ScaleLow);
            p[7] = s.ScaleLowDigits;
            PutF32(p + 8, s.ScaleHigh);
            p[12] = s.ScaleHighDigits;
            break;
        case TPageLayout::C:
        case TPageLayout::D:
        case TPageLayout::E:
            // Layout C before 1.10.4 gives the whole byte to the colour, so the line width is not
            // stored; ReadRecord makes the same distinction.
            p[2] = layout == TPageLayout::C && v < RegVersion(1, 10, 4) ? s.Color : colourAndWidth;
            // One nibble per digit count: 1 for the low limit and 2 for the high one give 0x21.
            p[3] = static_cast<std::uint8_t>((s.ScaleLowDigits & 0x0F) | s.ScaleHighDigits << 4);
            PutF32(p + 4, s.ScaleLow);
            PutF32(p + 8, s.ScaleHigh);
            break;
        default:
            p[2] = colourAndWidth;
            // The decimals travel inside the packed number, which is why this 11-byte slot has no
            // digit byte; ReadRecord takes them back from bits 28 to 30.
            Put32(p + 3, pdec_from_float_decimals(s.ScaleLow, s.ScaleLowDigits));
            Put32(p + 7, pdec_from_float_decimals(s.ScaleHigh, s.ScaleHighDigits));
            break;
    }
}

// Clamps a stored number to the last of count choices: 9 of 8 becomes 7. Zero is handled first
// because count - 1 would wrap around.
std::uint8_t Limited(std::uint8_t value, unsigned count) noexcept {
    if (count == 0) return 0;
    return value >= count ? static_cast<std::uint8_t>(count - 1) : value;
}

// The page's ReadRecord passes different codes for its layouts and tests, so the exception tells
// which check failed.
void Require(bool ok, std::uint32_t code) {
    if (!ok) throw EMervaneInvalid(code);
}

}  // namespace

// ---- Slots ----

bool IsScaleChannelKind(std::uint8_t kind) noexcept { return kind >= ckAI && kind <= ckTTL; }
// The range tests here and in IsScaleChannelKind rely on the order of the ck constants; a kind
// inserted between the bounds would be accepted without notice.
bool IsTrendChannelKind(std::uint8_t kind) noexcept { return kind >= ckAI && kind <= ckDO; }
bool IsAnalogChannelKind(std::uint8_t kind) noexcept { return kind == ckAI || kind == ckAO || kind == ckTTL; }
int GetChannelKindGroup(std::uint8_t kind) noexcept {
    switch (kind) {
        case ckAI:
        case ckAO: return 1;
        case ckDI:
        case ckDO: return 2;
        case ckTTL: return 3;
        default: return 0;
    }
}

bool TRegDisplayPageChannelConfig::HasScale() const noexcept { return IsAnalogChannelKind(Channel.Kind); }

bool TRegDisplayPageChannelConfig::ScaleEquals(const TRegDisplayPageChannelConfig& o) const noexcept {
    // The kind of this slot picks the rule. Channel kinds compare limits and digit counts exactly,
    // without looking at the other slot's kind; for ckNone and ckCtl the scale is ignored and
    // equal kinds are enough.
    if (IsScaleChannelKind(Channel.Kind))
        return ScaleLow == o.ScaleLow && ScaleLowDigits == o.ScaleLowDigits && ScaleHigh == o.ScaleHigh &&
               ScaleHighDigits == o.ScaleHighDigits;
    if (Channel.Kind == ckNone || Channel.Kind == ckCtl) return Channel.Kind == o.Channel.Kind;
    return false;
}

// ---- Pages ----

void TRegDisplayPageConfig::SwapSlots(std::size_t a, std::size_t b) {
    // Equal positions return before the bounds check; otherwise at() throws for a position past
    // the slots, and nothing is swapped.
    if (a == b) return;
    std::swap(Channels.at(a), Channels.at(b));
}

bool TRegDisplayPageConfig::ChannelRefEquals(const TRegInfo& infoA, const TRegInfo& infoB,
                                             const TRegChannelRef& a, const TRegChannelRef& b) {
    if (a.Kind != b.Kind) return false;
    switch (a.Kind) {
        case ckNone: return true;
        case ckAI: {
            // Analog inputs match by what the two devices' tables say, not by position: index 2 on
            // one and 5 on the other are equal if Kind and Number agree. An index outside its
            // table matches nothing.
            if (a.Index >= infoA.AIChannels.size() || b.Index >= infoB.AIChannels.size()) return false;
            const auto& x = infoA.AIChannels[a.Index];
            const auto& y = infoB.AIChannels[b.Index];
            return x.Kind == y.Kind && x.Number == y.Number;
        }
        case ckAO:
            return a.Index == b.Index && a.Index < infoA.AOChannels.size() && b.Index < infoB.AOChannels.size() &&
                   infoA.AOChannels[a.Index].Kind == infoB.AOChannels[b.Index].Kind;
        case ckDI:
        case ckDO:
        case ckTTL:
        case ckCtl: return a.Index == b.Index;
        default: return false;
    }
}

std::size_t TRegDisplayPageConfig::LayoutSlotCount(const TRegInfo& info, std::uint32_t v) noexcept {
    // From 2.1.90 a 16-slot and a 20-slot layout exist side by side and LayoutOf(v, 0) would pick
    // the smaller, so the device decides.
    if (v >= RegVersion(2, 1, 90) && !IsFirmwareLine22(v))
        return info.TrendsPerPage == 16 || info.TrendsPerPage == 20 ? info.TrendsPerPage : 0;
    return LayoutOf(v, 0).Slots;
}

std::size_t TRegDisplayPageConfig::RecordSize(const TRegInfo& info, std::uint32_t v) noexcept {
    // Same split as in LayoutSlotCount. 204 bytes are 4 + 16 * 11 for header and slots plus 24 for
    // the label and tail; 20 slots make it 248.
    if (v >= RegVersion(2, 1, 90) && !IsFirmwareLine22(v)) {
        if (info.TrendsPerPage == 16) return 204;
        if (info.TrendsPerPage == 20) return 248;
        return 0;
    }
    return LayoutOf(v, 0).Size;
}

std::size_t TRegDisplayPageConfig::WriteRecord(std::uint32_t v, std::vector<std::uint8_t>& out) const {
    if (v > MaxVersion1x && v < RegVersion(2, 0, 0)) throw EMervaneUnsupportedNewVer(v, MaxVersion1x);
    if (v > MaxVersion2x && !IsFirmwareLine22(v)) throw EMervaneUnsupportedNewVer(v, MaxVersion2x);
    const std::size_t n = Channels.size();
    const bool byCount = v >= RegVersion(2, 1, 90) && !IsFirmwareLine22(v);
    // Returning 0 adds nothing to out, so a caller has to look at the result or at the length, as
    // WriteDisplayPageTable does.
    if (byCount && n != 8 && n != 12 && n != 16 && n != 20) return 0;
    const TLayoutInfo l = LayoutOf(v, n);
    std::vector<std::uint8_t> rec(l.Size, 0);
    std::uint8_t* r = rec.data();
    r[1] = Direction;
    std::size_t slotsAt = 4;
    switch (l.Layout) {
        case TPageLayout::A:
            r[0] = View;
            r[2] = Background;
            slotsAt = 3;
            break;
        case TPageLayout::B:
            r[0] = View;
            r[2] = Background;
            r[3] = static_cast<std::uint8_t>(ShownSM);
            r[4] = static_cast<std::uint8_t>(ShownCT);
            slotsAt = 5;
            break;
        case TPageLayout::C:
            r[0] = View;
            r[2] = Background;
            break;
        default:
            // From layout D on, two values share a byte and each keeps its low four bits: view 2
            // with trend mode 1 gives 0x12.
            r[0] = static_cast<std::uint8_t>((View & 0x0F) | TrendMode << 4);
            r[3] = static_cast<std::uint8_t>((ShownSM & 0x0F) | ShownCT << 4);
            // The split of this byte varies. With background 2 and 5 divisions, F and G write 2 +
            // 5 * 8 = 42, while H and E from 2.1.10 write 2 + 5 * 16 = 82. D and the earlier E
            // hold the background alone, so the divisions are not stored.
            if (l.Layout == TPageLayout::F || l.Layout == TPageLayout::G)
                r[2] = static_cast<std::uint8_t>((Background & 0x07) | Divisions << 3);
            else if (l.Layout == TPageLayout::H || (l.Layout == TPageLayout::E && v >= RegVersion(2, 1, 10)))
                r[2] = static_cast<std::uint8_t>((Background & 0x0F) | Divisions << 4);
            else
                r[2] = Background;
            break;
    }
    // The layout sets how many slots are written, not the page: missing ones go out empty and
    // surplus ones are dropped, so a page of 8 in a 6-slot layout loses its last two.
    for (std::size_t i = 0; i < l.Slots; ++i)
        WriteSlot(l.Layout, v, i < n ? &Channels[i] : nullptr, r + slotsAt + i * l.SlotSize);
    if (l.LabelAt >= 0) StringToFixedChars(Label, r + l.LabelAt, PageLabelChars);
    // Four bytes before the end, at 200 or 244, is past the label field in both layouts.
    if ((l.Layout == TPageLayout::F || l.Layout == TPageLayout::G) && v >= RegVersion(2, 1, 91)) r[l.Size - 4] = TapeScale;
    AppendBytes(out, r, l.Size);
    return l.Size;
}

// Versions and sizes that can't be read throw before any field changes. A bad kind code shows up
// later, in the slot loop, when the page is already partly overwritten.
void TRegDisplayPageConfig::ReadRecord(const TRegInfo& info, const std::uint8_t* r, std::size_t size) {
    std::uint32_t v = info.FirmwareVersion;
    if (v < RegVersion(1, 3, 0)) throw EMervaneUnsupportedOldVer(v);
    if (v > MaxVersion2x && !IsFirmwareLine22(v)) throw EMervaneUnsupportedNewVer(v, MaxVersion2x);
    // Later 1.x versions are read as 1.10.4, though WriteRecord refuses to write them. v is
    // changed before LayoutOf so that the later version tests agree with the layout.
    if (v > MaxVersion1x && v < RegVersion(2, 0, 0)) v = RegVersion(1, 10, 4);
    const bool line22 = IsFirmwareLine22(v);
    std::size_t slots = 0;
    // Record size and the device's trends per page must agree here, as the size picks between F
    // and G.
    if (v >= RegVersion(2, 1, 90) && !line22) {
        if (size == 204)
            Require(info.TrendsPerPage == 16, 9101);
        else if (size == 248)
            Require(info.TrendsPerPage == 20, 9133);
        else
            throw EMervaneInvalid(9155u);
        slots = size == 248 ? 20 : 16;
    }
    const TLayoutInfo l = LayoutOf(v, slots);
    // The size has to be checked before the first read of r. Where the test is >=, a longer record
    // is accepted and its extra bytes are ignored.
    switch (l.Layout) {
        case TPageLayout::A: Require(size >= 81, 8764); break;
        case TPageLayout::B: Require(size >= 83, 8818); break;
        case TPageLayout::C:
            if (v < RegVersion(1, 10, 4))
                Require(size == 92, 8871);
            else
                Require(size >= 92, 8924);
            break;
        case TPageLayout::D: Require(size >= 100, 8978); break;
        case TPageLayout::E: Require(size >= 164, v < RegVersion(2, 1, 10) ? 9006 : 9033); break;
        case TPageLayout::H: Require(size == 248, 9061); break;
        default: break;
    }
    Channels.resize(l.Slots);
    // Fields that some layouts lack get their defaults first, so reading into a used page keeps
    // nothing of the earlier record in them.
    TrendMode = 0;
    ShownSM = ShownCT = 0;
    Label.clear();
    Divisions = 5;
    TapeScale = 0;
    View = r[0];
    Direction = r[1];
    Background = r[2];
    std::size_t slotsAt = 4;
    switch (l.Layout) {
        case TPageLayout::A: slotsAt = 3; break;
        case TPageLayout::B:
            ShownSM = r[3];
            ShownCT = r[4];
            slotsAt = 5;
            break;
        case TPageLayout::C: break;
        default:
            View = r[0] & 0x0F;
            TrendMode = r[0] >> 4;
            ShownSM = r[3] & 0x0F;
            ShownCT = r[3] >> 4;
            if (l.Layout == TPageLayout::F || l.Layout == TPageLayout::G) {
                // Three bits of background and five of divisions: 42 splits into 2 and 5.
                Background = r[2] & 0x07;
                Divisions = r[2] >> 3;
                // Earlier versions keep the 0 set above; a stored value over 7 is cut to 7.
                if (v >= RegVersion(2, 1, 91)) TapeScale = std::min<std::uint8_t>(r[l.Size - 4], 7);
            } else if (l.Layout == TPageLayout::H || (l.Layout == TPageLayout::E && v >= RegVersion(2, 1, 10))) {
                Background = r[2] & 0x0F;
                Divisions = r[2] >> 4;
            }
            break;
    }
    if (l.LabelAt >= 0) FixedCharsToString(r + l.LabelAt, PageLabelChars, Label);

    const bool oldKinds = l.Layout == TPageLayout::A || l.Layout == TPageLayout::B || l.Layout == TPageLayout::C;
    const bool ttlAllowed = l.Layout == TPageLayout::C && v >= RegVersion(1, 10, 4);
    const bool hasWidth = !oldKinds || ttlAllowed;
    for (std::size_t i = 0; i < l.Slots; ++i) {
        const std::uint8_t* p = r + slotsAt + i * l.SlotSize;
        TRegDisplayPageChannelConfig& s = Channels[i];
        const std::uint8_t index = p[1];
        if (oldKinds) {
            // Layout C looks at the low nibble of the kind byte. A and B compare the whole byte,
            // so high bits make the code invalid there.
            const std::uint8_t code = l.Layout == TPageLayout::C ? (p[0] & 0x0F) : p[0];
            const bool bit3 = l.Layout == TPageLayout::C && (p[0] & 0x08) != 0;
            switch (l.Layout) {
                case TPageLayout::A:
                    // A totaliser code and an unknown code raise different numbers.
                    Require(code != oskTTL, 8795);
                    Require(code <= oskTTL, 8799);
                    break;
                case TPageLayout::B:
                    Require(code != oskTTL, 8849);
                    Require(code <= oskTTL, 8853);
                    break;
                default:
                    if (!ttlAllowed) {
                        Require(code <= oskTTL && !bit3, 8906);
                        Require(code != oskTTL, 8902);
                    } else {
                        Require(code <= oskTTL && !bit3, 8960);
                    }
                    break;
            }
            // Indexed by the stored code. The checks above keep it at or below oskTTL, the last
            // entry, so a new code needs an entry here too.
            static constexpr std::uint8_t kinds[] = {ckNone, ckAI, ckDI, ckDO, ckTTL};
            const std::uint8_t kind = kinds[code];
            if (kind == ckNone)
                s.Channel = {};
            else if (index < DeviceChannelCount(info, kind))
                s.Channel = {kind, index};
        } else {
            // The stored kind is already a ck value: D and E keep it in the low nibble, F, G and H
            // in the whole byte. The index is taken without comparing it to the device's channels.
            s.Channel = {static_cast<std::uint8_t>(l.SlotSize == 12 ? p[0] & 0x0F : p[0]), index};
        }
        switch (l.SlotSize) {
            case 13:
                s.Color = Limited(p[2], info.TrendColorCount);
                s.LineWidth = 0;
                s.ScaleLow = F32(p + 3);
                s.ScaleLowDigits = p[7];
                s.ScaleHigh = F32(p + 8);
                s.ScaleHighDigits = p[12];
                break;
            case 12: {
                const bool wholeColour = l.Layout == TPageLayout::C && v < RegVersion(1, 10, 4);
                // Splits what WriteSlot packed: 67 gives colour 3 and width 2, each then clamped
                // to the device's counts.
                s.Color = Limited(wholeColour ? p[2] : p[2] & 0x1F, info.TrendColorCount);
                s.LineWidth = hasWidth && !wholeColour ? Limited(p[2] >> 5, info.TrendNumberCount) : 0;
                s.ScaleLowDigits = p[3] & 0x0F;
                s.ScaleHighDigits = p[3] >> 4;
                s.ScaleLow = F32(p + 4);
                s.ScaleHigh = F32(p + 8);
                break;
            }
            default: {
                s.Color = Limited(p[2] & 0x1F, info.TrendColorCount);
                s.LineWidth = Limited(p[2] >> 5, info.TrendNumberCount);
                const std::uint32_t low = U32(p + 3), high = U32(p + 7);
                s.ScaleLow = static_cast<float>(pdec_to_float(low));
                // Three bits hold 0 to 7 decimals; bit 31 is masked off.
                s.ScaleLowDigits = (low >> 28) & 7;
                s.ScaleHigh = static_cast<float>(pdec_to_float(high));
                s.ScaleHighDigits = (high >> 28) & 7;
                break;
            }
        }
    }
}

// The page's ReadRecord doesn't call this, so its references stay as stored until a caller does;
// the tablo's ReadRecord does it itself.
void TRegDisplayPageConfig::RemapChannels(const TRegInfo& info) {
    for (auto& slot : Channels) slot.Channel = info.DecodeOperand(slot.Channel);
}

void WriteDisplayPageTable(std::vector<std::uint8_t>& buffer, std::uint8_t id,
                           const std::vector<TRegDisplayPageConfig>& pages, const TRegInfo& info,
                           std::uint32_t version) {
    if (pages.size() > MaxTableRecords) throw EMervaneInvalid(ErrTableTooManyRecords);
    // From 2.1.90 the expected size comes from the device, the written one from the page's slot
    // count. Three pages of 16 slots make 612 bytes; a device with 20 trends per page expects 744,
    // and the check below throws before buffer is touched.
    const std::size_t size = TRegDisplayPageConfig::RecordSize(info, version);
    std::vector<std::uint8_t> bytes;
    for (const auto& page : pages) page.WriteRecord(version, bytes);
    // A page whose slots fit no layout, or a device whose trends per page no
    // layout holds, would leave a table the reader refuses.
    if (size == 0 || bytes.size() != pages.size() * size) throw EMervaneInvalid(ErrPageTableInconsistent);
    WriteVectorBlock(buffer, id, pages.size(), bytes, size);
}

// ---- Tablo ----

bool TRegDisplayPageTabloConfig::IsUsed() const noexcept {
    // A tablo without cells counts as unused.
    return std::any_of(Cells.begin(), Cells.end(), [](const auto& c) { return c.Kind != ckNone; });
}

void TRegDisplayPageTabloConfig::SwapCells(std::size_t a, std::size_t b) {
    if (a == b) return;
    std::swap(Cells.at(a), Cells.at(b));
}

void TRegDisplayPageTabloConfig::SwapRows(std::size_t a, std::size_t b) {
    // Cells run row by row, four to a row: rows 1 and 3 exchange cells 4 to 7 with 12 to 15.
    for (std::size_t k = 0; k < 4; ++k) SwapCells(4 * a + k, 4 * b + k);
}

void TRegDisplayPageTabloConfig::SwapColumns(std::size_t a, std::size_t b) {
    // A column is every fourth cell over eight rows, so this needs the full 32 cells; with fewer,
    // at() can throw after the upper rows are already swapped.
    for (std::size_t k = 0; k < 8; ++k) SwapCells(a + 4 * k, b + 4 * k);
}

std::size_t TRegDisplayPageTabloConfig::RecordSize(std::uint32_t v) noexcept {
    if (v < RegVersion(2, 1, 0)) return 0;
    // The short record is 4 header bytes plus one byte for each of 32 cells. The long one has its
    // cells at 36 to 99, two bytes each, and WriteRecord leaves the rest zero.
    return v < RegVersion(2, 1, 117) || IsFirmwareLine22(v) ? 36 : 200;
}

void TRegDisplayPageTabloConfig::ReadRecord(const TRegInfo& info, const std::uint8_t* r, std::size_t size) {
    const std::uint32_t v = info.FirmwareVersion;
    if (v < RegVersion(2, 1, 0)) throw EMervaneUnsupportedOldVer(v);
    if (v > MaxVersion2x && !IsFirmwareLine22(v)) throw EMervaneUnsupportedNewVer(v, MaxVersion2x);
    Require(size == 36 || size == 200, 9976);
    // The size, not the version, picks the layout here, so either one is accepted for any version
    // that passed the checks.
    const bool shortLayout = size == 36;
    const std::uint8_t background = shortLayout ? r[0] & 3 : r[0];
    // Background codes above 1 fall back to 0 in both layouts.
    Background = background > 1 ? 0 : background;
    Label.clear();
    // The short record has no label field, so a tablo read from one ends up with an empty label.
    if (!shortLayout) FixedCharsToString(r + 4, TabloLabelChars, Label);
    Cells.resize(CellCount);
    for (std::size_t i = 0; i < CellCount; ++i) {
        if (shortLayout)
            Cells[i].UnpackByte(r[4 + i]);
        else
            Cells[i].UnpackWord(r + 36 + 2 * i);
    }
    // Has to follow the unpacking, which overwrites the cells with the references as stored.
    RemapChannels(info);
}

std::size_t TRegDisplayPageTabloConfig::WriteRecord(std::uint32_t v, std::vector<std::uint8_t>& out) const {
    const std::size_t size = RecordSize(v);
    if (size == 0) return 0;
    // Guards the fixed offsets below: a 33rd cell would land at r[36], past the end of the short
    // record.
    Require(Cells.size() <= CellCount, ErrTabloTooManyCells);
    std::vector<std::uint8_t> rec(size, 0);
    std::uint8_t* r = rec.data();
    // A tablo never read has no cells yet; the missing ones go out empty.
    if (size == 36) {
        r[0] = Background & 3;
        // Each byte has three bits of kind and five of index, so kind 2 with index 5 gives 2 + 40
        // = 42; the label is not stored.
        for (std::size_t i = 0; i < Cells.size(); ++i) r[4 + i] = Cells[i].PackByte();
    } else {
        r[0] = Background;
        StringToFixedChars(Label, r + 4, TabloLabelChars);
        for (std::size_t i = 0; i < Cells.size(); ++i) {
            const auto w = Cells[i].PackWord();
            r[36 + 2 * i] = w[0];
            r[37 + 2 * i] = w[1];
        }
    }
    AppendBytes(out, r, size);
    return size;
}

void TRegDisplayPageTabloConfig::RemapChannels(const TRegInfo& info) {
    for (auto& cell : Cells) {
        // The result is held as the base type, which does not assign to a cell, so the two fields
        // are copied one by one.
        const TRegChannelRef ref = info.DecodeOperand(cell);
        cell.Kind = ref.Kind;
        cell.Index = ref.Index;
    }
}
