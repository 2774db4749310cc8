/*
 * Checks how TRegInfo turns two packed version words, FirmwareVersion and
 * MeasuringFirmwareVersion, plus option bits and mask fields, into feature flags, counts, limits
 * and range tables. The largest test walks a table of version and answer pairs placed at the edges
 * where an answer changes, and the smaller ones cover refusals by exception, option bits and
 * per-type masks. The tests fill the fields of a TRegInfo first and then call its getters, while
 * the range tables also need SelectRangeTables before they are read. The 2.2 versions recur
 * throughout because they compare above 2.1 yet often answer like much older releases.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/Regexceptions.h"
#include "model/Registratorinfo.h"
#include "platform/StringList.h"

namespace {


// The firmware line that sorts above 2.1 but is older in features, and the
// first version after it.
constexpr std::uint32_t L22a = RegVersion(2, 2, 0, 0);
constexpr std::uint32_t L22b = RegVersion(2, 2, 3, 255);
constexpr std::uint32_t After22 = RegVersion(2, 2, 4, 0);

// One table row, meaning a rule with its expected answers. The last two members have defaults, so
// a row that needs no option bits and tests the main firmware word leaves them out.
struct Gate {
    const char* name;
    // Widens bool, count and mask answers alike to long, so that one table and one comparison can
    // serve them all; a flag shows up as 0 or 1.
    std::function<long(const TRegInfo&)> ask;
    std::vector<std::pair<std::uint32_t, long>> points;  // version -> answer
    // Copied into TRegInfo::Options for every point of the row. HasCANTx needs it: with 0x80 the
    // answer at 2.1.0 is 1, without it 0, which is why that rule has two rows.
    std::uint32_t options = 0;
    bool measuringWord = false;  // the rule tests the measuring firmware
};

// Used in failure messages, where the packed number would be unreadable.
std::string Dotted(std::uint32_t v) { return VersionToText(v); }

}  // namespace

// Each change of answer is pinned by the last version before it and the first version after it.
// When a threshold in TRegInfo moves, both neighbouring points here have to move with it.
TEST(FirmwareGates, BoundariesOfEveryRule) {
    const std::vector<Gate> gates = {
        {"GetAIModeCount", [](const TRegInfo& i) { return long(i.GetAIModeCount()); },
         {{RegVersion(1, 10, 0), 7}, {RegVersion(2, 1, 62, 255), 7}, {RegVersion(2, 1, 63), 9}, {RegVersion(2, 1, 79, 255), 9},
          {RegVersion(2, 1, 80), 10}, {RegVersion(2, 1, 100, 255), 10}, {RegVersion(2, 1, 101), 9}, {L22a, 7}, {L22b, 7},
          {After22, 9}}},
        {"GetEventKindCount", [](const TRegInfo& i) { return long(i.GetEventKindCount()); },
         {{RegVersion(2, 1, 53, 255), 3}, {RegVersion(2, 1, 54), 4}, {L22a, 3}, {L22b, 3}, {After22, 4}}},
        {"HasAIEventExt", [](const TRegInfo& i) { return long(i.HasAIEventExt()); },
         {{RegVersion(2, 1, 62, 255), 0}, {RegVersion(2, 1, 63), 1}, {L22a, 0}, {L22b, 0}, {After22, 1}}},
        {"HasAIEventDelay", [](const TRegInfo& i) { return long(i.HasAIEventDelay()); },
         {{RegVersion(2, 1, 62, 255), 0}, {RegVersion(2, 1, 63), 1}, {L22b, 0}, {After22, 1}}},
        {"GetAIEventDelayMax", [](const TRegInfo& i) { return long(i.GetAIEventDelayMax()); },
         {{RegVersion(2, 1, 62, 255), 1}, {RegVersion(2, 1, 63), 600}, {RegVersion(2, 1, 130, 255), 600}, {RegVersion(2, 1, 131), 1200},
          {L22a, 1}, {L22b, 1}, {After22, 1200}}},
        {"HasLegacyFlowComputer", [](const TRegInfo& i) { return long(i.HasLegacyFlowComputer()); },
         {{RegVersion(1, 3, 0), 1}, {RegVersion(2, 1, 128, 139), 1}, {RegVersion(2, 1, 128, 140), 0}, {L22a, 0}, {L22b, 0}}},
        {"HasFirmware_2_1_160", [](const TRegInfo& i) { return long(i.HasFirmware_2_1_160()); },
         {{RegVersion(2, 1, 159, 255), 0}, {RegVersion(2, 1, 160), 1}, {L22a, 0}, {L22b, 0}, {After22, 1}}},
        {"HasFirmware_2_1_159", [](const TRegInfo& i) { return long(i.HasFirmware_2_1_159()); },
         {{RegVersion(2, 1, 158, 255), 0}, {RegVersion(2, 1, 159), 1}, {L22a, 0}, {After22, 1}}},
        {"HasAIFilterType", [](const TRegInfo& i) { return long(i.HasAIFilterType()); },
         {{RegVersion(2, 1, 158, 255), 0}, {RegVersion(2, 1, 159), 1}, {L22b, 0}, {After22, 1}}},
        {"HasAIRmsFilter", [](const TRegInfo& i) { return long(i.HasAIRmsFilter()); },
         {{RegVersion(2, 1, 79, 255), 0}, {RegVersion(2, 1, 80), 1}, {RegVersion(2, 1, 100, 255), 1}, {RegVersion(2, 1, 101), 0},
          {L22a, 0}}},
        {"HasAIFunction", [](const TRegInfo& i) { return long(i.HasAIFunction()); },
         {{RegVersion(2, 1, 130, 255), 0}, {RegVersion(2, 1, 131), 1}, {L22a, 0}, {L22b, 0}, {After22, 1}}},
        {"GetAIFunctionMask", [](const TRegInfo& i) { return long(i.GetAIFunctionMask()); },
         {{RegVersion(2, 1, 130, 255), 0}, {RegVersion(2, 1, 131), 3}, {L22a, 0}}},
        {"IsDIModeAllowed(5)", [](const TRegInfo& i) { return long(i.IsDIModeAllowed(5)); },
         {{RegVersion(1, 6, 15, 255), 1}, {RegVersion(1, 6, 16), 0}, {RegVersion(1, 7, 0), 1}, {RegVersion(1, 7, 15, 255), 1},
          {RegVersion(1, 7, 16), 0}, {RegVersion(2, 1, 0), 0}}},
        {"IsDIModeAllowed(8)", [](const TRegInfo& i) { return long(i.IsDIModeAllowed(8)); },
         {{RegVersion(1, 6, 16), 1}, {RegVersion(2, 1, 64, 255), 1}, {RegVersion(2, 1, 65), 0}, {L22a, 0}}},
        {"IsDIModeAllowed(9)", [](const TRegInfo& i) { return long(i.IsDIModeAllowed(9)); },
         {{RegVersion(1, 3, 0), 1}, {RegVersion(2, 1, 65), 1}, {After22, 1}}},
        {"GetAOSignalCount", [](const TRegInfo& i) { return long(i.GetAOSignalCount()); },
         {{RegVersion(2, 1, 109, 255), 1}, {RegVersion(2, 1, 110), 2}, {L22a, 1}, {L22b, 1}, {After22, 2}}},
        {"GetDISignalCount", [](const TRegInfo& i) { return long(i.GetDISignalCount()); },
         {{RegVersion(2, 1, 109, 255), 1}, {RegVersion(2, 1, 110), 2}, {L22b, 1}}},
        {"GetSignalMask", [](const TRegInfo& i) { return long(i.GetSignalMask()); },
         {{RegVersion(2, 1, 109, 255), 31}, {RegVersion(2, 1, 110), 63}, {L22a, 31}, {After22, 63}}},
        {"GetSignalMaskWide", [](const TRegInfo& i) { return long(i.GetSignalMaskWide()); },
         {{RegVersion(2, 1, 109, 255), 31}, {RegVersion(2, 1, 110), 127}, {L22b, 31}}},
        {"HasDIExpression(false)", [](const TRegInfo& i) { return long(i.HasDIExpression(false)); },
         {{RegVersion(2, 1, 50, 255), 0}, {RegVersion(2, 1, 51), 1}, {RegVersion(2, 1, 122, 255), 1}, {RegVersion(2, 1, 123), 0},
          {L22a, 0}}},
        {"HasDIExpression(true)", [](const TRegInfo& i) { return long(i.HasDIExpression(true)); },
         {{RegVersion(2, 1, 50, 255), 0}, {RegVersion(2, 1, 122, 255), 1}, {RegVersion(2, 1, 123), 1}, {L22a, 0}, {L22b, 0},
          {After22, 1}}},
        {"HasDOPolarity", [](const TRegInfo& i) { return long(i.HasDOPolarity()); },
         {{RegVersion(2, 1, 150, 255), 0}, {RegVersion(2, 1, 151), 1}, {L22a, 0}, {After22, 1}}},
        {"HasDOExpression", [](const TRegInfo& i) { return long(i.HasDOExpression()); },
         {{RegVersion(2, 1, 53, 255), 0}, {RegVersion(2, 1, 54), 1}, {L22b, 0}}},
        {"HasErrorValue", [](const TRegInfo& i) { return long(i.HasErrorValue()); },
         {{RegVersion(2, 1, 150, 39), 0}, {RegVersion(2, 1, 150, 40), 1}, {L22b, 0}, {After22, 1}}},
        {"HasCANTx", [](const TRegInfo& i) { return long(i.HasCANTx()); },
         {{RegVersion(2, 0, 255, 255), 0}, {RegVersion(2, 1, 0), 1}, {L22a, 1}, {After22, 1}}, 0x80},
        {"HasCANTx without CAN", [](const TRegInfo& i) { return long(i.HasCANTx()); },
         {{RegVersion(2, 1, 0), 0}, {After22, 0}}},
        {"HasChannelCANTx", [](const TRegInfo& i) { return long(i.HasChannelCANTx()); },
         {{RegVersion(2, 1, 109, 255), 0}, {RegVersion(2, 1, 110), 1}, {L22a, 0}, {After22, 1}}, 0x80},
        {"HasChannelStateControl", [](const TRegInfo& i) { return long(i.HasChannelStateControl()); },
         {{RegVersion(2, 1, 128, 89), 0}, {RegVersion(2, 1, 128, 90), 1}, {L22a, 0}, {After22, 1}}},
        {"HasPowerSupplyChannels", [](const TRegInfo& i) { return long(i.HasPowerSupplyChannels()); },
         {{RegVersion(1, 10, 5, 255), 0}, {RegVersion(1, 10, 6), 1}, {RegVersion(1, 255, 255, 255), 1}, {RegVersion(2, 0, 0), 0},
          {RegVersion(2, 1, 53, 255), 0}, {RegVersion(2, 1, 54), 1}, {L22a, 0}, {L22b, 0}, {After22, 1}}},
        {"GetTTLEventCount", [](const TRegInfo& i) { return long(i.GetTTLEventCount()); },
         {{RegVersion(1, 8, 255, 255), 0}, {RegVersion(1, 9, 0), 4}, {RegVersion(1, 10, 16, 255), 4}, {RegVersion(1, 10, 17), 2},
          {RegVersion(2, 0, 0), 0}, {RegVersion(2, 1, 24, 255), 0}, {RegVersion(2, 1, 25), 4}, {RegVersion(2, 1, 128, 49), 4},
          {RegVersion(2, 1, 128, 50), 2}, {L22a, 4}, {L22b, 4}, {After22, 2}}},
        {"GetTTLCounterCount", [](const TRegInfo& i) { return long(i.GetTTLCounterCount()); },
         {{RegVersion(2, 1, 24, 255), 0}, {RegVersion(2, 1, 128, 49), 1}, {RegVersion(2, 1, 128, 50), 2}, {L22a, 1}}},
        {"HasTTLReportKinds", [](const TRegInfo& i) { return long(i.HasTTLReportKinds()); },
         {{RegVersion(1, 10, 16, 255), 1}, {RegVersion(1, 10, 17), 0}, {RegVersion(2, 1, 25), 1}, {RegVersion(2, 1, 128, 50), 0},
          {L22a, 1}, {L22b, 1}, {After22, 0}}},
        {"HasTTLReportStart", [](const TRegInfo& i) { return long(i.HasTTLReportStart()); },
         {{RegVersion(2, 1, 53, 255), 0}, {RegVersion(2, 1, 54), 1}, {L22a, 0}}},
        {"HasTTLExpression", [](const TRegInfo& i) { return long(i.HasTTLExpression()); },
         {{RegVersion(2, 1, 53, 255), 0}, {RegVersion(2, 1, 54), 1}, {L22b, 0}, {After22, 1}}},
        {"HasTTLTimeUnits", [](const TRegInfo& i) { return long(i.HasTTLTimeUnits()); },
         {{RegVersion(1, 8, 255, 255), 0}, {RegVersion(1, 9, 0), 1}, {RegVersion(2, 0, 0), 0}, {RegVersion(2, 1, 100, 255), 0},
          {RegVersion(2, 1, 101), 1}, {L22a, 0}, {After22, 1}}},
        {"HasTTLSource", [](const TRegInfo& i) { return long(i.HasTTLSource()); },
         {{RegVersion(2, 1, 131, 255), 0}, {RegVersion(2, 1, 132), 1}, {L22a, 0}, {L22b, 0}, {After22, 1}}},
        {"HasTimeUnits", [](const TRegInfo& i) { return long(i.HasTimeUnits()); },
         {{RegVersion(2, 1, 20, 255), 0}, {RegVersion(2, 1, 21), 1}, {L22a, 1}}},
        {"GetMaxPeriodSeconds", [](const TRegInfo& i) { return long(i.GetMaxPeriodSeconds()); },
         {{RegVersion(1, 10, 19, 255), 86398}, {RegVersion(1, 10, 20), 89999}, {RegVersion(2, 0, 0), 86398},
          {RegVersion(2, 1, 160, 92), 86398}, {RegVersion(2, 1, 160, 93), 89999}, {L22a, 86398}, {L22b, 86398},
          {After22, 89999}}},
        {"HasDisplayPageUse", [](const TRegInfo& i) { return long(i.HasDisplayPageUse()); },
         {{RegVersion(1, 9, 255, 255), 0}, {RegVersion(1, 10, 0), 1}, {RegVersion(2, 0, 255, 255), 0}, {RegVersion(2, 1, 0), 1},
          {L22a, 1}}},
        {"HasDisplayScale", [](const TRegInfo& i) { return long(i.HasDisplayScale()); },
         {{RegVersion(2, 1, 9, 255), 0}, {RegVersion(2, 1, 10), 1}, {L22b, 1}}},
        {"HasTapeScale", [](const TRegInfo& i) { return long(i.HasTapeScale()); },
         {{RegVersion(2, 1, 90, 255), 0}, {RegVersion(2, 1, 91), 1}, {L22a, 0}, {After22, 1}}},
        {"HasTrendDirection", [](const TRegInfo& i) { return long(i.HasTrendDirection()); },
         {{RegVersion(2, 1, 129, 255), 0}, {RegVersion(2, 1, 130), 1}, {L22b, 0}}},
        {"GetDisplayChannelKindMask",
         [](const TRegInfo& i) { return long(i.GetDisplayChannelKindMask()); },
         {{RegVersion(1, 10, 5, 255), 31}, {RegVersion(1, 10, 6), 63}, {RegVersion(2, 0, 0), 31}, {RegVersion(2, 1, 66, 1), 31},
          {RegVersion(2, 1, 66, 2), 63}, {L22a, 31}, {L22b, 31}, {After22, 63}}},
        {"GetSchemeCircleMask", [](const TRegInfo& i) { return long(i.GetSchemeCircleMask()); },
         {{RegVersion(1, 10, 5, 255), 7}, {RegVersion(1, 10, 6), 39}, {RegVersion(2, 1, 66, 1), 7}, {RegVersion(2, 1, 66, 2), 39},
          {L22a, 7}}},
        {"GetSchemeCircleCount", [](const TRegInfo& i) { return long(i.GetSchemeCircleCount()); },
         {{RegVersion(2, 1, 114, 29), 12}, {RegVersion(2, 1, 114, 30), 18}, {L22a, 18}}},
        {"GetTabloKindMask", [](const TRegInfo& i) { return long(i.GetTabloKindMask()); },
         {{RegVersion(2, 1, 90, 255), 7}, {RegVersion(2, 1, 91), 63}, {L22a, 7}, {After22, 63}}},
        {"HasEventLogOptions", [](const TRegInfo& i) { return long(i.HasEventLogOptions()); },
         {{RegVersion(2, 1, 79, 255), 0}, {RegVersion(2, 1, 80), 1}, {L22b, 0}}},
        {"HasEventOffDelay", [](const TRegInfo& i) { return long(i.HasEventOffDelay()); },
         {{RegVersion(2, 1, 62, 255), 0}, {RegVersion(2, 1, 63), 1}, {L22a, 0}}},
        {"HasPageLink", [](const TRegInfo& i) { return long(i.HasPageLink()); },
         {{RegVersion(1, 5, 255, 255), 0}, {RegVersion(1, 6, 0), 1}, {RegVersion(2, 1, 53, 255), 1}, {RegVersion(2, 1, 54), 0},
          {RegVersion(2, 1, 66, 11), 0}, {RegVersion(2, 1, 66, 12), 1}, {RegVersion(2, 1, 69, 255), 1}, {RegVersion(2, 1, 70), 0},
          {RegVersion(2, 1, 101, 5), 0}, {RegVersion(2, 1, 101, 6), 1}, {L22a, 0}, {L22b, 0}, {After22, 1}}},
        {"HasTabloPageLink", [](const TRegInfo& i) { return long(i.HasTabloPageLink()); },
         {{RegVersion(2, 1, 111, 255), 0}, {RegVersion(2, 1, 112), 1}, {L22a, 0}}},
        {"GetProgramSizeLimit", [](const TRegInfo& i) { return long(i.GetProgramSizeLimit()); },
         {{RegVersion(2, 1, 109, 255), 65536}, {RegVersion(2, 1, 110), 262144}, {L22a, 65536}, {L22b, 65536},
          {After22, 262144}}},
        {"GetMaxDescriptionLength", [](const TRegInfo& i) { return long(i.GetMaxDescriptionLength()); },
         {{RegVersion(1, 0, 0), 31}, {RegVersion(1, 255, 255, 255), 31}, {RegVersion(2, 0, 0), 23}, {RegVersion(2, 1, 160, 255), 23},
          {L22a, 23}, {L22b, 23}}},
        {"GetMaxDeviceDescriptionLength",
         [](const TRegInfo& i) { return long(i.GetMaxDeviceDescriptionLength()); },
         {{RegVersion(1, 6, 255, 255), 0}, {RegVersion(1, 7, 0), 24}, {RegVersion(1, 8, 0), 0}, {RegVersion(1, 9, 0), 23}, {L22a, 23}}},
        {"IsExtendedFirmware", [](const TRegInfo& i) { return long(i.IsExtendedFirmware()); },
         {{RegVersion(1, 6, 15, 255), 0}, {RegVersion(1, 6, 16), 1}, {RegVersion(1, 7, 0), 0}, {RegVersion(1, 7, 16), 1},
          {RegVersion(1, 8, 0), 0}, {RegVersion(1, 9, 0), 1}, {RegVersion(2, 0, 0), 0}, {RegVersion(2, 1, 49, 255), 0},
          {RegVersion(2, 1, 50), 1}, {L22a, 1}}},
        {"HasNominalValue", [](const TRegInfo& i) { return long(i.HasNominalValue()); },
         {{RegVersion(1, 8, 255, 255), 0}, {RegVersion(1, 9, 0), 1}, {RegVersion(2, 1, 49, 255), 0}, {RegVersion(2, 1, 50), 1}},
         0, true},
        {"HasDIInputSignal", [](const TRegInfo& i) { return long(i.HasDIInputSignal()); },
         {{RegVersion(2, 1, 158, 255), 0}, {RegVersion(2, 1, 159), 1}, {L22a, 1}, {L22b, 1}}, 0, true},
    };
    for (const Gate& gate : gates) {
        for (const auto& [version, expected] : gate.points) {
            // A fresh object for each point, so nothing set for one version can leak into the
            // next.
            TRegInfo info;
            info.Options = gate.options;
            // The other word is set to a version where every rule is true,
            // so a rule that tests the wrong word shows.
            if (gate.measuringWord) {
                info.MeasuringFirmwareVersion = version;
                info.FirmwareVersion = RegVersion(2, 1, 160);
            } else {
                // The mirrored case. A mix-up of the two words shows at those points whose
                // expected answer differs from the one for 2.1.160, so a row needs at least one
                // such point to be useful.
                info.FirmwareVersion = version;
                info.MeasuringFirmwareVersion = RegVersion(2, 1, 160);
            }
            // A non-fatal check, so one run reports every wrong point of every rule, each with its
            // rule name and version.
            EXPECT_EQ(gate.ask(info), expected) << gate.name << " at " << Dotted(version);
        }
    }
}

// A default-constructed TRegInfo has version 0, which compares below every threshold. Getters must
// still give a usable answer in that state, except the description length, which refuses.
TEST(FirmwareGates, EmptyInformationAnswersAsOldestFirmware) {
    const TRegInfo info;
    EXPECT_EQ(info.GetAIModeCount(), 7u);
    EXPECT_EQ(info.GetTTLEventCount(), 0u);
    EXPECT_TRUE(info.HasLegacyFlowComputer());
    EXPECT_FALSE(info.HasPageLink());
    EXPECT_EQ(info.GetHardwareGeneration(), 0u);
    // Written as try and catch rather than EXPECT_THROW because the version carried by the
    // exception is checked as well.
    try {
        (void)info.GetMaxDescriptionLength();
        // FAIL returns from the test function, so reaching this line ends the test with the
        // message.
        FAIL() << "no old-version refusal";
    } catch (const EMervaneUnsupportedOldVer& e) {
        EXPECT_EQ(e.Version, 0u);
    }
}

// The description length is the one getter here tested for throwing: versions below the known
// range raise the old-version error and those above it the new-version error. Inside the range it
// gives 31 for 1.x and 23 for 2.x, as the points of the boundary table show.
TEST(FirmwareGates, DescriptionLengthRefusesUnknownFirmware) {
    TRegInfo info;
    // Below 1.0.0, the lowest version for which the boundary table expects a length.
    info.FirmwareVersion = RegVersion(0, 9, 0);
    EXPECT_THROW((void)info.GetMaxDescriptionLength(), EMervaneUnsupportedOldVer);
    for (std::uint32_t v : {RegVersion(2, 1, 161), After22}) {
        info.FirmwareVersion = v;
        try {
            (void)info.GetMaxDescriptionLength();
            // Non-fatal, unlike FAIL, so the second version is still tried when the first one is
            // not refused.
            ADD_FAILURE() << Dotted(v);
        } catch (const EMervaneUnsupportedNewVer& e) {
            EXPECT_EQ(e.Version, v);
            // The message has to name the newest supported version, so this text changes together
            // with the upper limit.
            EXPECT_NE(e.Message().find("2.1.160"), std::string::npos) << e.Message();
        }
    }
}

// The generation depends on both words: 2 when both are new enough, 1 when only the main firmware
// is, and 0 when the main firmware is too old, whatever the measuring word says.
TEST(FirmwareGates, HardwareGeneration) {
    struct Case {
        // The third row shows which word comes first: measuring firmware 2.1.50 does not help when
        // the main one is 2.1.49. The fourth reaches generation 2 on the 1.x line with 1.9.0 and
        // 1.6.16, both of which are points where IsExtendedFirmware turns to 1.
        std::uint32_t firmware, measuring;
        unsigned generation;
    } cases[] = {{RegVersion(2, 1, 50), RegVersion(2, 1, 50), 2}, {RegVersion(2, 1, 50), RegVersion(2, 1, 49), 1},
                 {RegVersion(2, 1, 49), RegVersion(2, 1, 50), 0}, {RegVersion(1, 9, 0), RegVersion(1, 6, 16), 2}};
    for (const auto& c : cases) {
        TRegInfo info;
        info.FirmwareVersion = c.firmware;
        info.MeasuringFirmwareVersion = c.measuring;
        EXPECT_EQ(info.GetHardwareGeneration(), c.generation) << Dotted(c.firmware);
    }
}

TEST(FirmwareGates, ScaledSignalTypesIgnoreTheVersion) {
    // Covers an empty version, an old release, the newest 2.1 and the 2.2 line, where a version
    // test slipped into the rule would be likely to show.
    for (std::uint32_t v : {0u, RegVersion(1, 3, 0), RegVersion(2, 1, 160), L22a}) {
        TRegInfo info;
        info.FirmwareVersion = v;
        // Collects the accepted numbers as text, so a single comparison covers all twenty types
        // and a failure prints the whole set.
        std::string scaled;
        for (unsigned type = 0; type <= 19; ++type)
            if (info.IsScaledSignalType(type)) scaled += std::to_string(type) + " ";
        // The set has a gap: 13 and 14 are refused while 15 is accepted, so a plain range check
        // from 8 to 15 would be wrong.
        EXPECT_EQ(scaled, "8 9 10 11 12 15 ") << Dotted(v);
    }
}

// One object is reused from step to step and each assignment to Options replaces the whole word.
// The order of the steps therefore matters, since later checks run with the version and options
// left by earlier ones.
TEST(FirmwareGates, OptionAndMaskRules) {
    TRegInfo info;
    // The first version with tablo page links, as the HasTabloPageLink row shows.
    info.FirmwareVersion = RegVersion(2, 1, 112);
    info.DisplayPageCount = 8;
    // Eight display pages plus two further items.
    EXPECT_EQ(info.GetTabloItemCount(), 10u);
    info.Options = 0x100;
    // Bit 0x100 adds one more item: 8 + 2 + 1.
    EXPECT_EQ(info.GetTabloItemCount(), 11u);
    info.FirmwareVersion = RegVersion(2, 1, 111, 255);  // no tablo page links: the bit adds nothing
    // One build earlier both additions disappear, the two items as well as the one for the option
    // bit, which leaves the page count of 8.
    EXPECT_EQ(info.GetTabloItemCount(), 8u);

    info.SchemeWidth = 800;
    info.SchemeHeight = 568;
    // Starting from 1 proves that the call writes zeros itself and does not merely leave the
    // arguments untouched.
    std::uint32_t w = 1, h = 1;
    info.GetSchemeBackground(w, h);
    // Both values are unsigned, so the sum stands in for two separate zero checks.
    EXPECT_EQ(w + h, 0u);
    // Replaces 0x100, so bit 0x4000 alone is what makes the call hand out the scheme width and
    // height.
    info.Options = 0x4000;
    info.GetSchemeBackground(w, h);
    EXPECT_EQ(w, 800u);
    EXPECT_EQ(h, 568u);
    info.MaxSchemeElements = 128;
    EXPECT_EQ(info.GetFieldWord(), 128u);

    EXPECT_FALSE(info.IsChannelStateControlEnabled());
    info.Options = 0x200000;
    EXPECT_TRUE(info.IsChannelStateControlEnabled());
    EXPECT_EQ(info.GetAIEventDelayMin(), 1u);

    // Inputs and expected answers for source numbers 0 (manual), 1 (internal) and 2 or above as
    // tested (channel). Mask 0x01 gives manual. Mask 0x0A, which is 0x08 with 0x02, gives internal
    // only while flag 1 is set, and 0x02 alone is not enough even with the flag. Mask 0x0C, which
    // is 0x08 with 0x04, gives channel, and 0x04 alone does not.
    struct Source {
        std::uint8_t cj, flags;
        bool manual, internal, channel;
    } sources[] = {{0x01, 0, true, false, false}, {0x0A, 1, false, true, false},
                   {0x0A, 0, false, false, false}, {0x02, 1, false, false, false},
                   {0x0C, 0, false, false, true},  {0x04, 0, false, false, false}};
    for (const auto& s : sources) {
        info.ColdJunctionMask = s.cj;
        info.MeasuringFlags = s.flags;
        // The cast to int makes the message print a number, since a std::uint8_t would be streamed
        // as a character.
        EXPECT_EQ(info.IsAISourceAvailable(0), s.manual) << int(s.cj);
        EXPECT_EQ(info.IsAISourceAvailable(1), s.internal) << int(s.cj);
        EXPECT_EQ(info.IsAISourceAvailable(2), s.channel) << int(s.cj);
        // Source 7 must answer as source 2 does, so channel sources are not limited to the first
        // number.
        EXPECT_EQ(info.IsAISourceAvailable(7), s.channel) << int(s.cj);
    }
}

TEST(FirmwareGates, AIFunctionKinds) {
    constexpr std::uint32_t userTables = 0x80000;
    struct Case {
        std::uint32_t version, options;
        unsigned type;
        // A bit mask in which bit n allows kind n, so 0x11 allows kinds 0 and 4. Zero means that
        // the type has no kinds at all, as for types 0, 9 and 19 at 2.1.131.
        std::uint8_t kinds;
    } cases[] = {
        {RegVersion(1, 5, 255, 255), 0, 1, 0x0F},        {RegVersion(1, 5, 255, 255), 0, 5, 0x00},
        {RegVersion(1, 5, 255, 255), 0, 12, 0x11},       {RegVersion(1, 6, 0), 0, 4, 0x1F},
        {RegVersion(1, 6, 15, 255), 0, 6, 0x00},         {RegVersion(1, 6, 16), 0, 6, 0x11},
        {RegVersion(1, 7, 15, 255), 0, 7, 0x00},         {RegVersion(1, 7, 16), 0, 7, 0x11},
        {RegVersion(1, 9, 0), 0, 8, 0x10},               {RegVersion(1, 10, 0), 0, 10, 0x11},
        {RegVersion(2, 0, 0), 0, 10, 0x1F},              {RegVersion(2, 1, 64, 255), 0, 2, 0x1F},
        {RegVersion(2, 1, 65), 0, 2, 0x3F},              {RegVersion(2, 1, 65), 0, 8, 0x30},
        {RegVersion(2, 1, 65), userTables, 18, 0x1F},    {RegVersion(2, 1, 65), 0, 18, 0x3F},
        {RegVersion(2, 1, 127), userTables, 3, 0x1F},    {RegVersion(2, 1, 127), 0, 3, 0x3F},
        {RegVersion(2, 1, 130, 255), userTables, 8, 0x10}, {RegVersion(2, 1, 130, 255), 0, 5, 0x3F},
        {RegVersion(2, 1, 131), 0, 1, 0x5F},             {RegVersion(2, 1, 131), userTables, 8, 0x5F},
        {RegVersion(2, 1, 131), 0, 9, 0x00},             {RegVersion(2, 1, 131), 0, 19, 0x00},
        {RegVersion(2, 1, 131), 0, 0, 0x00},
        // The 2.2 line takes the column of the older releases.
        {L22a, 0, 1, 0x1F},                     {L22b, 0, 6, 0x11},
        {L22a, 0, 8, 0x10},                     {L22a, 0, 15, 0x1F},
        {After22, 0, 15, 0x5F},
    };
    for (const auto& c : cases) {
        TRegInfo info;
        info.FirmwareVersion = c.version;
        info.Options = c.options;
        EXPECT_EQ(info.GetAIFunctionKinds(c.type), c.kinds)
            << Dotted(c.version) << " type " << c.type;
    }

    // Checks that the list is built from the same mask: type 8 at 2.1.65 gives 0x30, that is bits
    // 4 and 5, hence two entries.
    TRegInfo info;
    info.FirmwareVersion = RegVersion(2, 1, 65);
    rtl::TStringList list;
    info.FillAIChannelKindList(8, list);
    // Fatal on purpose, because the lines below read entries 0 and 1 and must not run on a shorter
    // list.
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Strings(0), "пользовательская");
    // The attached object is the kind number and not the position in the list. Code that reads a
    // selection back has to use it, since entry 0 stands for kind 4 here.
    EXPECT_EQ(list.Objects(0), 4);
    EXPECT_EQ(list.Strings(1), "таблица");
    EXPECT_EQ(list.Objects(1), 5);
}

TEST(FirmwareGates, KnownModelCodes) {
    std::string known;
    // Runs past the highest known code, 51, and through the gaps between 8, 21 and 50, so an extra
    // code accepted in those places shows too.
    for (std::uint32_t code = 0; code <= 60; ++code)
        if (IsKnownModelCode(code)) known += std::to_string(code) + " ";
    EXPECT_EQ(known, "1 2 3 4 5 6 7 8 21 50 51 ");
    // 0x115 has 21 in its low byte, and 21 is a known code. Refusing it proves that the whole
    // value is compared and not a value cut to eight bits.
    EXPECT_FALSE(IsKnownModelCode(0x100 + 21));
}

TEST(RangeTables, ChosenByMeasuringFirmware) {
    // High ends of the ТПП10 (S) thermocouple tell the tables apart:
    // S 1700, W 1768.1, E 1725.
    struct Case {
        std::uint32_t measuring;
        // Display and scale limits are separate and can differ: with E the display reaches 1725
        // while the scale stops at 1700.
        float display, scale;
        // The low and high ends of other sensors, which change only in the E rows. They show that
        // the whole set of tables is switched and not just the thermocouple one.
        float rtdScaleLow, rtdDisplayHigh, pyroDisplayLow;
    } cases[] = {
        {RegVersion(1, 10, 5, 255), 1700.0f, 1700.0f, -200.0f, 850.0f, 400.0f},
        {RegVersion(1, 10, 6), 1768.1f, 1768.1f, -200.0f, 850.0f, 400.0f},
        {RegVersion(1, 10, 9, 255), 1768.1f, 1768.1f, -200.0f, 850.0f, 400.0f},
        {RegVersion(1, 10, 15), 1725.0f, 1700.0f, -199.0f, 863.8f, 380.430f},
        {RegVersion(2, 1, 101, 19), 1700.0f, 1700.0f, -200.0f, 850.0f, 400.0f},
        {RegVersion(2, 1, 101, 20), 1768.1f, 1768.1f, -200.0f, 850.0f, 400.0f},
        {RegVersion(2, 1, 111, 255), 1768.1f, 1768.1f, -200.0f, 850.0f, 400.0f},
        {RegVersion(2, 1, 112), 1700.0f, 1700.0f, -200.0f, 850.0f, 400.0f},
        {RegVersion(2, 1, 125), 1725.0f, 1700.0f, -199.0f, 863.8f, 380.430f},
        {L22a, 1700.0f, 1700.0f, -200.0f, 850.0f, 400.0f},
        {L22b, 1700.0f, 1700.0f, -200.0f, 850.0f, 400.0f},
        {After22, 1725.0f, 1700.0f, -199.0f, 863.8f, 380.430f},
    };
    for (const auto& c : cases) {
        TRegInfo info;
        // FirmwareVersion keeps its default, so the selection has only the measuring word to go
        // by.
        info.MeasuringFirmwareVersion = c.measuring;
        // Has to come after the version is set and before any range is read, because the arrays
        // below are filled for the version known at this call.
        info.SelectRangeTables();
        const std::string at = Dotted(c.measuring);
        // Exact float comparison works because the expected literals carry the f suffix and round
        // as a float table value does. A value such as 1768.1 held as a double would not compare
        // equal.
        EXPECT_EQ(info.TCDisplayHigh[1], c.display) << at;
        EXPECT_EQ(info.TCScaleHigh[1], c.scale) << at;
        // The second entry has its own low end in the E tables, -195 where the first has -199. The
        // expected value is derived from the first entry's column, so -199 there means E and
        // anything else means -200.
        EXPECT_EQ(info.RTDScaleLow[1], c.rtdScaleLow == -199.0f ? -195.0f : -200.0f) << at;
        EXPECT_EQ(info.RTDScaleLow[0], c.rtdScaleLow) << at;
        EXPECT_EQ(info.RTDDisplayHigh[0], c.rtdDisplayHigh) << at;
        EXPECT_EQ(info.PyrometerDisplayLow[0], c.pyroDisplayLow) << at;
        // The scale keeps 400 in every row, even in the E rows where the display limit just
        // checked drops to 380.430.
        EXPECT_EQ(info.PyrometerScaleLow[0], 400.0f) << at;
    }
}
