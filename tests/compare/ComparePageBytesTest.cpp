// The comparison page of fixed pairs, byte for byte: a change to how the
// page is built (not to what it says) must leave these pages as they are.
// Each pair is pinned by the length and CRC-32 of its page; the figures were
// taken from the page as it was before the user tables' points became a row
// list. Renew them only where the page's text is meant to change.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>

#include "base/crc32.h"
#include "compare/Compareconfigs.h"
#include "model/Regconfig.h"
#include "support/ConfigBuilder.h"

using testsupport::ConfigBuilder;

namespace {

constexpr std::uint32_t ScheduleBit = 1u << 0, SummatorBit = 1u << 1, CounterBit = 1u << 2, TimerBit = 1u << 3;

std::unique_ptr<TRegConfig> EverySection(std::uint32_t firmware, unsigned tables) {
    ConfigBuilder builder(firmware);
    builder.AI(8).AO(2).DI(4).DO(4).PowerSupplies(2).Summators(2).Counters(2).Timers(2).Totalisers(2)
        .Regulators(2).Pages(2, 4).Schedule(3).Tablo().Schemes().UserTables(tables).TagFields(2);
    builder.Device().Options(SummatorBit | CounterBit | TimerBit | ScheduleBit);
    auto c = builder.Make();
    c->ChannelsLoaded = c->ExtrasLoaded = c->TTLLoaded = c->TMRLoaded = c->CtlLoaded = c->ScheduleLoaded = 1;
    c->Info.UserTablePointsPerTable = TRegUserTableConfig::MaxTablePoints;
    for (std::size_t i = 0; i < c->Ctl.size(); ++i) c->Ctl[i].Mode = static_cast<std::uint8_t>(1 + i % 2);
    for (std::size_t i = 0; i < c->AI.size(); ++i) c->AI[i].Label = "Вход <" + std::to_string(i) + "> & \"к\"";
    return c;
}

void AddPoints(TRegUserTable& table, unsigned count, float shift) {
    for (unsigned k = 0; k < count; ++k) {
        table.AddPoint();
        table.Points.back() = {static_cast<float>(k), static_cast<float>(k) * 0.5f + shift * (k % 7 == 0)};
    }
}

// Points that read alike at 7 digits but differ, zeros of both signs,
// texts in exponent form, NaN and infinities, and one side longer.
void EdgePoints(TRegUserTable& table, bool right) {
    const float one = 1.0f, next = std::nextafter(1.0f, 2.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const TRegTablePoint32 left[] = {{one, 2.0f}, {0.0f, 3.0f}, {1e-5f, 1.5e9f}, {nan, 1.0f}, {inf, -inf},
                                     {123456.7f, -0.000123f}, {2.0f, 2.0f}};
    const TRegTablePoint32 rightSide[] = {{next, 2.0f}, {-0.0f, 3.0f}, {1e-5f, 1.5e9f}, {nan, 1.0f}, {inf, -inf},
                                          {123456.8f, -0.000123f}, {2.0f, 2.0f}, {4.0f, 5.0f}, {6.0f, 7.0f}};
    for (const TRegTablePoint32& point : right ? std::span<const TRegTablePoint32>(rightSide)
                                               : std::span<const TRegTablePoint32>(left)) {
        table.AddPoint();
        table.Points.back() = point;
    }
}

std::string Page(const TRegConfig& a, const TRegConfig& b) {
    std::string html;
    CompareConfigsToHtml(a, b, "левая.cfg", html, "правая <2>.cfg");
    return html;
}

std::size_t Occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

struct TPinned {
    std::size_t Size;
    std::uint32_t Crc;
};

void ExpectPinned(const std::string& html, TPinned pinned) {
    EXPECT_EQ(html.size(), pinned.Size);
    EXPECT_EQ(crc32_update(0, html.data(), html.size()), pinned.Crc)
        << std::hex << "0x" << crc32_update(0, html.data(), html.size());
}

}  // namespace

TEST(ComparePageBytesTest, EverySectionWithLongTables) {
    auto a = EverySection(RegVersion(2, 1, 160), 3);
    auto b = EverySection(RegVersion(2, 1, 151, 40), 2);
    for (auto& table : a->UserTables.Tables) AddPoints(table, 500, 0.0f);
    for (auto& table : b->UserTables.Tables) AddPoints(table, 450, 1.0f);
    const std::string html = Page(*a, *b);
    // What the pair is for: long point lists, one-sided rows, differences.
    EXPECT_NE(html.find(">№500</TD><TD class=vleft2>x=499; f(x)=249,5</TD><TD class=cmpre2></TD><TD class=vna>"),
              std::string::npos);
    // The points alone differ in 65 rows a table over the two tables both have.
    EXPECT_GT(Occurrences(html, "<TD class=cmprne>"), 130u);
    ExpectPinned(html, {320434, 0x3418ED35});
}

TEST(ComparePageBytesTest, PointsThatReadAlikeOrAreNoNumbers) {
    auto a = EverySection(RegVersion(2, 1, 160), 2);
    auto b = EverySection(RegVersion(2, 1, 160), 1);
    EdgePoints(a->UserTables.Tables[0], false);
    EdgePoints(b->UserTables.Tables[0], true);
    AddPoints(a->UserTables.Tables[1], 3, 0.0f);
    const std::string html = Page(*a, *b);
    // 1 and the float after it differ: both sides are written with the
    // digits that tell them apart; zeros of both signs are equal.
    EXPECT_NE(html.find(">x=1; f(x)=2</TD><TD class=cmprne>&#8800;</TD><TD class=vright1>x=1,0000001; f(x)=2<"),
              std::string::npos);
    EXPECT_NE(html.find(">x=0; f(x)=3</TD><TD class=cmpre2>=</TD><TD class=vright2>x=0; f(x)=3<"), std::string::npos);
    // NaN is the same bytes on both sides.
    EXPECT_NE(html.find(">x=NAN; f(x)=1</TD><TD class=cmpre2>=</TD>"), std::string::npos);
    ExpectPinned(html, {113022, 0x99FF3795});
}
