// First-generation remote indicators: display elements, displays and the
// 250-byte record of table 80.

#include <cstring>

#include "base/Regexceptions.h"
#include "base/Registratorutils.h"
#include "base/Vystream.h"
#include "base/cp1251.h"
#include "model/Regconfig.h"
#include "platform/Format.h"
#include "platform/Stream.h"
#include "platform/Text.h"

using namespace RegProgramsIO;
using TKVD2 = TRegKVD2v1Config;

namespace {

constexpr std::uint32_t V1_5 = RegVersion(1, 5, 0, 0);
// The record exists from here on. Export throws below V1_5, but from V1_5 up to this version it
// returns 0 and appends nothing.
constexpr std::uint32_t V1_6 = RegVersion(1, 6, 0, 0);
constexpr std::uint32_t TextTooLong = 12519;
constexpr std::uint32_t BadElementType = 12516;
constexpr std::uint32_t ElementTypeWithoutClass = 12872;
constexpr std::uint32_t RecordTooShort = 12970;

// Element texts stay in cp1251 in memory and in the record, and are converted only when handed
// out. Stored lengths therefore count cp1251 bytes, one for each character.
std::string Utf8(const std::string& cp1251) { return cp1251_full_to_utf8(cp1251); }

// Two bytes, kind and then index, which the BodySize methods count as 2. The order must match
// WriteChannel.
void ReadChannel(rtl::TStream& stream, TRegChannelRef& channel) {
    channel.Kind = ReadU8(stream);
    channel.Index = ReadU8(stream);
}

void WriteChannel(rtl::TStream& stream, const TRegChannelRef& channel) {
    WriteKVD2Byte(stream, channel.Kind);
    WriteKVD2Byte(stream, static_cast<std::uint8_t>(channel.Index));
}

// Versions of the 2.2 firmware line are accepted although they may lie above MaxVersion2x.
bool IsNewerThanAccepted(std::uint32_t version) noexcept {
    return version > MaxVersion2x && !IsFirmwareLine22(version);
}

}  // namespace

// ---- Texts ----

void WriteKVD2Text(rtl::TStream& stream, const std::string& text) {
    // Checked before the length byte goes out: a length of 256 would be cut to 0 and the text
    // bytes would then be read as the next field.
    if (text.size() > 255) throw EMervaneInvalid(TextTooLong);
    WriteKVD2Byte(stream, static_cast<std::uint8_t>(text.size()));
    if (!text.empty()) stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}

// Reads into a local string first, so a read that fails leaves the caller's text as it was. A
// length of 0 gives an empty text.
void ReadKVD2Text(rtl::TStream& stream, std::string& text) {
    const std::uint8_t length = ReadU8(stream);
    std::string bytes(length, '\0');
    if (length) stream.ReadBuffer(bytes.data(), length);
    text = std::move(bytes);
}

// Must agree with WriteKVD2Text: the text plus its length byte, so "AB" takes 3 and an empty text
// 1.
std::size_t KVD2TextSize(const std::string& text) noexcept { return text.size() + 1; }

void WriteKVD2Byte(rtl::TStream& stream, std::uint8_t value) { WriteU8(stream, value); }

int ReadKVD2ElementType(rtl::TStream& stream) {
    const std::uint8_t type = ReadU8(stream);
    // Type 4 passes here although no element class exists for it; the display's Load then refuses
    // it with its own code.
    if (type < 1 || type > 4) throw EMervaneInvalid(BadElementType);
    return type;
}

// An empty text counts as printable. The cast matters where char is signed: a Cyrillic letter such
// as 0xC0 would otherwise be -64 and be taken for a control character.
bool IsPrintableAnsi(const std::string& text) noexcept {
    for (const char c : text)
        if (static_cast<std::uint8_t>(c) < 32) return false;
    return true;
}

