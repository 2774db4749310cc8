// The test setup built from a device: signals, events and page placement.

#include <gtest/gtest.h>

#include <algorithm>

#include "model/Regtestconfig.h"
#include "support/ConfigBuilder.h"
#include "support/ConfigDifferences.h"
#include "support/ConfigFileBytes.h"

namespace {


// Signal types offered on every analog input: none, current, resistance,
// math, frequency.
const std::vector<std::uint8_t> AllSignals{0, 1, 4, 8, 13};
// Bit n of the mask offers wiring n: bit 0 is the three-wire mode and bit 2 the four-wire mode, as
// the cases of the resistance test show.
constexpr std::uint8_t Wiring3And4 = 0b101;

// The tests index Channels directly, so each page needs its full number of slots before
// MakeTestConfig runs.
void GiveSlots(TRegConfig& c) {
    for (auto& page : c.DisplayPages) page.Channels.resize(c.Info.TrendsPerPage);
}

std::unique_ptr<TRegConfig> Device(std::uint32_t version, unsigned ai, unsigned pages, unsigned slots,
                                   std::uint8_t wiring = Wiring3And4) {
    testsupport::ConfigBuilder b(version);
    b.AI(ai).Pages(pages, slots);
    b.Device().Signals(AllSignals).Masks(wiring, 0, 0, 0, 0, 0);
    auto c = b.Make();
    // The slots can be added only after Make, because their number is read from the finished
    // device's Info.
    GiveSlots(*c);
    return c;
}

// AI[i].Signal is a choice within the channel's signal list and not a type code. The device info
// translates it, so the tests can compare with types such as 1 for current or 8 for math.
std::uint8_t SignalType(const TRegConfig& c, std::size_t i) {
    return c.Info.GetAIChannelSignalType(i, c.AI[i].Signal);
}

TEST(TestConfig, CurrentInputsFillThePagesInTurnWithCyclingColours) {
    auto c = Device(RegVersion(2, 1, 140), 20, 2, 16);
    // Fewer colours than inputs, so the colour numbers have to start again at 0 from input 12 on.
    c->Info.TrendColorCount = 12;
    for (auto& d : c->Info.AIChannels) d.Kind = 1;
    c->MakeTestConfig();

    for (std::size_t i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        // Pages are filled one after another: input 17 lands on page 1, slot 1, and gets colour 17
        // % 12 = 5.
        const auto& slot = c->DisplayPages[i / 16].Channels[i % 16];
        EXPECT_EQ(slot.Channel.Kind, ckAI);
        EXPECT_EQ(slot.Channel.Index, i);
        EXPECT_EQ(slot.Color, i % 12);
        // The builder's signals measure 0 to 100 with one decimal.
        EXPECT_EQ(slot.ScaleLow, 0.0f);
        EXPECT_EQ(slot.ScaleHigh, 100.0f);
        EXPECT_EQ(slot.ScaleLowDigits, 1);
        EXPECT_EQ(SignalType(*c, i), 1);
        EXPECT_EQ(c->AI[i].ArchiveSample, 0);
        EXPECT_EQ(c->AI[i].Events[0].Type, 2);
        EXPECT_DOUBLE_EQ(c->AI[i].Events[0].Setpoint.AsDouble(), 22.0);
        EXPECT_EQ(c->AI[i].Events[1].Type, 3);
        EXPECT_DOUBLE_EQ(c->AI[i].Events[1].Setpoint.AsDouble(), 18.0);
        EXPECT_EQ(c->AI[i].Events[2].Type, 6);
        for (unsigned n = 0; n < 3; ++n) EXPECT_EQ(c->AI[i].Events[n].LogMode, 2);
    }
    // Twenty inputs fill the 16 slots of page 0 and four of page 1, so slots 4 to 15 there must
    // stay empty.
    for (std::size_t s = 4; s < 16; ++s) EXPECT_TRUE(c->DisplayPages[1].Channels[s].IsEmpty()) << s;
}

TEST(TestConfig, AMissingSignalStopsAtThatChannelAndKeepsTheOnesBefore) {
    auto c = Device(RegVersion(2, 1, 140), 3, 1, 8);
    for (auto& d : c->Info.AIChannels) d.Kind = 1;
    // Channel 1 offers no current signal.
    c->Info.AIChannels[1].SignalList[1] = 0;
    // Copied before the call, since the channel after the failing one must be exactly as it was.
    const TRegAIConfig untouched = c->AI[2];
    try {
        c->MakeTestConfig();
        // FAIL leaves the test function at once, so the checks after the try block run only when
        // the exception did arrive.
        FAIL() << "no exception";
    } catch (const EMervaneException& e) {
        EXPECT_EQ(e.Message(), "Channel " + c->Info.AIChannels[1].Name + ": signal \"Current, mA\" is not supported");
    }
    // Channels are set up in order and nothing is rolled back: channel 0 keeps its signal, events
    // and slot although the call failed.
    EXPECT_EQ(SignalType(*c, 0), 1);
    EXPECT_EQ(c->AI[0].Events[0].Type, 2);
    EXPECT_EQ(c->DisplayPages[0].Channels[0].Channel.Kind, ckAI);
    EXPECT_TRUE(c->AI[2] == untouched);
    // The refused channel has not taken a slot either, so no page refers to a half-configured
    // input.
    EXPECT_TRUE(c->DisplayPages[0].Channels[1].IsEmpty());
}

TEST(TestConfig, AlarmJobOnlyWithoutEventLogOptions) {
    struct Case {
        // 2.1.70 stands for devices without event log options, where the first job of an event
        // raises the alarm. 2.1.140 has the options, and there the job stays 0.
        std::uint32_t version;
        TRegJob firstJob;
    } const cases[] = {{RegVersion(2, 1, 70), MakeJob(jtAlarm, 0)}, {RegVersion(2, 1, 140), 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(VersionToText(k.version));
        auto c = Device(k.version, 1, 1, 4);
        c->Info.AIChannels[0].Kind = 1;
        c->MakeTestConfig();
        for (unsigned n = 0; n < 3; ++n) EXPECT_EQ(c->AI[0].Events[n].Jobs[0], k.firstJob) << n;
        // A current input uses three of its events, so the fourth must have no job in either
        // version.
        EXPECT_EQ(c->AI[0].Events[3].Jobs[0], 0);
    }
}

TEST(TestConfig, ResistanceInputsTakeFourWireElseThreeWire) {
    // With both modes offered, 0b101, the four-wire mode wins. Bit 1 alone is a wiring the test
    // setup does not accept, so 0b010 is refused just as an empty mask is.
    struct Case {
        std::uint8_t mask;
        int wiring;  // -1: refused
    } const cases[] = {{0b101, 2}, {0b100, 2}, {0b001, 0}, {0b010, -1}, {0, -1}};
    for (const auto& k : cases) {
        SCOPED_TRACE(int(k.mask));
        auto c = Device(RegVersion(2, 1, 140), 1, 1, 4, k.mask);
        if (k.wiring < 0) {
            try {
                c->MakeTestConfig();
                // ADD_FAILURE records the failure without leaving the function, so the remaining
                // masks are still tried.
                ADD_FAILURE() << "no exception";
            } catch (const EMervaneException& e) {
                EXPECT_EQ(e.Message(), "Channel " + c->Info.AIChannels[0].Name + ": 4/3 wire mode is not supported");
            }
            continue;
        }
        c->MakeTestConfig();
        EXPECT_EQ(SignalType(*c, 0), 4);
        EXPECT_EQ(c->AI[0].Wiring, k.wiring);
        // The setpoints follow the signal: 210 and 190 for resistance, against 22 and 18 for
        // current.
        EXPECT_DOUBLE_EQ(c->AI[0].Events[0].Setpoint.AsDouble(), 210.0);
        EXPECT_DOUBLE_EQ(c->AI[0].Events[1].Setpoint.AsDouble(), 190.0);
    }
}

TEST(TestConfig, DiscreteInputsByDescriptorKind) {
    auto c = testsupport::ConfigBuilder(RegVersion(2, 1, 140)).AI(0).DI(3).Pages(1, 4).Make();
    GiveSlots(*c);
    c->Info.DIChannels[0].CounterKind = 1;
    // The second argument counts from zero while the label counts from one: 4 appears as 5 in the
    // label checked below.
    c->Info.DIChannels[1].SetCounter(2, 4);
    // Kept from before the call, as the third input must come out with the label it went in with.
    const std::string label2 = c->DI[2].Label;
    c->MakeTestConfig();

    EXPECT_EQ(c->DI[0].GetSignalType(), 1);
    EXPECT_EQ(c->DI[0].Events[0].EventType(), 1);
    EXPECT_EQ(c->DI[0].Events[0].LogMode(), 2);
    EXPECT_EQ(c->DI[1].GetSignalType(), 1);
    EXPECT_EQ(c->DI[1].Label, c->Info.DIChannels[1].Name + " (ЧВ5)");
    // The two kinds use different events: the first input has type 1 in event 0, this one type 7
    // in event 1.
    EXPECT_EQ(c->DI[1].Events[1].EventType(), 7);
    EXPECT_EQ(c->DI[1].Events[1].LogMode(), 2);
    // An input of neither kind is left alone and gets no slot.
    EXPECT_EQ(c->DI[2].Label, label2);
    EXPECT_EQ(c->DI[2].Events[0].LogMode(), 0);
    const auto& slots = c->DisplayPages[0].Channels;
    // The slots are taken without gaps by the inputs that were configured, and their scale ends at
    // 1 instead of the 100 of an analog input.
    for (std::uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(slots[i].Channel.Kind, ckDI);
        EXPECT_EQ(slots[i].Channel.Index, i);
        EXPECT_EQ(slots[i].ScaleHigh, 1.0f);
    }
    EXPECT_TRUE(slots[2].IsEmpty());
}

// Devices before 2.1.54, and later ones whose outputs take no expression,
// drive the outputs from the first math input. The acknowledgement mode is
// set only where the event record keeps it.
TEST(TestConfig, OutputsDrivenFromTheFirstMathInput) {
    // The two cases reach the math input by different routes: 2.1.40 because of its version,
    // 2.1.140 because doctMath is taken from its control types. They also differ in the job type
    // and in whether the acknowledgement mode is set.
    struct Case {
        const char* Name;
        std::uint32_t Version;
        bool MathOutputs;
        int AckMode;
        std::uint8_t JobType;
    } const cases[] = {
        {"before power supplies", RegVersion(2, 1, 40), true, 0, jtDOActivate},
        {"outputs without math", RegVersion(2, 1, 140), false, 1, jtDOOn},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        testsupport::ConfigBuilder b(k.Version);
        b.AI(2).DO(8).Pages(2, 8);
        b.Device().Signals(AllSignals);
        auto c = b.Make();
        GiveSlots(*c);
        // Kind 3 makes both inputs candidates for the math signal, so the test can show that just
        // the first one is used.
        for (auto& d : c->Info.AIChannels) d.Kind = 3;
        auto& controls = c->Info.DOControlTypes;
        // std::remove only shifts the other entries forward; erase then cuts off the leftover
        // tail, so the list really gets shorter.
        if (!k.MathOutputs) controls.erase(std::remove(controls.begin(), controls.end(), doctMath), controls.end());
        c->MakeTestConfig();

        const TRegAIConfig& first = c->AI[0];
        EXPECT_EQ(SignalType(*c, 0), 8);
        EXPECT_EQ(first.Function, 4);
        // The number added inside the sine is the input's own index, 0 here; input 1 would get
        // "+1".
        EXPECT_EQ(first.Expression, "sin(mt/30+0)<0");
        const double setpoints[4] = {0.9, 0.35, -0.35, -0.9};
        const std::int8_t types[4] = {2, 0, 1, 3};
        for (unsigned n = 0; n < 4; ++n) {
            EXPECT_EQ(first.Events[n].Type, types[n]);
            EXPECT_DOUBLE_EQ(first.Events[n].Setpoint.AsDouble(), setpoints[n]);
            EXPECT_EQ(first.Events[n].AckMode, k.AckMode);
            // Each of the four events drives two outputs, n * 2 and n * 2 + 1, so event 3 has
            // outputs 6 and 7 and all eight are covered.
            for (unsigned j = 0; j < 2; ++j) EXPECT_EQ(first.Events[n].Jobs[j], MakeJob(k.JobType, n * 2 + j));
        }
        // The slots show the outputs and not the math input that drives them.
        for (std::uint32_t o = 0; o < 8; ++o) {
            EXPECT_EQ(c->DisplayPages[0].Channels[o].Channel.Kind, ckDO) << o;
            EXPECT_EQ(c->DisplayPages[0].Channels[o].Channel.Index, o);
        }
        // The outputs ran out with the first input.
        EXPECT_NE(SignalType(*c, 1), 8);
        EXPECT_TRUE(c->DisplayPages[1].Channels[0].IsEmpty());
    }
}

// A math input whose list offers neither "none" nor the math signal is
// left at its defaults and off the pages; the next math input that has the
// signal drives the outputs instead.
TEST(TestConfig, MathInputsWithoutTheSignalKeepTheirDefaults) {
    testsupport::ConfigBuilder b(RegVersion(2, 1, 40));
    b.AI(3).DO(8).Pages(2, 8);
    b.Device().Signals(AllSignals);
    auto c = b.Make();
    GiveSlots(*c);
    for (auto& d : c->Info.AIChannels) d.Kind = 3;
    // Input 0 offers current and resistance only, input 1 everything but
    // "none", input 2 everything.
    auto offer = [&](std::size_t i, std::vector<std::uint8_t> positions) {
        auto& d = c->Info.AIChannels[i];
        d.SignalList.fill(0);
        std::copy(positions.begin(), positions.end(), d.SignalList.begin());
        d.SignalCount = static_cast<std::uint8_t>(positions.size());
    };
    offer(0, {1, 2});
    offer(1, {1, 2, 3, 4});
    // Run after the lists have changed, so the copy taken next holds the defaults that belong to
    // the new lists.
    c->SetDefaults();
    const TRegAIConfig untouched = c->AI[0];
    // A missing math signal must not stop the setup, unlike the missing current signal of a
    // current input, which throws.
    ASSERT_NO_THROW(c->MakeTestConfig());

    EXPECT_TRUE(c->AI[0] == untouched);
    EXPECT_EQ(SignalType(*c, 1), 8);
    EXPECT_EQ(c->AI[1].Expression, "sin(mt/30+1)<0");
    EXPECT_EQ(c->AI[1].Events[0].Jobs[0], MakeJob(jtDOActivate, 0));
    // Event 3, job 1 gives 3 * 2 + 1 = 7: the outputs are numbered from 0 although input 1 drives
    // them.
    EXPECT_EQ(c->AI[1].Events[3].Jobs[1], MakeJob(jtDOActivate, 7));
    for (std::uint32_t o = 0; o < 8; ++o) EXPECT_EQ(c->DisplayPages[0].Channels[o].Channel.Index, o);
    // The outputs ran out with input 1: input 2 keeps "none".
    EXPECT_EQ(SignalType(*c, 2), 0);
    EXPECT_TRUE(c->DisplayPages[1].Channels[0].IsEmpty());
}

// The discrete logging period is the one the line's general record holds:
// 1.x records refuse 2 (1.3 to 1.7) or read it back as 0 (1.9, 1.10).
TEST(TestConfig, LoggingPeriodIsOneTheGeneralRecordKeeps) {
    struct Case {
        std::uint32_t Version;
        std::uint8_t Period;
    } const cases[] = {
        {RegVersion(1, 3, 2, 120), 0}, {RegVersion(1, 5, 3), 0}, {RegVersion(1, 7, 1), 0}, {RegVersion(1, 8, 1), 0},
        {RegVersion(1, 9, 4), 0},      {RegVersion(1, 10, 20), 0}, {RegVersion(2, 0, 5), 2}, {RegVersion(2, 1, 140), 2},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(VersionToText(k.Version));
        auto c = testsupport::ConfigBuilder(k.Version).AI(0).Pages(1, 4).Make();
        // Neither 0 nor 2, so both expected values prove that MakeTestConfig wrote the period
        // itself.
        c->DIOLogSpeed = 5;
        c->MakeTestConfig();
        EXPECT_EQ(c->DIOLogSpeed, k.Period);
        std::vector<std::uint8_t> record;
        c->ExportGeneral(k.Version, record);
        auto back = testsupport::ConfigBuilder(k.Version).AI(0).Pages(1, 4).Make();
        // A different start value again, so the match below can only come from the imported
        // record.
        back->DIOLogSpeed = 7;
        ASSERT_NO_THROW(back->ImportGeneral(record.data(), record.size()));
        EXPECT_EQ(back->DIOLogSpeed, k.Period);
    }
}

TEST(TestConfig, NewerDevicesGiveEachOutputItsOwnExpression) {
    testsupport::ConfigBuilder b(RegVersion(2, 1, 140));
    b.AI(0).DO(4).PowerSupplies(2).Pages(1, 8);
    auto c = b.Make();
    GiveSlots(*c);
    // Without power supplies the loop over IP at the end could run zero times and prove nothing.
    ASSERT_TRUE(c->Info.HasPowerSupplyChannels());
    c->MakeTestConfig();
    // Where outputs take expressions, no math input is needed: this device has no analog inputs,
    // and the output's own index 3 goes into the sine.
    EXPECT_EQ(c->DO[3].Expression, "sin(mt/30+3)<0");
    EXPECT_EQ(c->DO[3].ControlCode(), doctMath);
    EXPECT_EQ(c->DisplayPages[0].Channels[3].Channel.Kind, ckDO);
    for (const auto& ip : c->IP) EXPECT_EQ(ip.Event.LogMode(), 2);
}

// Saved to a file and opened again, the test setup must come back as built
// and save to the same bytes: every value it sets is one the device holds.
// 2.1.40 drives its outputs from math inputs, the others are resistance,
// current and frequency inputs of the newer lines.
TEST(TestConfig, SavedAndLoadedBackUnchanged) {
    struct Case {
        std::uint32_t Version;
        unsigned Trends;
    } const cases[] = {{RegVersion(2, 1, 40), 12}, {RegVersion(2, 1, 60), 12}, {RegVersion(2, 1, 140), 16}, {RegVersion(2, 1, 160), 20}};
    for (const auto& k : cases) {
        SCOPED_TRACE(VersionToText(k.Version));
        testsupport::ConfigBuilder b(k.Version);
        b.AI(6).AO(2).DI(3).DO(8).PowerSupplies(2).Pages(2, k.Trends);
        b.Device().Signals(AllSignals).Masks(Wiring3And4, 0, 0, 0, 0, 0);
        auto c = b.Make();
        GiveSlots(*c);
        c->Info.FactoryNumber = 12;
        // The kinds run from 0 to 4 with 3 twice, so one device mixes math inputs with the other
        // kinds in a single save.
        const std::uint8_t kinds[6] = {1, 2, 0, 3, 3, 4};
        for (std::size_t i = 0; i < 6; ++i) c->Info.AIChannels[i].Kind = kinds[i];
        c->Info.DIChannels[1].SetCounter(2, 1);
        ASSERT_NO_THROW(c->MakeTestConfig());
        // Where the event records keep no modes, none is set.
        if (!c->Info.HasEventLogOptions()) {
            for (const auto& ai : c->AI)
                for (const auto& e : ai.Events) EXPECT_EQ(e.LogMode | e.AckMode, 0);
        }
        // This has to come before the first save, because the loaded configuration is compared
        // with this same object.
        testsupport::AsTheDeviceHoldsIt(*c);

        // Declared outside the macro, which runs its statement in a block of its own; a variable
        // declared there would be gone afterwards.
        testsupport::FileBytes first;
        ASSERT_NO_THROW(first = testsupport::SaveConfigBytes(*c));
        TRegConfig back;
        ASSERT_NO_THROW(testsupport::LoadConfigBytes(back, first));
        // The list of differences is built only if the comparison fails, because the streamed
        // message is evaluated only then.
        EXPECT_TRUE(back == *c) << "differs in:" << testsupport::ConfigDifferences(back, *c);
        // The second save would also reveal a value that operator== passes over but the file
        // holds.
        EXPECT_TRUE(testsupport::SaveConfigBytes(back) == first);
    }
}

}  // namespace
