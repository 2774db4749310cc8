// Second-generation remote indicators: displays of one expression each,
// carried as the block of table 80.

#include "base/Regexceptions.h"
#include "base/cp1251.h"
#include "model/Regconfig.h"
#include "platform/Stream.h"

using namespace RegProgramsIO;
using TKVD2 = TRegKVD2v2Config;

namespace {

// The first version with this block: Load below it just leaves the set empty, while Save throws.
constexpr std::uint32_t V2_0 = RegVersion(2, 0, 0, 0);
constexpr std::uint32_t StreamTooShort = 13366;
constexpr std::uint32_t TextTooLong = 13371;

// The 2.2 firmware line is let through even where its number exceeds MaxVersion2x.
bool IsNewerThanAccepted(std::uint32_t version) noexcept {
    return version > MaxVersion2x && !IsFirmwareLine22(version);
}

}  // namespace

// Layout: time byte, length byte, then the cp1251 text. The text is read into a local string, so
// Text keeps its old value if the read fails, though DisplayTime has then already changed.
void TKVD2::TRegKVD2v2DisplayItem::Load(rtl::TStream& stream, std::uint32_t) {
    DisplayTime = ReadU8(stream);
    const std::uint8_t length = ReadU8(stream);
    std::string text(length, '\0');
    if (length) stream.ReadBuffer(text.data(), length);
    Text = std::move(text);
}

void TKVD2::TRegKVD2v2DisplayItem::Save(rtl::TStream& stream, std::uint32_t) const {
    // Comes before the first write, so a refused display leaves no bytes. Unchecked, a length of
    // 256 would be stored as 0 and the text taken for the next display.
    if (Text.size() > 255) throw EMervaneInvalid(TextTooLong);
    WriteU8(stream, static_cast<std::uint8_t>(DisplayTime));
    WriteU8(stream, static_cast<std::uint8_t>(Text.size()));
    if (!Text.empty()) stream.WriteBuffer(Text.data(), static_cast<std::int64_t>(Text.size()));
}

// Text holds cp1251 bytes as stored; this gives the UTF-8 form.
std::string TKVD2::TRegKVD2v2DisplayItem::GetText() const { return cp1251_full_to_utf8(Text); }

void TKVD2::TRegKVD2v2DeviceItem::Load(rtl::TStream& stream, std::uint32_t version) {
    // Emptied first, so a repeated load replaces the displays instead of adding to them.
    Displays.clear();
    const unsigned count = ReadU8(stream);
    for (unsigned i = 0; i < count; ++i) {
        TRegKVD2v2DisplayItem display;
        display.Load(stream, version);
        Displays.push_back(std::move(display));
    }
}

void TKVD2::TRegKVD2v2DeviceItem::Save(rtl::TStream& stream, std::uint32_t version) const {
    // The count is a single byte with no test here; the block's Save runs Check before it comes to
    // this point.
    WriteU8(stream, static_cast<std::uint8_t>(Displays.size()));
    for (const auto& d : Displays) d.Save(stream, version);
}

// Covers the displays only; Check adds the three bytes for address, interface and display count.
std::size_t TKVD2::TRegKVD2v2DeviceItem::StoredSize() const noexcept {
    std::size_t size = 0;
    for (const auto& d : Displays) size += d.StoredSize();
    return size;
}

void TKVD2::TRegKVD2v2DeviceItem::SwapDisplays(std::size_t i, std::size_t j) {
    // Out-of-range indexes are ignored silently, as in DeleteDisplay.
    if (i == j || i >= Displays.size() || j >= Displays.size()) return;
    std::swap(Displays[i], Displays[j]);
}

void TKVD2::TRegKVD2v2DeviceItem::DeleteDisplay(std::size_t i) {
    if (i < Displays.size()) Displays.erase(Displays.begin() + static_cast<std::ptrdiff_t>(i));
}