bool IsPrintableText(const std::string& text) {
    // The general converter turns control characters into '?', which would
    // hide exactly what this check looks for; every other character either
    // has a byte of 32 or above or becomes '?'.
    for (const char16_t ch : rtl::Utf8ToUtf16(text))
        if (ch < 32) return false;
    return true;
}

// ---- Elements ----

void TKVD2::TRegKVD2ConfigElementBase::Write(rtl::TStream& stream) const {
    // The type byte belongs to the common part, so WriteBody and BodySize leave it out and the
    // display's StoredSize adds 1 for it. On reading, the display takes this byte to choose the
    // class before it calls ReadBody.
    WriteKVD2Byte(stream, static_cast<std::uint8_t>(Type));
    WriteBody(stream);
}

// Types without a class of their own give an empty name.
std::string TKVD2::TRegKVD2ConfigElementBase::GetTypeName() const {
    switch (Type) {
        case 1: return "текст";
        case 2: return "значение АВ/АЕ/СМ";
        case 3: return "значение ДВ/Р";
        default: return std::string();
    }
}

void TKVD2::TRegKVD2ConfigElementText::WriteBody(rtl::TStream& stream) const { WriteKVD2Text(stream, Text); }

std::size_t TKVD2::TRegKVD2ConfigElementText::BodySize() const { return KVD2TextSize(Text); }

// Gives the caller a separate object of the same class; copying a display depends on it, because
// its elements are held by unique_ptr.
std::unique_ptr<TKVD2::TRegKVD2ConfigElementBase> TKVD2::TRegKVD2ConfigElementText::Clone() const {
    return std::make_unique<TRegKVD2ConfigElementText>(*this);
}

void TKVD2::TRegKVD2ConfigElementText::ReadBody(rtl::TStream& stream) { ReadKVD2Text(stream, Text); }

// The type is compared first and the cast then confirms the class, so an object whose Type does
// not match its class compares unequal instead of being read wrongly.
bool TKVD2::TRegKVD2ConfigElementText::IsEqual(const TRegKVD2ConfigElementBase& other) const {
    if (other.Type != Type) return false;
    const auto* o = dynamic_cast<const TRegKVD2ConfigElementText*>(&other);
    return o && Text == o->Text;
}

// A fixed text shows as itself, while the elements bound to a channel give the operand name in
// braces as a placeholder. GetText of the display joins these pieces.
std::string TKVD2::TRegKVD2ConfigElementText::ValueText(const TRegInfo&) const { return Utf8(Text); }

std::string TKVD2::TRegKVD2ConfigElementText::Describe(const TRegInfo&) const {
    return "\"" + Utf8(Text) + "\"";
}

void TKVD2::TRegKVD2ConfigElementAnalog::WriteBody(rtl::TStream& stream) const {
    // Both texts are checked first, so a refused element leaves no bytes.
    if (OverloadText.size() > 255 || BreakText.size() > 255) throw EMervaneInvalid(TextTooLong);
    // The order of fields from here is the stored format, and ReadBody takes them in the same
    // order with no tags between them.
    WriteChannel(stream, Channel);
    WriteKVD2Byte(stream, static_cast<std::uint8_t>(Digits));
    WriteKVD2Byte(stream, static_cast<std::uint8_t>(Decimals));
    WriteKVD2Text(stream, OverloadText);
    WriteKVD2Text(stream, BreakText);
}

std::size_t TKVD2::TRegKVD2ConfigElementAnalog::BodySize() const {
    // The 4 is two channel bytes plus Digits and Decimals. With "OL" and "--" as texts the body is
    // 4 + 3 + 3 = 10 bytes, or 11 with the type byte.
    return 4 + KVD2TextSize(OverloadText) + KVD2TextSize(BreakText);
}

std::unique_ptr<TKVD2::TRegKVD2ConfigElementBase> TKVD2::TRegKVD2ConfigElementAnalog::Clone() const {
    return std::make_unique<TRegKVD2ConfigElementAnalog>(*this);
}

