/*
 * Edits, checks, loads and stores the screens of a remote text panel. In a record, a 4-byte head
 * gives the format and the screen count, and the screens follow packed one after another. Loading
 * and storing walk them with a running offset and hold to the same 246-byte area that CheckSize
 * applies. Loading checks the layout alone, while CheckSize also judges each text through
 * CheckText, so a loaded list can still fail it.
 */
#include <algorithm>
#include <cstring>
#include <utility>

#include "base/Regexceptions.h"
#include "base/Registratorutils.h"
#include "model/Regconfig.h"
#include "platform/Exception.h"
#include "platform/Format.h"

namespace {

constexpr std::uint32_t V1_5 = RegVersion(1, 5, 0, 0);
constexpr std::uint32_t V1_6 = RegVersion(1, 6, 0, 0);

constexpr std::uint32_t ErrShortRecord = 12255;
constexpr int TextInvalidConfiguration = 1711;
constexpr int TextTooLarge = 1712;
constexpr int TextEmpty = 1713;
constexpr int TextTooLong = 1714;
constexpr int TextBadCharacter = 1715;
constexpr int TextScreenError = 1716;

// Address, time, alignment, length, then the text and its closing zero.
constexpr std::size_t ScreenOverhead = 5;
// Serves both for the record head and for the four bytes before each text.
constexpr std::size_t HeadBytes = 4;

// Versions that IsFirmwareLine22 accepts pass even when they are numerically above MaxVersion2x.
bool IsBeyondWindow(std::uint32_t v) noexcept { return v > MaxVersion2x && !IsFirmwareLine22(v); }

[[noreturn]] void Raise(int text) { throw rtl::Exception(rtl::ResString{text}); }

void CheckIndex(std::size_t index, std::size_t count) {
    if (index >= count)
        throw rtl::ERangeError(rtl::Format("Экран %u вне списка из %u", unsigned(index), unsigned(count)));
}

}  // namespace

void TRegCPConfigItem::CheckText(const std::string& text) {
    if (text.empty()) Raise(TextEmpty);
    if (text.size() > MaxTextLength) Raise(TextTooLong);
    for (std::size_t k = 0; k < text.size(); ++k) {
        const auto c = static_cast<unsigned char>(text[k]);
        // Only printable ASCII passes. The reported position counts from 1.
        if (c < 0x20 || c > 0x7E) throw rtl::Exception(rtl::ResString{TextBadCharacter}, int(k + 1));
    }
}

void TRegCPConfig::Insert(const TRegCPConfigItem& item, std::size_t index) {
    if (index >= Items.size())
        Items.push_back(item);
    else
        Items.insert(Items.begin() + static_cast<std::ptrdiff_t>(index), item);
    Modified = true;
}

void TRegCPConfig::Delete(std::size_t index) {
    // erase needs an existing element, so an index equal to the count is refused here, whereas
    // Insert takes it as an append.
    CheckIndex(index, Items.size());
    Items.erase(Items.begin() + static_cast<std::ptrdiff_t>(index));
    Modified = true;
}

void TRegCPConfig::Exchange(std::size_t i, std::size_t j) {
    if (i == j) return;
    CheckIndex(i, Items.size());
    CheckIndex(j, Items.size());
    std::swap(Items[i], Items[j]);
}

bool TRegCPConfig::CheckSize() const {
    std::size_t total = 0;
    for (std::size_t k = 0; k < Items.size(); ++k) {
        const std::string& text = Items[k].Text;
        // Three texts of 64 take 3 * 69 = 207 bytes, which leaves room for a fourth of 34 (207 +
        // 39 = 246); one of 35 is refused. The test stands outside the try, so its message goes
        // out without a screen number.
        if (total + text.size() + ScreenOverhead > ScreenBytes) Raise(TextTooLarge);
        try {
            TRegCPConfigItem::CheckText(text);
        } catch (const rtl::Exception& e) {
            throw rtl::Exception(rtl::ResString{TextScreenError}, unsigned(k + 1), e.Message());
        }
        total += text.size() + ScreenOverhead;
    }
    return true;
}

void TRegCPConfig::ReadRecords(std::uint32_t v, const std::uint8_t* r, std::size_t size) {
    // Cleared before any check, so an older version or a refused record leaves no former screens
    // behind.
    Clear();
    if (v < V1_6) return;
    if (IsBeyondWindow(v)) throw EMervaneUnsupportedNewVer(v, MaxVersion2x);
    if (size < HeadBytes) throw EMervaneInvalid(ErrShortRecord);
    Format = 1;
    // Another format byte is no error: the list stays empty and Format is already 1.
    if (r[0] != 1) return;
    const unsigned count = r[2];
    // Screens are bounded by the screen area and by what the record holds.
    const std::size_t limit = std::min(size, HeadBytes + ScreenBytes);
    std::size_t at = HeadBytes;
    for (unsigned k = 0; k < count; ++k) {
        // The four bytes must lie within the limit before head[3] is read; the text and its zero
        // are checked once the length is known.
        if (at + HeadBytes > limit) Raise(TextInvalidConfiguration);
        const std::uint8_t* head = r + at;
        if (head[2] > 2) Raise(TextInvalidConfiguration);
        const std::size_t n = head[3];
        if (at + n + ScreenOverhead > limit) Raise(TextInvalidConfiguration);
        if (head[HeadBytes + n] != 0) Raise(TextInvalidConfiguration);
        TRegCPConfigItem item;
        item.Address = head[0];
        item.Time = head[1];
        item.Align = head[2];
        item.Text.assign(reinterpret_cast<const char*>(head + HeadBytes), n);
        Items.push_back(std::move(item));
        // A 10-character text at offset 4 puts the next screen at 19.
        at += n + ScreenOverhead;
    }
}

std::size_t TRegCPConfig::WriteRecords(std::uint32_t v, std::vector<std::uint8_t>& out) const {
    if (v < V1_5) throw EMervaneUnsupportedOldVer(v);
    // 1.5 is accepted but gets no panel record, so nothing is appended.
    if (v < V1_6) return 0;
    if (IsBeyondWindow(v)) throw EMervaneUnsupportedNewVer(v, MaxVersion2x);
    // Built in a local buffer, so a throw below leaves out untouched. The zero fill supplies the
    // closing zero of each text and the unused tail.
    std::uint8_t r[RecordBytes] = {};
    r[0] = static_cast<std::uint8_t>(Format);
    // The count fits a byte in any record that gets written: a screen takes at least 5 bytes, so
    // at most 49 pass the area check below.
    r[2] = static_cast<std::uint8_t>(Items.size());
    std::size_t at = HeadBytes;
    for (const TRegCPConfigItem& item : Items) {
        const std::size_t n = item.Text.size();
        // Keeps the copy and the closing zero inside r: with the area exactly full, the last zero
        // falls on byte 249.
        if (at - HeadBytes + n + ScreenOverhead > ScreenBytes) Raise(TextInvalidConfiguration);
        r[at] = static_cast<std::uint8_t>(item.Address);
        r[at + 1] = static_cast<std::uint8_t>(item.Time);
        r[at + 2] = static_cast<std::uint8_t>(item.Align);
        r[at + 3] = static_cast<std::uint8_t>(n);
        std::memcpy(r + at + HeadBytes, item.Text.data(), n);
        at += n + ScreenOverhead;
    }
    AppendBytes(out, r, sizeof r);
    return RecordBytes;
}
