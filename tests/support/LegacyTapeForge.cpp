#include "support/LegacyTapeForge.h"

#include <stdexcept>

#include "support/RecordBytes.h"
#include "support/TapeForge.h"

namespace forge {

namespace {

using testsupport::PutText;

constexpr std::size_t ChannelHead = 12, GeneralSize = 4;
constexpr std::size_t AIRecordSize = 187, DIRecordSize = 39, PageRecordSize = 83;
constexpr unsigned TrendsPerPage = 6, TrendSlotSize = 13;

Rec AIRecord(unsigned input) {
    Rec r(AIRecordSize);
    PutText(r.B, 0, LegacyAILabel(input));
    // The signal byte is a position in the input's list of descriptors,
    // whose first, in these lines, is type 0, "off"; the second measures.
    // Archive rate index 0 records the input on every tick.
    r.U8(32, 1).F32(33, 0.0f).F32(37, 100.0f).U8(41, 0).U8(42, 0);
    PutText(r.B, 117, "mA");
    r.F32(125, 0.0f).U8(129, 1).F32(130, 100.0f).U8(134, 1);
    return r;
}

Rec DIRecord(unsigned input) {
    Rec r(DIRecordSize);
    PutText(r.B, 0, "DI" + std::to_string(input + 1));
    return r;
}

// Trend slots of kind 1 (analog input) for the inputs 6k on, empty past the last.
Rec PageRecord(unsigned page, unsigned inputs) {
    Rec r(PageRecordSize);
    for (unsigned s = 0; s < TrendsPerPage; ++s) {
        const std::size_t at = 5 + s * TrendSlotSize;
        const unsigned input = page * TrendsPerPage + s;
        if (input < inputs) r.U8(at, 1).U8(at + 1, input).U8(at + 2, s);
        r.F32(at + 3, 0.0f).U8(at + 7, 3).F32(at + 8, 100.0f).U8(at + 12, 3);
    }
    return r;
}

}  // namespace

std::string LegacyAILabel(unsigned input) { return "AI" + std::to_string(input + 1); }

Bytes ChannelBlockV15(const LegacyChannels& c) {
    if (c.Version < Ver(1, 5, 0) || c.Version >= Ver(1, 6, 0))
        throw std::invalid_argument("the channel block is laid out for the 1.5 line only");
    Bytes body;
    Append(body, Rec(GeneralSize).B);
    for (unsigned i = 0; i < c.AI; ++i) Append(body, AIRecord(i).B);
    for (unsigned i = 0; i < c.DI; ++i) Append(body, DIRecord(i).B);
    for (unsigned k = 0; k < c.Pages; ++k) Append(body, PageRecord(k, c.AI).B);
    std::size_t length = ChannelHead + body.size();
    length += (4 - length % 4) % 4;
    Rec head(ChannelHead);
    head.U32(0, static_cast<std::uint32_t>(length)).U32(4, 0).U32(8, c.Version);
    Bytes block = head.B;
    Append(block, body);
    block.resize(length, 0);
    return block;
}

Bytes TapeDataV15(const LegacyChannels& c, std::uint32_t sampleCount) {
    Bytes out = ChannelBlockV15(c);
    TapeLayout layout;
    layout.AIDividers.assign(c.AI, 1);
    layout.DiscreteDivider = 1;
    layout.DIBytes = (c.DI + 7) / 8 * 2;
    layout.DOBytes = (c.DO + 7) / 8 * 2;
    Append(out, SampleRecords(layout, sampleCount));
    return out;
}

}  // namespace forge