// Digits and Decimals are taken as stored, without a range check here.
void TKVD2::TRegKVD2ConfigElementAnalog::ReadBody(rtl::TStream& stream) {
    ReadChannel(stream, Channel);
    Digits = ReadU8(stream);
    Decimals = ReadU8(stream);
    ReadKVD2Text(stream, OverloadText);
    ReadKVD2Text(stream, BreakText);
}

bool TKVD2::TRegKVD2ConfigElementAnalog::IsEqual(const TRegKVD2ConfigElementBase& other) const {
    if (other.Type != Type) return false;
    const auto* o = dynamic_cast<const TRegKVD2ConfigElementAnalog*>(&other);
    // Texts are compared as raw cp1251 bytes, so a difference in letter case makes the elements
    // differ.
    return o && Channel.Kind == o->Channel.Kind && Channel.Index == o->Channel.Index &&
           Digits == o->Digits && Decimals == o->Decimals && OverloadText == o->OverloadText &&
           BreakText == o->BreakText;
}

std::string TKVD2::TRegKVD2ConfigElementAnalog::ValueText(const TRegInfo& info) const {
    return "{" + info.GetOperandName(Channel) + "}";
}

std::string TKVD2::TRegKVD2ConfigElementAnalog::Describe(const TRegInfo& info) const {
    return rtl::Format("канал: %s; формат: %u.%u; перегруз: \"%s\"; обрыв: \"%s\"",
                       info.GetOperandName(Channel), Digits, Decimals, Utf8(OverloadText), Utf8(BreakText));
}

std::string TKVD2::TRegKVD2ConfigElementAnalog::GetOverloadText() const { return Utf8(OverloadText); }
std::string TKVD2::TRegKVD2ConfigElementAnalog::GetBreakText() const { return Utf8(BreakText); }

void TKVD2::TRegKVD2ConfigElementDiscrete::WriteBody(rtl::TStream& stream) const {
    // All four lengths are checked before the channel is written, so a refused element leaves no
    // bytes in the stream.
    for (const std::string* t : {&OpenText, &ClosedText, &BreakText, &ShortText})
        if (t->size() > 255) throw EMervaneInvalid(TextTooLong);
    WriteChannel(stream, Channel);
    WriteKVD2Text(stream, OpenText);
    WriteKVD2Text(stream, ClosedText);
    WriteKVD2Text(stream, BreakText);
    WriteKVD2Text(stream, ShortText);
}

std::size_t TKVD2::TRegKVD2ConfigElementDiscrete::BodySize() const {
    // The 2 is the channel. Four empty texts still take their length bytes, so the smallest body
    // is 6 bytes.
    return 2 + KVD2TextSize(OpenText) + KVD2TextSize(ClosedText) + KVD2TextSize(BreakText) +
           KVD2TextSize(ShortText);
}

std::unique_ptr<TKVD2::TRegKVD2ConfigElementBase> TKVD2::TRegKVD2ConfigElementDiscrete::Clone() const {
    return std::make_unique<TRegKVD2ConfigElementDiscrete>(*this);
}

// The four texts carry no marks of their own; only their order tells open, closed, break and short
// apart.
void TKVD2::TRegKVD2ConfigElementDiscrete::ReadBody(rtl::TStream& stream) {
    ReadChannel(stream, Channel);
    ReadKVD2Text(stream, OpenText);
    ReadKVD2Text(stream, ClosedText);
    ReadKVD2Text(stream, BreakText);
    ReadKVD2Text(stream, ShortText);
}

bool TKVD2::TRegKVD2ConfigElementDiscrete::IsEqual(const TRegKVD2ConfigElementBase& other) const {
    if (other.Type != Type) return false;
    const auto* o = dynamic_cast<const TRegKVD2ConfigElementDiscrete*>(&other);
    return o && Channel.Kind == o->Channel.Kind && Channel.Index == o->Channel.Index &&
           OpenText == o->OpenText && ClosedText == o->ClosedText && BreakText == o->BreakText &&
           ShortText == o->ShortText;
}

