// Blocks whose item is appended in place come out as the blocks written from
// a memory stream holding the same item, and are refused where those are.

#include <gtest/gtest.h>

#include <vector>

#include "base/Registratorutils.h"
#include "platform/Stream.h"

namespace {

TByteVector InPlace(std::uint8_t type, bool large, const TByteVector& item) {
    TByteVector v{0xEE};  // something before the block stays as it was
    const std::size_t head = BeginItemBlock(v, type, large);
    v.insert(v.end(), item.begin(), item.end());
    EndItemBlock(v, head, large);
    return v;
}

TByteVector FromStream(std::uint8_t type, bool large, const TByteVector& item) {
    rtl::TMemoryStream ms;
    if (!item.empty()) ms.WriteBuffer(item.data(), static_cast<std::int64_t>(item.size()));
    TByteVector v{0xEE};
    if (large)
        WriteMemoryStreamBlock32(v, type, ms);
    else
        WriteMemoryStreamBlock(v, type, ms);
    return v;
}

TEST(ItemBlock, InPlaceBlocksEqualTheBlocksOfAStream) {
    const struct {
        std::uint8_t Type;
        bool Large;
        std::size_t Size;
    } cases[] = {{47, false, 0}, {47, false, 1}, {42, false, 300}, {80, false, 0xFFFF},
                 {129, true, 0}, {129, true, 5},  {130, true, 70000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << unsigned(c.Type) << " " << c.Size);
        TByteVector item(c.Size);
        for (std::size_t i = 0; i < item.size(); ++i) item[i] = static_cast<std::uint8_t>(i * 31 + 7);
        const TByteVector got = InPlace(c.Type, c.Large, item);
        EXPECT_EQ(got, FromStream(c.Type, c.Large, item));
        // Head, item, and a check word only behind a non-empty item.
        EXPECT_EQ(got.size(), 1 + (c.Large ? 6 : 4) + c.Size + (c.Size ? (c.Large ? 4 : 2) : 0));
    }
}

TEST(ItemBlock, AnItemTooLongForANormalBlockIsRefusedAsFromAStream) {
    const TByteVector item(0x10000, 1);
    EXPECT_THROW(FromStream(47, false, item), EMervaneException);
    EXPECT_THROW(InPlace(47, false, item), EMervaneException);
    EXPECT_NO_THROW(InPlace(129, true, item));
}

}  // namespace
