#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "base/Regexceptions.h"
#include "model/Regconfig.h"
#include "platform/StringList.h"
#include "support/ConfigBuilder.h"

using testsupport::ConfigBuilder;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr std::uint32_t V1_6_3 = RegVersion(1, 6, 3);
constexpr std::uint32_t V1_8_9 = RegVersion(1, 8, 9);
constexpr std::uint32_t V2_0_1 = RegVersion(2, 0, 1);
constexpr std::uint32_t V2_1_24 = RegVersion(2, 1, 24, 255);

std::unique_ptr<TRegConfig> MakeConfig(std::uint32_t version) {
    return ConfigBuilder(version).AI(4).Counters(2).Make();
}

std::string InvalidText(const std::function<void()>& action) {
    try {
        action();
    } catch (const EMervaneInvalid& e) {
        return e.Message();
    } catch (...) {
        return "other exception";
    }
    return "no exception";
}

std::int32_t I32At(const Bytes& r, std::size_t offset) {
    std::int32_t v;
    std::memcpy(&v, &r[offset], 4);
    return v;
}

void Fill(TRegCTConfig& c) {
    c.Source = 1;
    c.Digits = 2;
    c.Value = 12.75f;
    c.Step = 0.5f;
    c.Units = "шт";
    c.Label = "партия";
    c.Events[0] = {40.0f, 1, 2, {MakeJob(jtDOOn, 1), 0}};
    c.Events[1] = {-3.0f, 0, 1, {0, MakeJob(jtDOOff, 2)}};
}

}  // namespace

TEST(CounterTest, RecordSizeByVersion) {
    const std::pair<std::uint32_t, std::size_t> cases[] = {
        {RegVersion(1, 4, 255, 255), 0}, {RegVersion(1, 5, 0), 64}, {RegVersion(1, 9, 3), 64},
        {RegVersion(1, 10, 20), 64},     {V2_0_1, 68},              {RegVersion(2, 1, 140), 68}};
    for (const auto& [version, size] : cases)
        EXPECT_EQ(TRegCTConfig::RecordSize(version), size) << VersionToText(version);
}

TEST(CounterTest, RecordsRoundTripOverBands) {
    for (const std::uint32_t version : {V1_6_3, V1_8_9, V2_0_1, V2_1_24}) {
        SCOPED_TRACE(VersionToText(version));
        auto config = MakeConfig(version);
        Fill(config->CT[0]);
        Bytes first;
        const std::size_t size = config->CT[0].WriteRecord(version, first);
        ASSERT_EQ(size, TRegCTConfig::RecordSize(version));
        ASSERT_EQ(first.size(), size);
        config->CT[1].ReadRecord(first.data(), first.size());
        Bytes second;
        config->CT[1].WriteRecord(version, second);
        EXPECT_EQ(second, first);
        EXPECT_EQ(config->CT[1].Label, "партия");
        EXPECT_EQ(config->CT[1].Units, "шт");
        EXPECT_EQ(config->CT[1].Events[0].Jobs, config->CT[0].Events[0].Jobs);
        EXPECT_EQ(config->CT[1].Events[1].Jobs, config->CT[0].Events[1].Jobs);
        if (size == 68) {
            EXPECT_TRUE(config->CT[1] == config->CT[0]);
        }
    }
}