std::string TKVD2::TRegKVD2ConfigElementDiscrete::ValueText(const TRegInfo& info) const {
    return "{" + info.GetOperandName(Channel) + "}";
}

std::string TKVD2::TRegKVD2ConfigElementDiscrete::Describe(const TRegInfo& info) const {
    return rtl::Format("канал: %s; разомкнуто: \"%s\"; замкнуто: \"%s\"; обрыв: \"%s\"; замыкание: \"%s\"",
                       info.GetOperandName(Channel), Utf8(OpenText), Utf8(ClosedText), Utf8(BreakText),
                       Utf8(ShortText));
}

std::string TKVD2::TRegKVD2ConfigElementDiscrete::GetOpenText() const { return Utf8(OpenText); }
std::string TKVD2::TRegKVD2ConfigElementDiscrete::GetClosedText() const { return Utf8(ClosedText); }
std::string TKVD2::TRegKVD2ConfigElementDiscrete::GetBreakText() const { return Utf8(BreakText); }
std::string TKVD2::TRegKVD2ConfigElementDiscrete::GetShortText() const { return Utf8(ShortText); }

// ---- Displays ----

TKVD2::TRegKVD2v1DisplayItem::TRegKVD2v1DisplayItem(const TRegKVD2v1DisplayItem& other)
    : DisplayTime(other.DisplayTime) {
    // Each element is cloned, so the copy owns its own objects and later edits to one display do
    // not show in the other.
    Elements.reserve(other.Elements.size());
    for (const auto& e : other.Elements) Elements.push_back(e->Clone());
}

