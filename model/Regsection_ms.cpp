// Mnemonic schemes: pages with their packed pictures and widgets, carried
// as block 129, and the scheme palette.

#include <algorithm>
#include <cstring>

#include "base/Regexceptions.h"
#include "model/Regconfig.h"
#include "model/Regrecordbytes.h"
#include "platform/Exception.h"
#include "platform/Stream.h"

using namespace RegProgramsIO;

namespace {

// Takes writes and keeps only their length.
class TByteCounter final : public rtl::TStream {
public:
    std::int32_t Read(void*, std::int32_t) override { return 0; }
    // Reports every byte as written, so the pages' Save runs to its end just as on a real stream.
    std::int32_t Write(const void*, std::int32_t Count) override {
        if (Count <= 0) return 0;
        FCount += Count;
        return Count;
    }
    std::int64_t Seek(std::int64_t Offset, rtl::TSeekOrigin Origin) override {
        // Nothing is kept, so the only position that exists is the end. Seeks that resolve to it,
        // such as asking for the current position with offset 0, return the count; others return
        // -1.
        const bool atEnd = Origin == rtl::soBeginning ? Offset == FCount : Offset == 0;
        return atEnd ? FCount : -1;
    }
    std::int64_t Count() const noexcept { return FCount; }

private:
    std::int64_t FCount = 0;
};

// The block exists from this version on. The two versions below only choose the element limit that
// Save puts into the head.
constexpr std::uint32_t V2_1_91 = RegVersion(2, 1, 91, 0);
constexpr std::uint32_t V2_1_126 = RegVersion(2, 1, 126, 0);
constexpr std::uint32_t V2_1_128 = RegVersion(2, 1, 128, 0);
constexpr unsigned OptionSchemes = 14;  // 113.6

constexpr std::uint32_t WidgetTypeUnknownOnRead = 13730;
constexpr std::uint32_t WidgetLengthMismatch = 13733;
constexpr std::uint32_t WidgetTypeUnknownOnWrite = 13769;
constexpr std::uint32_t PictureWithoutFormat = 14008;
constexpr std::uint32_t PictureTooLarge = 14014;
constexpr std::uint32_t BlockHeaderSize = 14134;
constexpr std::uint32_t BlockFormat = 14137;
constexpr std::uint32_t BlockDataSize = 14142;
constexpr std::uint32_t SaveHeaderSize = 14180;
constexpr std::uint32_t SaveFormat = 14183;
constexpr std::uint32_t TooManyWidgets = 14189;
constexpr std::uint32_t CopyWidgetType = 14269;
constexpr std::uint32_t SwapWidgetType = 14302;

constexpr std::uint8_t White = 135, Blue = 220, Yellow = 35, Red = 5, Purple = 151, Black = 120;

void StoreFloat(std::uint8_t* p, float f) noexcept { std::memcpy(p, &f, sizeof f); }

bool HasSchemes(const TRegInfo& info) noexcept { return (info.Options >> OptionSchemes) & 1u; }

// Without the option there are no scheme pages, however many display pages the device has.
std::size_t SchemePageCount(const TRegInfo& info) noexcept { return HasSchemes(info) ? info.DisplayPageCount : 0; }

// The 2.2 line is tested on its own because its numbers lie above 2.1.91 and would otherwise pass
// as having the block.
bool HasNoBlock(std::uint32_t version) noexcept { return IsFirmwareLine22(version) || version < V2_1_91; }

// Bytes left in a stream, so a size word read from it is checked before
// anything is allocated for it.
std::int64_t Remaining(rtl::TStream& stream) { return stream.Size() - stream.Position(); }

void RequireBytes(rtl::TStream& stream, std::uint64_t count) {
    // A position behind the end gives a negative remainder; it is raised to 0 because the unsigned
    // cast would turn it into a huge number and let the request through.
    if (static_cast<std::uint64_t>(std::max<std::int64_t>(Remaining(stream), 0)) < count)
        throw rtl::EReadError("Stream read error");
}

}  // namespace

// ---- Widgets ----

unsigned MSWidgetPayloadSize(std::int32_t type) noexcept {
    // Indexed by widget type, and part of the stored format, since ReadLink demands these lengths
    // exactly. Unknown types give 0, which operator== uses as its test for them. Payload must have
    // room for the largest, 102.
    static constexpr unsigned sizes[6] = {17, 24, 17, 17, 22, 102};
    return type >= 0 && type < 6 ? sizes[type] : 0;
}