void TKVD2::Load(std::uint32_t version, rtl::TStream& stream) {
    Clear();
    if (version < V2_0) return;
    if (IsNewerThanAccepted(version)) throw EMervaneUnsupportedNewVer(version, MaxVersion2x);
    if (stream.Size() < 4) throw EMervaneInvalid(StreamTooShort);
    std::uint8_t head[4];
    stream.ReadBuffer(head, 4);
    // Set before the format test, so a block of another format leaves an empty set that is marked
    // as format 2.
    Format = 2;
    if (head[0] != 2) return;
    // The device count sits in byte 1 of the head and drives the reading.
    for (unsigned i = 0; i < head[1]; ++i) {
        TDeviceAddress address;
        address.Address = ReadU8(stream);
        address.Interface = ReadU8(stream);
        TRegKVD2v2DeviceItem device;
        device.Load(stream, version);
        // A repeated address keeps the device read last.
        Devices[address] = std::move(device);
    }
}

void TKVD2::Save(std::uint32_t version, rtl::TStream& stream) const {
    if (version < V2_0) throw EMervaneUnsupportedOldVer(version);
    if (IsNewerThanAccepted(version)) throw EMervaneUnsupportedNewVer(version, MaxVersion2x);
    // The limits keep the data within its 16-bit size word.
    Check();
    // The head needs the length of the data that follows it, so the devices are written to memory
    // first. This also keeps the target stream untouched if a display is refused.
    rtl::TMemoryStream data;
    for (const auto& [address, device] : Devices) {
        WriteU8(data, static_cast<std::uint8_t>(address.Address));
        WriteU8(data, static_cast<std::uint8_t>(address.Interface));
        device.Save(data, version);
    }
    WriteU8(stream, 2);
    WriteU8(stream, static_cast<std::uint8_t>(Devices.size()));
    // Counts the device data without the 4-byte head. One device with one display of text "AB"
    // gives 2 + 1 + 1 + 1 + 2 = 7.
    WriteU16(stream, static_cast<std::uint16_t>(data.Size()));
    if (data.Size()) stream.WriteBuffer(data.Memory(), data.Size());
}

// Returns true or throws at the first broken limit. Save calls it, so a set outside the limits is
// never written.
bool TKVD2::Check() const {
    if (Devices.size() > MaxDevices) throw EMervaneException(1732, MaxDevices);
    // The block head: format, device count and the 16-bit size word.
    std::size_t size = 4;
    for (const auto& [address, device] : Devices) {
        if (address.Address < MinAddress || address.Address > MaxAddress)
            throw EMervaneException(1731, MinAddress, MaxAddress);
        if (device.Displays.size() > MaxDisplays) throw EMervaneException(1733, MaxDisplays);
        for (const auto& display : device.Displays)
            if (!TRegKVD2v2DisplayItem::IsValidDisplayTime(display.DisplayTime))
                throw EMervaneException(1734, TRegKVD2v2DisplayItem::MinDisplayTime,
                                        TRegKVD2v2DisplayItem::MaxDisplayTime);
        // Three bytes for each device's address, interface and display count, besides its
        // displays.
        size += 3 + device.StoredSize();
    }
    if (size > MaxBlockSize) throw EMervaneException(1738, size, MaxBlockSize);
    return true;
}

bool TKVD2::CheckExpression(const TRegInfo& info, const std::string& text,
                            TRegInfo::TRegExprCheckResult& result) {
    // The text arrives as UTF-8 and is checked in cp1251, the form the displays store. The full
    // result goes back to the caller whether the text is accepted or not.
    result = info.CheckExpressionCore(utf8_to_cp1251(text), ExpressionCodeLimit, ExpressionLevel);
    // Two result types count as acceptable, 0 and 8, so callers should use the return value rather
    // than compare Type with 0.
    return result.Type == 0 || result.Type == 8;
}

TKVD2::TRegKVD2v2DeviceItem* TKVD2::AddDevice(const TDeviceAddress& address) {
    // An occupied address gives null and its device stays unchanged. The address range is not
    // tested here but in Check.
    auto [it, inserted] = Devices.try_emplace(address);
    return inserted ? &it->second : nullptr;
}

void TKVD2::ChangeDeviceAddress(const TDeviceAddress& from, const TDeviceAddress& to) {
    auto it = Devices.find(from);
    // A missing source or an occupied target, which includes equal addresses, leaves everything as
    // it was.
    if (it == Devices.end() || Devices.count(to)) return;
    TRegKVD2v2DeviceItem device = std::move(it->second);
    // Erasing ends the life of the old entry, so the device must have been moved out before, and
    // earlier pointers to it are no longer valid.
    Devices.erase(it);
    Devices.emplace(to, std::move(device));
}