TKVD2::TRegKVD2v1DisplayItem& TKVD2::TRegKVD2v1DisplayItem::operator=(const TRegKVD2v1DisplayItem& other) {
    if (this != &other) {
        // The copy is finished before this display is touched, so an exception while cloning
        // leaves it unchanged. The last step must pick the move assignment; if it came back to
        // this operator, it would recurse without end.
        TRegKVD2v1DisplayItem copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// Order counts: the same elements in another sequence make a different display. The sizes are
// compared first, which keeps the index valid for both lists.
bool TKVD2::TRegKVD2v1DisplayItem::operator==(const TRegKVD2v1DisplayItem& o) const {
    if (DisplayTime != o.DisplayTime || Elements.size() != o.Elements.size()) return false;
    for (std::size_t i = 0; i < Elements.size(); ++i)
        if (!Elements[i]->IsEqual(*o.Elements[i])) return false;
    return true;
}

// The layout is display time, element count, then type and body of each element. The bytes 05 01
// 01 02 41 42 give time 5 and one text element "AB". Old elements go first, so loading twice does
// not append.
void TKVD2::TRegKVD2v1DisplayItem::Load(rtl::TStream& stream, std::uint32_t) {
    Elements.clear();
    DisplayTime = ReadU8(stream);
    const unsigned count = ReadU8(stream);
    for (unsigned i = 0; i < count; ++i) {
        // Owned from the start, so an element whose body cannot be read is freed when the
        // exception leaves the loop.
        std::unique_ptr<TRegKVD2ConfigElementBase> element;
        switch (ReadKVD2ElementType(stream)) {
            case 1: element = std::make_unique<TRegKVD2ConfigElementText>(); break;
            case 2: element = std::make_unique<TRegKVD2ConfigElementAnalog>(); break;
            case 3: element = std::make_unique<TRegKVD2ConfigElementDiscrete>(); break;
            default: throw EMervaneInvalid(ElementTypeWithoutClass);
        }
        element->ReadBody(stream);
        Elements.push_back(std::move(element));
    }
}

// Time and element count are cut to one byte each without a test here; Check is where their limits
// are enforced, so it belongs before an export.
void TKVD2::TRegKVD2v1DisplayItem::Save(rtl::TStream& stream, std::uint32_t) const {
    WriteKVD2Byte(stream, static_cast<std::uint8_t>(DisplayTime));
    WriteKVD2Byte(stream, static_cast<std::uint8_t>(Elements.size()));
    for (const auto& e : Elements) e->Write(stream);
}

std::size_t TKVD2::TRegKVD2v1DisplayItem::StoredSize() const {
    // Starts with the time and count bytes. A display with only the text "AB" takes 2 + 1 + 3 = 6
    // bytes, the same as Save writes.
    std::size_t size = 2;
    for (const auto& e : Elements) size += 1 + e->BodySize();
    return size;
}

std::string TKVD2::TRegKVD2v1DisplayItem::GetText(const TRegInfo& info) const {
    std::string text;
    for (const auto& e : Elements) text += e->ValueText(info);
    return text;
}

void TKVD2::TRegKVD2v1DisplayItem::MoveFrom(TRegKVD2v1DisplayItem& other) {
    // Without this test, a display moved onto itself would lose its elements at the final clear.
    if (this == &other) return;
    DisplayTime = other.DisplayTime;
    Elements = std::move(other.Elements);
    // A moved-from vector has no promised content, so it is emptied explicitly. The other display
    // keeps its DisplayTime.
    other.Elements.clear();
}

// ---- Indicators ----

void TKVD2::TRegKVD2v1DeviceItem::Load(rtl::TStream& stream, std::uint32_t version) {
    // The display count is one byte, so a device takes at most 255 displays from the stream. The
    // address is not part of this layout; Import reads it before calling here.
    Displays.clear();
    const unsigned count = ReadU8(stream);
    for (unsigned i = 0; i < count; ++i) {
        TRegKVD2v1DisplayItem display;
        display.Load(stream, version);
        Displays.push_back(std::move(display));
    }
}

void TKVD2::TRegKVD2v1DeviceItem::Save(rtl::TStream& stream, std::uint32_t version) const {
    WriteKVD2Byte(stream, static_cast<std::uint8_t>(Displays.size()));
    for (const auto& d : Displays) d.Save(stream, version);
}

// Counts the displays only. The device's display count byte is left out here and added by Check
// together with the address.
std::size_t TKVD2::TRegKVD2v1DeviceItem::StoredSize() const {
    std::size_t size = 0;
    for (const auto& d : Displays) size += d.StoredSize();
    return size;
}

void TKVD2::TRegKVD2v1DeviceItem::SwapDisplays(std::size_t i, std::size_t j) {
    // An index out of range is ignored without an error, so the caller gets no sign that nothing
    // was swapped.
    if (i == j || i >= Displays.size() || j >= Displays.size()) return;
    std::swap(Displays[i], Displays[j]);
}

void TKVD2::TRegKVD2v1DeviceItem::DeleteDisplay(std::size_t i) {
    // Later displays move down by one, so indexes held for them must be adjusted. An index past
    // the end does nothing.
    if (i < Displays.size()) Displays.erase(Displays.begin() + static_cast<std::ptrdiff_t>(i));
}

// ---- The record ----

void TKVD2::Import(std::uint32_t version, const std::uint8_t* data, std::size_t size) {
    // Clearing first means that a version without the record, or a record of another format, ends
    // as an empty set and not as the old one.
    Clear();
    if (version < V1_6) return;
    if (IsNewerThanAccepted(version)) throw EMervaneUnsupportedNewVer(version, MaxVersion2x);
    if (size < 4) throw EMervaneInvalid(RecordTooShort);
    // The fixed stream ends at the record, so counts that run past it fail
    // with the stream's read error instead of reading on.
    VyStream::TFixedMemoryStream stream(const_cast<std::uint8_t*>(data),
                                        static_cast<std::int32_t>(std::min<std::size_t>(size, 0x7FFFFFFF)));
    std::uint8_t head[4];
    // Of the four head bytes only the format, byte 0, and the device count, byte 2, are used.
    stream.ReadBuffer(head, 4);
    Format = 1;
    // A record of another format is not an error: the set stays empty with Format already at 1,
    // ready for Export.
    if (head[0] != 1) return;
    for (unsigned i = 0; i < head[2]; ++i) {
        TDeviceAddress address;
        address.Address = ReadU8(stream);
        address.Interface = ReadU8(stream);
        TRegKVD2v1DeviceItem device;
        device.Load(stream, version);
        // When an address occurs twice in the record, the later device replaces the earlier one.
        Devices[address] = std::move(device);
    }
}

// Returns the number of bytes appended, which is either 0 or RecordSize. The record is built
// locally, so an exception on the way leaves the buffer untouched.
std::size_t TKVD2::Export(std::uint32_t version, std::vector<std::uint8_t>& buffer) const {
    if (version < V1_5) throw EMervaneUnsupportedOldVer(version);
    if (version < V1_6) return 0;
    if (IsNewerThanAccepted(version)) throw EMervaneUnsupportedNewVer(version, MaxVersion2x);
    // Zero-filled, so head bytes 1 and 3 and the area behind the last device go out as zeros.
    std::uint8_t record[RecordSize] = {};
    record[0] = static_cast<std::uint8_t>(Format);
    record[2] = static_cast<std::uint8_t>(Devices.size());
    // The stream covers only the part behind the four head bytes, so writing starts at record[4],
    // where Import expects the first device.
    VyStream::TFixedMemoryStream area(record + 4, AreaSize);
    for (const auto& [address, device] : Devices) {
        WriteKVD2Byte(area, static_cast<std::uint8_t>(address.Address));
        WriteKVD2Byte(area, static_cast<std::uint8_t>(address.Interface));
        device.Save(area, version);
    }
    AppendBytes(buffer, record, RecordSize);
    return RecordSize;
}

// Reports a broken limit by throwing and otherwise returns true, so the result alone never signals
// a failure. The first limit found ends the check.
bool TKVD2::Check() const {
    if (Devices.size() > MaxDevices) throw EMervaneException(1732, MaxDevices);
    std::size_t size = 4;
    for (const auto& [address, device] : Devices) {
        if (device.Displays.size() > MaxDisplays) throw EMervaneException(1733, MaxDisplays);
        for (const auto& display : device.Displays) {
            if (display.DisplayTime > MaxDisplayTime) throw EMervaneException(1734, 0u, MaxDisplayTime);
            if (display.Elements.size() > MaxElements) throw EMervaneException(1735, MaxElements);
        }
        // The 3 is address, interface and display count, one byte each, which StoredSize leaves
        // out. A device with a single 6-byte display thus adds 9.
        size += 3 + device.StoredSize();
    }
    if (size > AreaSize) throw EMervaneException(1738, size, AreaSize);
    return true;
}

// Returns null when the address is already taken and leaves that device as it is. Otherwise the
// pointer refers to the new, empty device inside Devices, which keeps ownership.
TKVD2::TRegKVD2v1DeviceItem* TKVD2::AddDevice(const TDeviceAddress& address) {
    auto [it, inserted] = Devices.try_emplace(address);
    return inserted ? &it->second : nullptr;
}

void TKVD2::ChangeDeviceAddress(const TDeviceAddress& from, const TDeviceAddress& to) {
    auto it = Devices.find(from);
    // Does nothing when there is no device at the old address or the new one is occupied. Equal
    // addresses end here too, since the target then exists.
    if (it == Devices.end() || Devices.count(to)) return;
    // The device is moved out before the erase, which destroys the entry. Pointers to it from
    // AddDevice do not survive the change of address.
    TRegKVD2v1DeviceItem device = std::move(it->second);
    Devices.erase(it);
    Devices.emplace(to, std::move(device));
}