std::string MSWidgetCaption(std::int32_t type) {
    static const char* const captions[6] = {"Значение", "Шкала", "Тренд", "Уставка", "Циферблат", "Кнопка"};
    return type >= 0 && type < 6 ? captions[type] : std::string();
}

// Compares only the bytes the type uses, so leftovers behind them do not matter. A widget of
// unknown type equals nothing, not even itself.
bool TRegMSWidgetItem::operator==(const TRegMSWidgetItem& o) const {
    const unsigned size = MSWidgetPayloadSize(Type);
    if (Type != o.Type || size == 0) return false;
    return std::memcmp(Payload.data(), o.Payload.data(), size) == 0;
}

// Zeroes the payload, sets the defaults of the type and then the two words common to all types.
// The type is not checked here; an unknown one is refused later by WriteLink.
void TRegMSWidgetItem::Init(std::int32_t type) {
    Type = type;
    Payload = {};
    std::uint8_t* p = Payload.data();
    switch (type) {
        case mswValue:
            // These bytes are palette indexes, not colours: PaletteColor turns 135 into 0xFFFFFF
            // and 220 into 0xFF0000, with blue in the high byte.
            p[10] = White;
            p[11] = Blue;
            p[12] = Yellow;
            p[13] = Red;
            p[14] = Purple;
            break;
        case mswBar:
            p[19] = Blue;
            p[20] = Yellow;
            p[21] = Red;
            p[22] = White;
            p[23] = Black;
            break;
        case mswSetpoint:
            p[11] = White;
            p[12] = Blue;
            p[13] = White;
            p[14] = Red;
            break;
        case mswDial:
            StoreFloat(p + 14, 100.0f);
            p[19] = 5;
            p[20] = Black;
            p[21] = 1;
            break;
        case mswPushButton:
            p[8] = 14;
            // Unlike the index bytes of the other types, these two fields are 32-bit values.
            StoreU32(p + 18, 0xC0C0C0);
            StoreU32(p + 22, 0xC0C0C0);
            break;
        default: break;
    }
    // Applies to each type, including the trend, which has no defaults of its own above.
    StoreU16(p + 4, 100);
    StoreU16(p + 6, 100);
}

// Unlike Init, leaves the payload all zero, without default colours or the two words of 100.
void TRegMSWidgetItem::InitLink() {
    Type = mswValue;
    Payload = {};
}

void TRegMSWidgetItem::CopyLink(const TRegMSWidgetItem& other) {
    Type = other.Type;
    // An unknown type gives a size of 0, so only the type is taken over. Bytes behind the copied
    // size keep their old content, which neither operator== nor WriteLink looks at.
    const unsigned size = MSWidgetPayloadSize(other.Type);
    std::memcpy(Payload.data(), other.Payload.data(), size);
}

void TRegMSWidgetItem::ReadLink(rtl::TStream& stream) {
    Type = mswValue;
    Payload = {};
    const std::uint8_t type = ReadU8(stream);
    if (type > mswPushButton) throw EMervaneInvalid(WidgetTypeUnknownOnRead);
    const unsigned size = MSWidgetPayloadSize(type);
    // The length byte is redundant with the type, so a mismatch shows that the stream is not
    // aligned on a widget, and reading on would misplace all that follow.
    if (ReadU8(stream) != size) throw EMervaneInvalid(WidgetLengthMismatch);
    stream.ReadBuffer(Payload.data(), size);
    // Set last, so a widget whose read failed remains an mswValue and never claims a type whose
    // payload did not arrive.
    Type = type;
}

// Writes type, length and payload: 19 bytes for a value widget, 104 for a push button.
void TRegMSWidgetItem::WriteLink(rtl::TStream& stream) const {
    if (Type < 0 || Type > mswPushButton) throw EMervaneInvalid(WidgetTypeUnknownOnWrite);
    const unsigned size = MSWidgetPayloadSize(Type);
    const std::uint8_t head[2] = {static_cast<std::uint8_t>(Type), static_cast<std::uint8_t>(size)};
    stream.WriteBuffer(head, 2);
    stream.WriteBuffer(Payload.data(), size);
}

