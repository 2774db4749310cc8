#include <gtest/gtest.h>

#include <vector>

#include "opc/server/ControllerFrame.h"

using namespace opcserver;
using Bytes = std::vector<std::uint8_t>;

namespace {

void SetAnswer(TControllerFrame& f, Bytes bytes, bool withCrc = true) {
    if (withCrc) bytes.push_back(CalcCRC8(bytes.data(), bytes.size()));
    std::copy(bytes.begin(), bytes.end(), f.AnswerBytes);
    f.AnswerLength = static_cast<std::uint32_t>(bytes.size());
}

}  // namespace

TEST(ControllerFrame, CrcOfKnownFrames) {
    const Bytes read = {0x01, 0x00, 0x05, 0x00};
    EXPECT_EQ(CalcCRC8(read.data(), read.size()), 0x9B);
    const Bytes write = {0x01, 0x01, 0x03, 0x01, 0x04, 0xD2, 0x04};
    EXPECT_EQ(CalcCRC8(write.data(), write.size()), 0xFB);
    EXPECT_EQ(CalcCRC8(nullptr, 0), 0xFF);
}

TEST(ControllerFrame, BuildsReadAndWriteRequests) {
    TControllerFrame f;
    f.BuildRead(1, 0, 5);
    EXPECT_EQ(f.FrameKind, TControllerFrame::Read);
    EXPECT_EQ(Bytes(f.RequestBytes, f.RequestBytes + f.RequestLength), (Bytes{1, 0, 5, 0, 0x9B}));

    f.BuildWrite(1, 1, 3, {4, 1234});
    EXPECT_EQ(f.FrameKind, TControllerFrame::Write);
    EXPECT_EQ(Bytes(f.RequestBytes, f.RequestBytes + f.RequestLength), (Bytes{1, 1, 3, 1, 4, 0xD2, 0x04, 0xFB}));

    struct Case {
        std::uint8_t Type;
        std::uint32_t Length;
    };
    for (const auto& c : {Case{0, 7}, Case{2, 7}, Case{3, 8}, Case{5, 10}, Case{7, 10}}) {
        SCOPED_TRACE(int{c.Type});
        f.BuildWrite(2, 0, 0, {c.Type, 0x11223344});
        EXPECT_EQ(f.RequestLength, c.Length);
        EXPECT_EQ(f.RequestBytes[4], c.Type);
        EXPECT_EQ(f.RequestBytes[5], 0x44);
        EXPECT_EQ(f.RequestBytes[c.Length - 1], CalcCRC8(f.RequestBytes, c.Length - 1));
    }
}

TEST(ControllerFrame, AnswerChecks) {
    struct Case {
        const char* Name;
        bool Write;
        Bytes Answer;  // without the CRC
        bool Accepted;
    };
    const Case cases[] = {
        {"read, type 5 with 4 bytes", false, {1, 0, 5, 0, 5, 1, 2, 3, 4}, true},
        {"read, type 5 with 2 bytes", false, {1, 0, 5, 0, 5, 1, 2}, false},
        {"read, type 0 with 1 byte", false, {1, 0, 5, 0, 0, 9}, true},
        {"read, type 3 with 2 bytes", false, {1, 0, 5, 0, 3, 9, 9}, true},
        {"read, type 8", false, {1, 0, 5, 0, 8}, false},
        {"read, type in the low nibble", false, {1, 0, 5, 0, 0xF1, 9}, true},
        {"read, header all different", false, {2, 1, 6, 1, 0, 9}, false},
        {"read, one header byte equal", false, {2, 1, 5, 1, 0, 9}, true},
        {"read, only the last header byte equal", false, {2, 1, 6, 0, 0, 9}, true},
        {"read, no value", false, {1, 0, 5, 0}, false},
        {"write, five bytes", true, {9, 9, 3, 9}, true},
        {"write, six bytes", true, {1, 1, 3, 1, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TControllerFrame f;
        if (c.Write)
            f.BuildWrite(1, 1, 3, {0, 1});
        else
            f.BuildRead(1, 0, 5);
        SetAnswer(f, c.Answer);
        EXPECT_TRUE(f.CheckAnswerCRC(f.AnswerLength));
        EXPECT_EQ(f.CheckAnswer(), c.Accepted);
    }

    TControllerFrame other;
    other.BuildRead(1, 0, 5);
    other.FrameKind = 7;
    SetAnswer(other, {1, 0, 5, 0});
    EXPECT_TRUE(other.CheckAnswer());
    other.AnswerLength = 39;
    EXPECT_FALSE(other.CheckAnswer());
}

TEST(ControllerFrame, AnswerCrcCheck) {
    TControllerFrame f;
    SetAnswer(f, {1, 0, 5, 0, 0, 7});
    EXPECT_TRUE(f.CheckAnswerCRC(7));
    EXPECT_FALSE(f.CheckAnswerCRC(6));
    f.AnswerBytes[6] ^= 1;
    EXPECT_FALSE(f.CheckAnswerCRC(7));
    SetAnswer(f, {1, 0, 5});
    EXPECT_FALSE(f.CheckAnswerCRC(4));  // below the shortest answer
    EXPECT_FALSE(f.CheckAnswerCRC(39));
}

TEST(ControllerFrame, Values) {
    struct Case {
        Bytes Answer;
        std::uint8_t Type;
        std::uint32_t Data;
    };
    const Case cases[] = {
        {{1, 0, 5, 0, 0x02, 0xAB}, 2, 0xAB},
        {{1, 0, 5, 0, 0x04, 0xD2, 0x04}, 4, 1234},
        {{1, 0, 5, 0, 0x16, 0x44, 0x33, 0x22, 0x11}, 6, 0x11223344},
        {{1, 0, 5, 0, 0x0C}, 12, 0},
    };
    for (const auto& c : cases) {
        TControllerFrame f;
        SetAnswer(f, c.Answer);
        const auto v = f.GetValue();
        EXPECT_EQ(v.Type, c.Type);
        EXPECT_EQ(v.Data, c.Data);
    }
}