// The 1.x layout holds integers only: values are cut toward zero and read
// back with no decimals and a step of 1.
TEST(CounterTest, LegacyLayoutStoresIntegers) {
    const std::pair<float, std::int32_t> cases[] = {
        {12.7f, 12}, {-3.9f, -3}, {0.4f, 0}, {3e10f, std::numeric_limits<std::int32_t>::max()},
        {-3e10f, std::numeric_limits<std::int32_t>::min()}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& [value, stored] : cases) {
        auto config = MakeConfig(V1_8_9);
        TRegCTConfig& c = config->CT[0];
        Fill(c);
        c.Value = value;
        c.Events[1].Setpoint = value;
        Bytes r;
        c.WriteRecord(V1_8_9, r);
        EXPECT_EQ(I32At(r, 4), stored) << value;
        EXPECT_EQ(I32At(r, 56), stored) << value;
        EXPECT_EQ(r[63], 0);
        TRegCTConfig& back = config->CT[1];
        back.Digits = 5;
        back.Step = 7.0f;
        back.ReadRecord(r.data(), r.size());
        EXPECT_EQ(back.Value, static_cast<float>(stored));
        EXPECT_EQ(back.Events[1].Setpoint, static_cast<float>(stored));
        EXPECT_EQ(back.Digits, 0);
        EXPECT_EQ(back.Step, 1.0f);
        EXPECT_EQ(back.Events[0].Digits, 0);
        EXPECT_EQ(back.Events[0].EventType, 1);
    }
}

TEST(CounterTest, ShortRecordUnderTwoXChangesOnlySource) {
    auto config = MakeConfig(V2_0_1);
    TRegCTConfig& c = config->CT[0];
    Fill(c);
    const TRegCTConfig before = c;
    Bytes r(64, 0xEE);
    r[0] = 3;
    c.ReadRecord(r.data(), r.size());
    EXPECT_EQ(c.Source, 3);
    c.Source = before.Source;
    EXPECT_TRUE(c == before);
}

TEST(CounterTest, SizeAndVersionErrors) {
    const Bytes r(68, 0);
    const struct {
        std::uint32_t version;
        std::size_t size;
        std::uint32_t code;
    } cases[] = {{V1_8_9, 63, 10365}, {V1_8_9, 0, 10365}, {V2_0_1, 67, 10441}, {V2_0_1, 65, 10441},
                 {V2_0_1, 0, 10441}};
    for (const auto& c : cases) {
        auto config = MakeConfig(c.version);
        EXPECT_EQ(InvalidText([&] { config->CT[0].ReadRecord(r.data(), c.size); }),
                  EMervaneInvalid(c.code).Message())
            << VersionToText(c.version) << " " << c.size;
    }
    auto config = MakeConfig(V2_0_1);
    config->Info.FirmwareVersion = RegVersion(2, 1, 161);
    EXPECT_THROW(config->CT[0].ReadRecord(r.data(), 68), EMervaneUnsupportedNewVer);
    config->Info.FirmwareVersion = RegVersion(1, 4, 1);
    EXPECT_THROW(config->CT[0].ReadRecord(r.data(), 68), EMervaneUnsupportedOldVer);

    TRegCTConfig c;
    Bytes out;
    EXPECT_THROW(c.WriteRecord(RegVersion(1, 4, 1), out), EMervaneUnsupportedOldVer);
    EXPECT_THROW(c.WriteRecord(RegVersion(1, 9, 3), out), EMervaneUnsupportedNewVer);
    EXPECT_THROW(c.WriteRecord(RegVersion(2, 1, 25), out), EMervaneUnsupportedNewVer);
    EXPECT_TRUE(out.empty());
}

TEST(CounterTest, TextsAndDescription) {
    auto config = MakeConfig(V2_0_1);
    TRegCTConfig& c = config->CT[0];
    Fill(c);
    c.Units = "a'b";
    EXPECT_EQ(c.GetValueText(), FormatFloatPrec(2, 12.75));
    EXPECT_EQ(c.GetStepText(), FormatFloatPrec(2, 0.5));
    EXPECT_EQ(c.GetEventSetpointText(0), FormatFloatPrec(2, 40.0));
    rtl::TStringList lines;
    EXPECT_TRUE(DescribeCT(*config, 0, lines));
    std::vector<std::string> got;
    for (int i = 0; i < lines.Count(); ++i) got.push_back(lines.Strings(i));
    EXPECT_EQ(got, (std::vector<std::string>{"канал: " + config->Info.AINames.Strings(1),
                                             "значение: " + c.GetValueText(), "шаг: " + c.GetStepText(),
                                             "ед.изм.: 'a''b'"}));
}