// Tells whether what the widget points to exists in this configuration. The meaning of the bytes
// from offset 8 depends on the type: a channel, a display page with a slot mask, or a channel with
// an event number. A push button is accepted without looking at its payload.
bool TRegMSWidgetItem::IsLinkValid(const TRegConfig& config) const {
    const TRegInfo& info = config.Info;
    const std::uint8_t* p = Payload.data();
    switch (Type) {
        case mswValue:
        case mswBar:
        case mswDial: return IsChannelRefInDevice(info, p[8], p[9]);
        case mswPushButton: return true;
        case mswTrend: {
            const unsigned page = p[8];
            if (page >= info.DisplayPageCount) return false;
            const std::uint32_t mask = LoadU32(p + 9);
            // Capped at the width of the mask, since shifting a 32-bit value by 32 or more is
            // undefined. With 6 trends per page, mask bits 6 and up are ignored.
            const unsigned slots = std::min<unsigned>(info.TrendsPerPage, 32);
            for (unsigned i = 0; i < slots; ++i) {
                // Only selected slots must hold a channel: mask 5 tests slots 0 and 2. An empty
                // mask selects nothing and is valid.
                if (!((mask >> i) & 1u)) continue;
                // Slots the configuration does not hold yet count as empty.
                if (page >= config.DisplayPages.size() || i >= config.DisplayPages[page].Channels.size())
                    return false;
                const std::uint8_t kind = config.DisplayPages[page].Channels[i].Channel.Kind;
                if (kind < ckAI || kind > ckDO) return false;
            }
            return true;
        }
        case mswSetpoint: {
            const std::uint8_t kind = p[8];
            if (!IsKVD2ChannelInDevice(info, kind, p[9])) return false;
            // The number of events the channel offers, with 1 for kinds not listed. The number in
            // p[10] counts from 0, so an okAI channel accepts 0 to 3.
            unsigned events = 1;
            switch (kind) {
                case okAI: events = 4; break;
                case okSM: events = info.TotaliserCount ? info.GetTTLCounterCount() : 2; break;
                case okDI:
                case okCT: events = 2; break;
                default: break;
            }
            return p[10] < events;
        }
        default: return false;
    }
}

// ---- Pages ----

unsigned TRegMSConfigPageItem::Load(rtl::TStream& stream) {
    // Everything is read into a separate page, so this one stays unchanged if the stream turns out
    // to be bad. The result is the number of widgets read.
    TRegMSConfigPageItem page;
    stream.ReadBuffer(page.Header.data(), 12);
    const std::uint8_t format = page.Header[3];
    const std::uint32_t pictureSize = LoadU32(page.Header.data() + 8);
    if (format == 0) {
        // A picture length with no format is contradictory, and its bytes would be read as
        // widgets.
        if (pictureSize != 0) throw EMervaneInvalid(PictureWithoutFormat);
    } else if (format == 1 || format == 2) {
        if (pictureSize > MaxPicture) throw EMervaneInvalid(PictureTooLarge);
        RequireBytes(stream, pictureSize);
        rtl::ReadBytesInto(stream, page.Picture, pictureSize);
    } else {
        RequireBytes(stream, pictureSize);
        // A picture of another format is skipped rather than refused, so the widgets behind it can
        // still be read. The header is then set to no picture, which keeps it in step with the
        // empty Picture.
        stream.Seek(pictureSize, rtl::soCurrent);
        page.Header[3] = 0;
        StoreU32(page.Header.data() + 8, 0);
    }
    const unsigned count = page.Header[0];
    page.Widgets.resize(count);
    for (auto& widget : page.Widgets) widget.ReadLink(stream);
    *this = std::move(page);
    return count;
}

void TRegMSConfigPageItem::Save(rtl::TStream& stream) const {
    const std::uint8_t format = Header[3];
    // All checks, widget types included, come before the first write, so a refused page adds
    // nothing to the stream.
    if (Picture.size() > MaxPicture) throw EMervaneInvalid(PictureTooLarge);
    // Picture bytes under any other format would be read back as widgets.
    if (!Picture.empty() && format != 1 && format != 2) throw EMervaneInvalid(PictureWithoutFormat);
    if (Widgets.size() > MaxWidgets) throw EMervaneInvalid(TooManyWidgets);
    for (const auto& w : Widgets)
        if (w.Type < 0 || w.Type > mswPushButton) throw EMervaneInvalid(WidgetTypeUnknownOnWrite);
    std::array<std::uint8_t, 12> head = Header;
    // Widget count and picture length come from the actual contents, not from the stored header,
    // which may be out of date after editing.
    head[0] = static_cast<std::uint8_t>(Widgets.size());
    StoreU32(head.data() + 8, static_cast<std::uint32_t>(Picture.size()));
    stream.WriteBuffer(head.data(), 12);
    if (!Picture.empty()) stream.WriteBuffer(Picture.data(), static_cast<std::int64_t>(Picture.size()));
    for (const auto& w : Widgets) w.WriteLink(stream);
}

// ---- The set ----

void TRegMSConfig::ResetToDevice() {
    if (!Info) throw EMervaneInvalid(14103u);
    // Pages that remain keep their content; surplus ones are dropped and new ones are added. A
    // device without schemes ends with no pages.
    Pages.resize(SchemePageCount(*Info));
}

// Empties the pages but keeps their number, which Load relies on, so ResetToDevice has to come
// before it.
void TRegMSConfig::Clear() {
    if (!Info) throw EMervaneInvalid(14232u);
    Header = {};
    Header[0] = 1;
    Header[1] = 12;
    for (auto& page : Pages) page.Clear();
}

bool TRegMSConfig::IsEmpty() const noexcept {
    // A zero format byte marks a set without data whatever the pages hold. A set with no pages is
    // empty as well.
    if (Header[0] == 0) return true;
    return std::all_of(Pages.begin(), Pages.end(), [](const TRegMSConfigPageItem& p) { return p.IsEmpty(); });
}

void TRegMSConfig::CopyPage(std::size_t target, std::size_t source) {
    if (target >= Pages.size() || source >= Pages.size()) return;
    // Works on a copy that is stored only at the end, so a bad widget leaves the target page as it
    // was.
    TRegMSConfigPageItem page = Pages[source];
    for (auto& w : page.Widgets) {
        if (w.Type < 0 || w.Type > mswPushButton) throw EMervaneInvalid(CopyWidgetType);
        // A trend that shows its own page should follow the copy. Copying page 2 to page 5 turns a
        // reference to 2 into 5, while a reference to 3 stays.
        if (w.Type == mswTrend && w.Payload[8] == source) w.Payload[8] = static_cast<std::uint8_t>(target);
    }
    Pages[target] = std::move(page);
}

void TRegMSConfig::SwapPages(std::size_t a, std::size_t b) {
    if (a >= Pages.size() || b >= Pages.size() || a == b) return;
    // Checked first, so a refused swap changes nothing.
    for (const auto& page : Pages)
        for (const auto& w : page.Widgets)
            if (w.Type < 0 || w.Type > mswPushButton) throw EMervaneInvalid(SwapWidgetType);
    std::swap(Pages[a], Pages[b]);
    // Runs over all pages, because a trend anywhere may name one of the two. After swapping 1 and
    // 4, a reference to 1 becomes 4; the else keeps it from being turned back at once.
    for (auto& page : Pages)
        for (auto& w : page.Widgets) {
            if (w.Type != mswTrend) continue;
            if (w.Payload[8] == a)
                w.Payload[8] = static_cast<std::uint8_t>(b);
            else if (w.Payload[8] == b)
                w.Payload[8] = static_cast<std::uint8_t>(a);
        }
}

void TRegMSConfig::Load(std::uint32_t version, rtl::TStream& stream) {
    Clear();
    if (HasNoBlock(version)) return;
    if (version > MaxVersion2x) throw EMervaneUnsupportedNewVer(version, MaxVersion2x);
    std::array<std::uint8_t, 12> head;
    stream.ReadBuffer(head.data(), 12);
    // A zero format byte means no schemes; the cleared set stays.
    if (head[0] == 0) return;
    if (head[0] != 1) throw EMervaneInvalid(BlockFormat);
    if (head[1] != 12) throw EMervaneInvalid(BlockHeaderSize);
    Header = head;
    // The stream must hold this block alone. The sum is made in 64 bits so that a large size word
    // cannot wrap.
    if (static_cast<std::uint64_t>(stream.Size()) != static_cast<std::uint64_t>(LoadU32(head.data() + 8)) + 12)
        throw EMervaneInvalid(BlockDataSize);
    // The smaller count wins. With 8 stored pages and 4 in the device, the last 4 are not read;
    // with fewer stored pages, the rest stay cleared.
    const std::size_t count = std::min<std::size_t>(head[4], Pages.size());
    for (std::size_t i = 0; i < count; ++i) Pages[i].Load(stream);
}

void TRegMSConfig::Save(std::uint32_t version, rtl::TStream& stream) const {
    if (HasNoBlock(version)) throw EMervaneUnsupportedOldVer(version);
    if (version > MaxVersion2x) throw EMervaneUnsupportedNewVer(version, MaxVersion2x);
    if (!Info) throw EMervaneInvalid(14232u);
    if (Header[0] == 0) {
        // A set without data is written as a valid block of empty pages. Clear sets the format
        // byte to 1, so the nested call does not come back to this branch.
        TRegMSConfig empty(Info);
        empty.ResetToDevice();
        empty.Clear();
        empty.Save(version, stream);
        return;
    }
    if (Header[0] == 1 && Header[1] != 12) throw EMervaneInvalid(SaveHeaderSize);
    if (Header[0] != 1) throw EMervaneInvalid(SaveFormat);
    // A first pass only counts the pages' bytes, so the pictures go to the
    // stream once, behind a head that already holds their length; a page
    // that cannot be saved fails before anything is written.
    TByteCounter counter;
    for (const auto& page : Pages) page.Save(counter);
    std::array<std::uint8_t, 12> head = Header;
    // The page count comes from the device while the bytes come from Pages, so ResetToDevice must
    // have brought the two into line before saving.
    head[4] = static_cast<std::uint8_t>(SchemePageCount(*Info));
    // Older firmware gets a fixed limit: 2.1.120 gets 64 and 2.1.127 gets 128, and from 2.1.128 on
    // the device's own value is used.
    head[5] = version < V2_1_126   ? 64
              : version < V2_1_128 ? 128
                                   : static_cast<std::uint8_t>(Info->MaxSchemeElements);
    StoreU32(head.data() + 8, static_cast<std::uint32_t>(counter.Count()));
    stream.WriteBuffer(head.data(), 12);
    for (const auto& page : Pages) page.Save(stream);
}

// ---- Palette ----

std::uint8_t PaletteIndexOfRGB(std::uint32_t rgb) noexcept {
    const unsigned r = rgb & 0xFF;
    const unsigned g = (rgb >> 8) & 0xFF;
    const unsigned b = (rgb >> 16) & 0xFF;
    // Exact greys have 16 steps of 17 at indexes 120 to 135: 0 gives 120, 192 gives 131 and 255
    // gives 135. A near grey such as 10, 10, 11 goes through the colour cube instead.
    if (r == g && g == b) return static_cast<std::uint8_t>(120 + (r + 8) / 17);
    // Rounds a component to one of six levels, 0 to 5: 127 gives 2 and 128 gives 3.
    const auto q = [](unsigned x) { return (5 * x + 127) / 255; };
    unsigned index = q(r) + 6 * q(g) + 36 * q(b);
    // The cube's 216 colours are split around the block 108 to 147 that holds the greys. Pure blue
    // is 36 * 5 = 180 and becomes 220; the highest, 215, becomes 255.
    if (index > 107) index += 40;
    return static_cast<std::uint8_t>(index);
}

std::uint32_t PaletteColor(unsigned index) noexcept {
    // Out of range gives 255, which is full red here because red is the low byte.
    if (index >= 256) return 255;
    // Closes the gap that PaletteIndexOfRGB opened, so 148 is cube entry 108 again. The unused
    // indexes on both sides of the greys give black.
    if (index >= 148) index -= 40;
    else if (index >= 136 || (index >= 108 && index < 120)) return 0;
    else if (index >= 120) return (index - 120) * 0x111111u;
    // Takes the three base-6 digits apart, each step being 0x33. Index 151 becomes 111, with
    // digits 3, 0 and 3, which gives 0x990099.
    const std::uint32_t r = index % 6 * 0x33, g = index / 6 % 6 * 0x33, b = index / 36 * 0x33;
    return r | g << 8 | b << 16;
}

std::uint8_t PaletteIndex(std::uint32_t colour) noexcept { return PaletteIndexOfRGB(colour); }

// Gives the colour the palette will really show: 0xC0C0C0 has index 131 and comes back as
// 0xBBBBBB.
std::uint32_t PaletteSnapColor(std::uint32_t colour) noexcept { return PaletteColor(PaletteIndex(colour)); }
