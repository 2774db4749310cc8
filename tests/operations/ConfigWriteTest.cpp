// Writing a whole configuration into the emulated recorder: the checks
// that come before anything is sent, where each part lands, what is left
// out, refusals and stops, and the round trip for every firmware line.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "ModbusMaster/ModbusMaster.h"
#include "model/Regconfig.h"
#include "model/Registratorinfo.h"
#include "operations/Regconfigop.h"
#include "platform/Stream.h"
#include "support/ConfigBuilder.h"
#include "support/ConfigDifferences.h"
#include "support/ConfigFileBytes.h"
#include "support/EmulatorSession.h"
#include "tools/recorder-emulator/ConfigProfiles.h"
#include "tools/recorder-emulator/DemoProfile.h"
#include "tools/recorder-emulator/LoginFunctions.h"
#include "tools/recorder-emulator/RecorderFunctions.h"
#include "tools/recorder-emulator/RecorderProfile.h"

using namespace Registrator;
using emulator::Bytes;
using testsupport::ConfigBuilder;

namespace {

// The emulator session is built with this address and each operation call passes it, so the two
// ends agree on who is spoken to.
constexpr std::uint8_t Unit = 3;


// Single bits of TRegInfo::Options, so a test can OR one in or mask one out without touching the
// others.
constexpr std::uint32_t PasswordProtection = 1u << 16, CPPanels = 1u << 10, Tags = 1u << 13, Schemes = 1u << 14,
                        Program = 1u << 15, UserTables = 1u << 19, KVD2v1 = 1u << 24,
                        KVD2v2 = 1u << 27;

// One record written with function 102 or 108, or one piece of a
// configuration record (106) or block.
struct TWrite {
    // Part of the comparison because the same record number means different places under 102 and
    // 108.
    std::uint8_t Function;
    std::uint32_t Number;  // record number, or the record of a 106 piece, or the block offset
    // Memberwise equality lets the tests compare whole vectors of writes, so a wrong order fails
    // just like a wrong number.
    friend bool operator==(const TWrite&, const TWrite&) = default;
};
// Used by the test framework when a comparison fails. The function is widened to unsigned because
// a std::uint8_t would be streamed as a character.
std::ostream& operator<<(std::ostream& out, const TWrite& w) {
    return out << "{" << unsigned{w.Function} << ", " << w.Number << "}";
}

// Consecutive record numbers under one function: Range(102, 16, 2) gives {102, 16} and {102, 17}.
// A count of 0 gives an empty list, which Join then passes over.
std::vector<TWrite> Range(std::uint8_t function, std::uint32_t first, std::uint32_t count) {
    std::vector<TWrite> out;
    for (std::uint32_t i = 0; i < count; ++i) out.push_back({function, first + i});
    return out;
}
// Concatenates in the order given, which is the order the writes are expected in. A lone write is
// passed as a list of one, {{102, 0}}.
std::vector<TWrite> Join(std::initializer_list<std::vector<TWrite>> parts) {
    std::vector<TWrite> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Gives each test its own emulated recorder, a store that keeps what was written and a TCP link to
// it. Tests set up a configuration, run WriteConfig, then compare the sequence from Writes() and
// often the stored bytes. Tests that loop over cases reuse one recorder, so they clear the request
// log before each write; otherwise Writes() would also return the writes of the cases before.
class ConfigWrite : public ::testing::Test {
protected:
    // The recorder's handlers and store go in before the link is opened. FLink keeps the address
    // of what Connect returns by reference, so it is not this fixture's to delete.
    void SetUp() override {
        FStore = FRecorder.InstallRecorder();
        FLink = &FRecorder.Connect(testsupport::Link::Tcp);
    }
    emulator::Device& Dev() { return FRecorder.Dev(); }
    // Puts a password on access level 1. The login store is returned so that a test can close the
    // access again between two writes; tests that need no such thing ignore it.
    std::shared_ptr<emulator::LoginStore> Protect() {
        auto login = emulator::InstallLogin(Dev());
        login->SetPassword(1, "Пароль");
        return login;
    }

    // A conversation that has identified a recorder of that firmware.
    static TRegConfigOp Conversation(std::uint32_t firmware) {
        TRegConfigOp op;
        op.Brand = 0;
        op.FirmwareVersion = firmware;
        return op;
    }

    // What the recorder was sent, in order; register reads and the login
    // are left out.
    std::vector<TWrite> Writes() const {
        std::vector<TWrite> out;
        for (const Bytes& p : FRecorder.Pdus()) {
            const std::uint8_t f = p[0];
            // Functions 106 and 108 each have two layouts and the request itself does not tell
            // which is used, so the test has to say through the two flags. Function 112 is a block
            // write in either case.
            const bool block = f == 112 || (f == 106 && FSchemeBlocks) || (f == 108 && FProgramBlock108);
            if (block)
                out.push_back({f, static_cast<std::uint32_t>(p[1] | p[2] << 8 | p[3] << 16 | p[4] << 24)});
            else if (f == 106)
                out.push_back({f, p[1]});
            else if (f == 102 || f == 108)
                for (std::size_t pos = 1; pos + 1 < p.size(); pos += 2u + p[pos + 1]) out.push_back({f, p[pos]});
        }
        return out;
    }

    testsupport::EmulatorSession FRecorder{testsupport::Link::Tcp, Unit};
    std::shared_ptr<emulator::RecorderStore> FStore;
    ModbusMaster::CBaseModbus* FLink = nullptr;
    // Both flags are read by Writes() and must match the firmware under test before it is called.
    // Left false, 106 is taken as a configuration record and 108 as a list of numbered records.
    bool FSchemeBlocks = false;
    bool FProgramBlock108 = false;
};

// Written means here that the version checks were passed and the write went on to the login; the
// other values stand for the exception classes a failed check throws.
enum class TOutcome { Written, Mismatch, Unsupported, TooNew, TooOld };

// The password callback is the probe: it declines, so a version that passes ends in a plain false
// with one question asked, while a version that fails throws with no question asked and no request
// sent.
TEST_F(ConfigWrite, VersionsAreCheckedBeforeThePasswordIsAsked) {
    // The first two version numbers must be equal, later ones may differ: 2.1.54 goes to 2.1.60,
    // but 2.0.5 does not go to 2.1.54. Support is judged before the match, so 1.7.0 to 1.8.2 is
    // reported as unsupported and not as a mismatch. Either side can be too new: 2.1.161 in the
    // configuration is refused although the device has 2.1.160.
    struct Case {
        std::uint32_t Config, Device;
        TOutcome Outcome;
        std::uint32_t Found;  // the version an unsupported-version failure names
    } cases[] = {
        {RegVersion(2, 1, 54), RegVersion(2, 1, 60), TOutcome::Written, 0},
        {RegVersion(1, 7, 3), RegVersion(1, 7, 0), TOutcome::Written, 0},
        {RegVersion(2, 2, 3, 255), RegVersion(2, 2, 0), TOutcome::Written, 0},
        {RegVersion(2, 0, 5), RegVersion(2, 1, 54), TOutcome::Mismatch, 0},
        {RegVersion(1, 9, 0), RegVersion(1, 10, 3), TOutcome::Mismatch, 0},
        {RegVersion(1, 8, 0), RegVersion(1, 8, 0), TOutcome::Unsupported, RegVersion(1, 8, 0)},
        {RegVersion(1, 7, 0), RegVersion(1, 8, 2), TOutcome::Unsupported, RegVersion(1, 8, 2)},
        {RegVersion(1, 10, 21), RegVersion(1, 10, 21), TOutcome::TooNew, RegVersion(1, 10, 21)},
        {RegVersion(1, 10, 20), RegVersion(1, 10, 21), TOutcome::TooNew, RegVersion(1, 10, 21)},
        {RegVersion(2, 1, 161), RegVersion(2, 1, 160), TOutcome::TooNew, RegVersion(2, 1, 161)},
        {RegVersion(2, 2, 4), RegVersion(2, 2, 0), TOutcome::TooNew, RegVersion(2, 2, 4)},
        {RegVersion(2, 1, 100), RegVersion(2, 3, 0), TOutcome::TooNew, RegVersion(2, 3, 0)},
        {RegVersion(1, 2, 0), RegVersion(1, 2, 255, 255), TOutcome::TooOld, RegVersion(1, 2, 255, 255)},
    };
    Protect();
    for (const Case& c : cases) {
        SCOPED_TRACE(VersionToText(c.Config) + " to " + VersionToText(c.Device));
        // Only the checks run: nothing is to be sent, and the version words
        // are set on devices of a supported line.
        auto config = ConfigBuilder(RegVersion(2, 1, 60)).Make();
        config->ChannelsLoaded = config->ExtrasLoaded = 0;
        config->Info.FirmwareVersion = c.Config;
        auto device = ConfigBuilder(RegVersion(2, 1, 60)).Make();
        device->Info.FirmwareVersion = c.Device;
        // Marks the device as one that needs a login; without a question being asked, a passed
        // check could not be told from a skipped one.
        device->Info.Options |= PasswordProtection;
        TRegConfigOp op = Conversation(c.Device);
        int asked = 0;
        // Returning false is the user's cancel. WriteConfig then returns false and throws nothing,
        // so the outcome keeps its initial value Written.
        const TRegPasswordEvent decline = [&](TRegConfigOp&, const TRegInfo&, bool&, std::string&, std::uint32_t&) {
            ++asked;
            return false;
        };
        Dev().ClearLog();
        TOutcome outcome = TOutcome::Written;
        std::uint32_t found = 0;
        std::string message;
        try {
            // The expectation is only evaluated when the call returns; a refused version leaves
            // through one of the handlers below.
            EXPECT_FALSE(op.WriteConfig(*FLink, Unit, *config, device->Info, {}, decline));
        } catch (const EMBUnsupportedOldVersion& e) {
            outcome = TOutcome::TooOld, found = e.Version();
        } catch (const EMBUnsupportedNewVersion& e) {
            outcome = TOutcome::TooNew, found = e.Version();
        } catch (const EMBUnsupportedVersion& e) {
            outcome = TOutcome::Unsupported, found = e.Version();
        } catch (const ERegConfigOp& e) {
            outcome = TOutcome::Mismatch, message = e.Message();
        }
        EXPECT_EQ(outcome, c.Outcome);
        if (outcome == TOutcome::Written) {
            EXPECT_EQ(asked, 1) << "the login follows the checks";
        } else {
            EXPECT_EQ(asked, 0);
            // The log was cleared just before the call, so a zero here means the refusal came from
            // the two version words alone, without any traffic.
            EXPECT_EQ(Dev().RequestCount(), 0u);
            // A mismatch concerns two versions and names neither as the culprit, so its cases
            // carry 0 and are checked by the message text below.
            if (c.Found) {
                EXPECT_EQ(found, c.Found);
            }
        }
        if (outcome == TOutcome::Mismatch) {
            // The highest byte of the version word is the first number, and the lowest byte is not
            // shown: RegVersion(2, 0, 5) becomes "2.0.5".
            const auto part = [](std::uint32_t v) {
                return std::to_string(v >> 24) + "." + std::to_string((v >> 16) & 0xFF) + "." +
                       std::to_string((v >> 8) & 0xFF);
            };
            // The line break belongs to the searched text, so that "2.1.5" would not be found
            // inside "2.1.54".
            EXPECT_NE(message.find("Конфигурация имеет версию " + part(c.Config) + "\r\n"), std::string::npos)
                << message;
            EXPECT_NE(message.find("версию ПО " + part(c.Device) + "\r\n"), std::string::npos) << message;
        }
    }
}

// Two preconditions with their own error numbers: id 1 for an operation that never identified a
// recorder, id 2 for device information that was never filled. Each half breaks just one of them,
// and neither may lead to a request.
TEST_F(ConfigWrite, RefusesAnUnidentifiedRecorderOrEmptyDeviceInformation) {
    auto config = ConfigBuilder(RegVersion(2, 1, 60)).Make();
    TRegInfo device;
    // Copied from the configuration so that the device information is in order and only the
    // identification is lacking.
    device.Assign(config->Info);
    TRegConfigOp never;  // never identified
    try {
        never.WriteConfig(*FLink, Unit, *config, device, {}, {});
        ADD_FAILURE() << "written without identification";
    } catch (const EMBInternalError& e) {
        EXPECT_NE(e.Message().find("\"error id 1\""), std::string::npos) << e.Message();
    }
    TRegConfigOp op = Conversation(RegVersion(2, 1, 60));
    TRegInfo empty;
    try {
        op.WriteConfig(*FLink, Unit, *config, empty, {}, {});
        ADD_FAILURE() << "written without device information";
    } catch (const EMBInternalError& e) {
        EXPECT_NE(e.Message().find("\"error id 2\""), std::string::npos) << e.Message();
    }
    // Checked once for both attempts, as the log is not cleared between them.
    EXPECT_EQ(Dev().RequestCount(), 0u);
}

// The configuration's own Info serves as the device information, so the counts on both sides are
// equal and only firmware and channel numbers decide the function, the first record and whether DO
// is sent at all.
TEST_F(ConfigWrite, ChannelListsLandWhereTheFirmwareKeepsThem) {
    // With up to 32 channels, 2.1.60 takes AI from 16, AO from 192, DI from 80 and DO from 48, all
    // with function 102. A 33rd AI would fall on 16 + 32 = 48, the first DO record; the lists of
    // more than 32 go with function 108, where the starts are 64 apart. In the 1.10 line DI starts
    // at 48 and DO at 80, the other way round. The cases ending in 255 are the last versions
    // before DO records appear.
    struct Case {
        const char* Name;
        std::uint32_t Firmware;
        unsigned AI, AO, DI, DO;
        std::vector<TWrite> Channels;  // after the general record, before IP and pages
    } cases[] = {
        {"32 of each: short numbering", RegVersion(2, 1, 60), 32, 32, 32, 32,
         Join({Range(102, 16, 32), Range(102, 192, 32), Range(102, 80, 32), Range(102, 48, 32)})},
        {"above 32: function 108", RegVersion(2, 1, 60), 33, 40, 33, 33,
         Join({Range(108, 0, 33), Range(108, 64, 40), Range(108, 192, 33), Range(108, 128, 33)})},
        {"1.10.6 outputs from 80", RegVersion(1, 10, 6), 4, 0, 4, 2, Join({Range(102, 16, 4), Range(102, 48, 4), Range(102, 80, 2)})},
        {"1.10.5.255 no outputs", RegVersion(1, 10, 5, 255), 4, 0, 4, 2, Join({Range(102, 16, 4), Range(102, 48, 4)})},
        {"2.1.53.255 no outputs", RegVersion(2, 1, 53, 255), 4, 0, 4, 2, Join({Range(102, 16, 4), Range(102, 80, 4)})},
        {"2.2 line no outputs", RegVersion(2, 2, 1), 4, 0, 4, 2, Join({Range(102, 16, 4), Range(102, 80, 4)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto config = ConfigBuilder(c.Firmware).AI(c.AI).AO(c.AO).DI(c.DI).DO(c.DO).Pages(2, 2).Make();
        config->ChannelsLoaded = 1;
        // Keeps the second part out, so the expected sequence ends with the pages.
        config->ExtrasLoaded = 0;
        TRegConfigOp op = Conversation(c.Firmware);
        Dev().ClearLog();
        ASSERT_TRUE(op.WriteConfig(*FLink, Unit, *config, config->Info, {}, {}));
        // The order is fixed: record 0 first, then the channel lists, then the two pages at 112
        // and 113.
        EXPECT_EQ(Writes(), Join({{{102, 0}}, c.Channels, Range(102, 112, 2)}));
    }
}

// Configuration and device differ in most counts, in each such case with fewer on the device, so a
// write that followed the configuration alone would send records the device has no place for.
TEST_F(ConfigWrite, FunctionListsTakeTheSmallerCountAndPartFlagsGateWholeParts) {
    const std::uint32_t fw = RegVersion(2, 1, 100);
    auto config = ConfigBuilder(fw).AI(2).DI(1).PowerSupplies(3).Pages(8, 2).Summators(4).Counters(3)
                      .Totalisers(4).Regulators(2).Timers(5).Make();
    // Leaves 1 of 3 power supplies, 6 of 8 pages, 1 of 4 totalisers, 2 of 5 timers and no
    // regulator at all. A count of 0 drops the list without an error.
    auto device = ConfigBuilder(fw).AI(2).DI(1).PowerSupplies(1).Pages(6, 2).Summators(2).Counters(3)
                      .Totalisers(1).Regulators(0).Timers(2).Make();
    const auto partOne = Join({{{102, 0}}, Range(102, 16, 2), Range(102, 80, 1), Range(102, 224, 1),
                               Range(102, 112, 6)});
    // No summator or counter records from 2.1.25 on.
    const auto partTwo = Join({Range(102, 160, 1), Range(102, 152, 2)});
    // ChannelsLoaded gates the general record, channels, power supplies and pages; ExtrasLoaded
    // gates totalisers and timers. With both at 0 the write still succeeds and sends nothing.
    struct Case {
        std::uint8_t Channels, Extras;
        std::vector<TWrite> Sent;
    } cases[] = {
        {1, 1, Join({partOne, partTwo})},
        {1, 0, partOne},
        {0, 1, partTwo},
        {0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Channels) + std::to_string(c.Extras));
        config->ChannelsLoaded = c.Channels;
        config->ExtrasLoaded = c.Extras;
        TRegConfigOp op = Conversation(fw);
        Dev().ClearLog();
        ASSERT_TRUE(op.WriteConfig(*FLink, Unit, *config, device->Info, {}, {}));
        EXPECT_EQ(Writes(), c.Sent);
    }
}

TEST_F(ConfigWrite, ScheduleNeedsItemsADeviceScheduleAndFirmware161) {
    struct Case {
        std::uint32_t Firmware;
        bool ConfigItems;
        bool DeviceSchedule;
        bool Sent;
    } cases[] = {
        {RegVersion(1, 6, 1), true, true, true},
        {RegVersion(1, 6, 0, 255), true, true, false},
        {RegVersion(1, 6, 1), false, true, false},
        {RegVersion(1, 6, 1), true, false, false},
        {RegVersion(2, 1, 60), true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(VersionToText(c.Firmware) + (c.ConfigItems ? " items" : "") + (c.DeviceSchedule ? " device" : ""));
        ConfigBuilder b(c.Firmware);
        if (c.ConfigItems) b.Schedule();
        auto config = b.Make();
        config->ChannelsLoaded = 0;
        config->ExtrasLoaded = 1;
        TRegInfo device;
        device.Assign(config->Info);
        // Only zero or not zero matters to these cases; the device count is set apart from the
        // configuration so that one can have a schedule without the other.
        device.ScheduleItemCount = c.DeviceSchedule ? 12 : 0;
        TRegConfigOp op = Conversation(c.Firmware);
        Dev().ClearLog();
        // The store outlives the case, so record 10 is emptied first. Bytes left by an earlier
        // case could otherwise pass for a fresh write. Records written with function 102 are kept
        // in the store under 101.
        FStore->SetRecord(101, 10, {});
        ASSERT_TRUE(op.WriteConfig(*FLink, Unit, *config, device, {}, {}));
        const auto w = Writes();
        // Counting instead of searching also catches a schedule that is sent twice.
        EXPECT_EQ(std::count(w.begin(), w.end(), TWrite{102, 10}), c.Sent ? 1 : 0);
        if (c.Sent) {
            rtl::TMemoryStream expected;
            // The expected bytes come from the same encoder at the same firmware, so this checks
            // the transport and the record number, not the encoding.
            config->SaveSchedule(c.Firmware, expected);
            const auto* bytes = static_cast<const std::uint8_t*>(expected.Memory());
            EXPECT_EQ(FStore->GetRecord(101, 10), Bytes(bytes, bytes + expected.Size()));
        }
    }
}

// Follows the program and the schemes through three firmware versions: program blocks by 108, then
// by 112, and at last both parts as pieces of configuration records 3 and 1.
TEST_F(ConfigWrite, ProgramAndSchemesGoAsBlocksOnOlderFirmware) {
    struct Case {
        std::uint32_t Firmware;
        std::uint8_t ProgramFunction;  // 106 = configuration record 3
        std::uint8_t SchemeFunction;   // 106 block, or configuration record 1
        bool SchemeBlock;
    } cases[] = {
        {RegVersion(2, 1, 100), 108, 106, true},
        {RegVersion(2, 1, 110), 112, 106, true},
        {RegVersion(2, 1, 127), 106, 106, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(VersionToText(c.Firmware));
        auto config = ConfigBuilder(c.Firmware).Schemes().Make();
        config->ChannelsLoaded = 0;
        config->ExtrasLoaded = 1;
        // The same Info is passed as the device information below, so this one bit puts the
        // program on both sides.
        config->Info.Options |= Program;
        // 300 bytes are more than one piece of either kind holds, so the program has to be split
        // and the offsets of later pieces are tested too.
        config->KSX.Program.assign(300, 0x5A);
        config->KSX.Header = {1, 12, 0, 0, 0, 0, 0, 0, 0x2C, 0x01, 0, 0};
        TRegConfigOp op = Conversation(c.Firmware);
        // Writes() has to read 106 and 108 the way this firmware uses them, so the flags are set
        // for each case anew.
        FSchemeBlocks = c.SchemeBlock;
        FProgramBlock108 = c.ProgramFunction == 108;
        std::vector<std::uint8_t> blockFunctions{112};
        if (c.SchemeBlock) blockFunctions.push_back(106);
        if (FProgramBlock108) blockFunctions.push_back(108);
        // The emulator has the same ambiguity as Writes(): functions named here are taken as block
        // writes, so 106 and 108 may only be listed when the case sends blocks with them.
        FStore->SetBlockWriteFunctions(blockFunctions);
        Dev().ClearLog();
        ASSERT_TRUE(op.WriteConfig(*FLink, Unit, *config, config->Info, {}, {}));

        rtl::TMemoryStream program, schemes;
        config->SaveKSX(c.Firmware, program);
        config->SaveMS(c.Firmware, schemes);
        const auto bytesOf = [](rtl::TMemoryStream& s) {
            const auto* b = static_cast<const std::uint8_t*>(s.Memory());
            return Bytes(b, b + s.Size());
        };
        // Builds the expected pieces of one part. A part of 312 bytes gives offsets 0 and 246 as a
        // block, but its record number twice as a configuration record. An empty part gives no
        // piece.
        const auto pieces = [](std::uint8_t f, std::int64_t size, bool block, std::uint32_t record) {
            std::vector<TWrite> out;
            const std::int64_t step = block ? 246 : 248;
            for (std::int64_t at = 0; at < size; at += step)
                out.push_back({f, block ? static_cast<std::uint32_t>(at) : record});
            return out;
        };
        const bool programBlock = c.ProgramFunction != 106;
        // The program goes before the schemes, whichever way each is sent.
        EXPECT_EQ(Writes(), Join({pieces(c.ProgramFunction, program.Size(), programBlock, 3),
                                  pieces(c.SchemeFunction, schemes.Size(), c.SchemeBlock, 1)}));
        // Blocks are kept by the function that wrote them, configuration records by their number.
        // Comparing the whole content shows that the pieces were put together at the right
        // offsets.
        EXPECT_EQ(programBlock ? FStore->Block(c.ProgramFunction) : FStore->GetConfigRecord(3), bytesOf(program));
        EXPECT_EQ(c.SchemeBlock ? FStore->Block(106) : FStore->GetConfigRecord(1), bytesOf(schemes));
    }
}

// The recorder answers such a write with an ordinary reply that carries a non-zero code, so a
// write that did not look at the code would report success.
TEST_F(ConfigWrite, ARecordTheRecorderRefusesIsAnErrorNamingIt) {
    const std::uint32_t fw = RegVersion(2, 1, 60);
    auto config = ConfigBuilder(fw).AI(3).Pages(3, 2).Make();
    config->ChannelsLoaded = 1;
    config->ExtrasLoaded = 0;
    // Record 0 is the general record and has no prefix. 17 is 16 + 1, the second input, named by
    // its own name at index 1. 113 is 112 + 1, the second page, shown counted from one as "2"
    // inside the prefix of the page list.
    struct Case {
        std::uint8_t Refused;
        std::string Start;  // how the message begins
    } cases[] = {
        {0, ""},
        {17, "Конфигурация \"" + config->Info.AINames.Strings(1) + "\":\n"},
        {113, "Конфигурация \"Страница \":\nКонфигурация \"2\":\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(unsigned{c.Refused});
        // Takes over function 102 for the whole case and stores nothing. It echoes the record
        // number and adds the code, 4 for the chosen record and 0 for the rest. It holds the
        // current case by reference, so it is installed again on each pass.
        Dev().SetHandler(102, [&](const Bytes& request) {
            return Bytes{102, request[1], static_cast<std::uint8_t>(request[1] == c.Refused ? 4 : 0)};
        });
        TRegConfigOp op = Conversation(fw);
        try {
            op.WriteConfig(*FLink, Unit, *config, config->Info, {}, {});
            ADD_FAILURE() << "a refused record was taken for success";
        } catch (const rtl::Exception& e) {
            const std::string m = e.Message();
            // Searching backwards from position 0 is a test for a prefix. The empty start of the
            // first case matches any message, so that case rests on the text checked next.
            EXPECT_EQ(m.rfind(c.Start, 0), 0u) << m;
            EXPECT_NE(m.find("Запись " + std::to_string(c.Refused) + " отклонена регистратором (код 4)"),
                      std::string::npos)
                << m;
        }
    }
}

// A timeout arises in the transport, below the code that knows which record is being written. The
// test wants it passed on as another exception class, with the page list and the page named in
// front.
TEST_F(ConfigWrite, TimeoutInThePagesCarriesTheirPrefix) {
    const std::uint32_t fw = RegVersion(2, 1, 60);
    auto config = ConfigBuilder(fw).AI(1).Pages(2, 2).Make();
    config->ChannelsLoaded = 1;
    config->ExtrasLoaded = 0;
    // Set before the write so that the swallowed requests do not hold up the test for the usual
    // waiting time.
    FLink->SetReplyTimeout(100);
    // The general record and the input go; every request from the first page on is swallowed.
    emulator::Fault swallow;
    swallow.Kind = emulator::FaultKind::NoReply;
    swallow.Function = 102;
    // Counted among the requests of function 102: record 0 is the first, input record 16 the
    // second, page record 112 the third.
    swallow.Nth = 3;
    swallow.Count = 0;
    Dev().AddFault(swallow);
    TRegConfigOp op = Conversation(fw);
    try {
        op.WriteConfig(*FLink, Unit, *config, config->Info, {}, {});
        ADD_FAILURE() << "no failure";
    } catch (const ModbusMaster::EMBError& e) {
        ADD_FAILURE() << "the transport's class came through: " << e.Message();
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message().rfind("Конфигурация \"Страница \":\nКонфигурация \"1\":\n", 0), 0u) << e.Message();
    }
}

// Progress is reported against a maximum worked out in advance from the counts, and that maximum
// includes steps which this firmware then skips. The position therefore ends below it on a
// complete write.
TEST_F(ConfigWrite, ProgressCountsEveryRecordAndMayStopTheWrite) {
    const std::uint32_t fw = RegVersion(2, 1, 100);
    auto config = ConfigBuilder(fw).AI(4).AO(2).DI(3).DO(2).PowerSupplies(1).Pages(4, 2).Summators(2)
                      .Counters(1).Totalisers(3).Timers(2).Tablo().Make();
    config->ChannelsLoaded = config->ExtrasLoaded = 1;
    // 4 AI + 2 AO + 3 DI + 2 DO + 1 IP + 4 pages + tablo + 2 SM + 1 CT + 3 TTL + 2 TMR + 3
    const std::int32_t maximum = 4 + 2 + 3 + 2 + 1 + 4 + 1 + 2 + 1 + 3 + 2 + 3;
    std::vector<std::pair<std::int32_t, std::int32_t>> seen;
    TRegConfigOp op = Conversation(fw);
    // Records each report and leaves the cancel flag alone, so the write runs to its end.
    ASSERT_TRUE(op.WriteConfig(*FLink, Unit, *config, config->Info,
                               [&](std::int32_t p, std::int32_t m, bool&) { seen.emplace_back(p, m); }, {}));
    ASSERT_FALSE(seen.empty());
    // The first report comes before the maximum is set, so both numbers are 0.
    EXPECT_EQ(seen.front(), std::make_pair(0, 0));
    // Neither the schedule and the reset nor, from 2.1.25, summators and counters are sent here.
    const std::int32_t sent = maximum - 2 - 3;
    EXPECT_EQ(seen.back(), std::make_pair(sent, maximum));
    // One report for each of the 23 steps and the opening (0, 0) make 24, so no step may report
    // twice or stay silent.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(sent + 1));

    // A stop after the first analog input: only the general record and that input went.
    Dev().ClearLog();
    int calls = 0;
    TRegConfigOp stopped = Conversation(fw);
    EXPECT_FALSE(stopped.WriteConfig(*FLink, Unit, *config, config->Info,
                                     [&](std::int32_t, std::int32_t, bool& cancel) { cancel = ++calls == 3; }, {}));
    EXPECT_EQ(Writes(), (std::vector<TWrite>{{102, 0}, {102, 16}}));
}

// The configuration holds two of each kind, so if both lists were sent their records from 160 on
// would overwrite each other. 1.5.3 sends summators from 144 and counters from 160; 1.9.4 sends
// only totalisers, from 160.
TEST_F(ConfigWrite, BelowTwoCountersAndTotalisersNeverShareTheirRecords) {
    struct Case {
        std::uint32_t Firmware;
        std::vector<TWrite> Sent;
        bool Counters;  // the records from 160 are the counters'
    } cases[] = {
        {RegVersion(1, 5, 3), Join({Range(102, 144, 2), Range(102, 160, 2)}), true},
        {RegVersion(1, 9, 4), Range(102, 160, 2), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(VersionToText(c.Firmware));
        auto config = ConfigBuilder(c.Firmware).AI(2).DI(2).Summators(2).Counters(2).Totalisers(2).Make();
        config->ChannelsLoaded = 0;
        config->ExtrasLoaded = 1;
        TRegConfigOp op = Conversation(c.Firmware);
        Dev().ClearLog();
        ASSERT_TRUE(op.WriteConfig(*FLink, Unit, *config, config->Info, {}, {}));
        EXPECT_EQ(Writes(), c.Sent);
        // The list of writes cannot tell a counter from a totaliser at the same number, so the
        // content decides. Record 161 is 160 + 1 and is compared with the export of index 1.
        std::vector<std::uint8_t> expected;
        if (c.Counters)
            config->ExportCTRecord(c.Firmware, 1, expected);
        else
            config->ExportTTLRecord(c.Firmware, 1, expected);
        EXPECT_EQ(FStore->GetRecord(101, 161), expected);
    }
}

// A small configuration for a recorder whose access level 1 is protected
// by "Пароль", and what its write sends once the level is open.
constexpr std::uint32_t ProtectedFirmware = RegVersion(2, 1, 60);
// The protection bit is set in Info, which the tests also pass as the device information; that is
// what brings the password question into the write.
std::unique_ptr<TRegConfig> ProtectedConfig() {
    auto config = ConfigBuilder(ProtectedFirmware).AI(2).Pages(1, 2).Make();
    config->ChannelsLoaded = 1;
    config->ExtrasLoaded = 0;
    config->Info.Options |= PasswordProtection;
    return config;
}
// Four writes in all: the general record, inputs at 16 and 17, and the page at 112.
const std::vector<TWrite> ProtectedWrites = Join({{{102, 0}}, Range(102, 16, 2), Range(102, 112, 1)});

// The three endings are kept apart: a right password writes everything, a wrong one throws
// EMBAuthPasswordError, a cancel returns false. The wrong one differs only in its first letter's
// case, so the comparison must not ignore case.
TEST_F(ConfigWrite, AProtectedRecorderIsWrittenOnlyAfterTheRightPassword) {
    const std::uint32_t fw = ProtectedFirmware;
    const auto config = ProtectedConfig();
    auto login = Protect();
    enum class TEnd { Written, Refused, Declined };
    struct Case {
        const char* Answer;  // nullptr: the user cancels
        TEnd End;
    } cases[] = {{"Пароль", TEnd::Written}, {"пароль", TEnd::Refused}, {nullptr, TEnd::Declined}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Answer ? c.Answer : "cancel");
        // The cache and the open access both outlive a case. Without clearing them, the success of
        // the first case could let the next ones in without their answer being tried.
        TRegConfigOp::ClearCredentialCache();
        login->CloseAll();
        Dev().ClearLog();
        const TRegPasswordEvent ask = [&](TRegConfigOp&, const TRegInfo&, bool&, std::string& password,
                                          std::uint32_t&) {
            if (!c.Answer) return false;
            password = c.Answer;
            return true;
        };
        TRegConfigOp op = Conversation(fw);
        TEnd end = TEnd::Written;
        try {
            if (!op.WriteConfig(*FLink, Unit, *config, config->Info, {}, ask)) end = TEnd::Declined;
        } catch (const EMBAuthPasswordError&) {
            end = TEnd::Refused;
        }
        EXPECT_EQ(end, c.End);
        // In the two failing cases the list must be empty, so not even the general record may go
        // out before the login.
        const auto w = Writes();
        if (c.End == TEnd::Written)
            EXPECT_EQ(w, ProtectedWrites);
        else
            EXPECT_TRUE(w.empty());
    }
}

// The write of a protected recorder whose remembered password cannot be
// unprotected asks for the password again and is written with it.
TEST_F(ConfigWrite, ASpoiledRememberedPasswordIsAskedForAndTheWriteGoes) {
    // The failure switch and the credential cache are not part of the fixture and would reach into
    // later tests. A destructor resets them even when an ASSERT leaves the test early.
    struct TRestore {
        ~TRestore() {
            SetCachedPasswordUnprotectFails(false);
            TRegConfigOp::ClearCredentialCache();
        }
    } restore;
    const std::uint32_t fw = ProtectedFirmware;
    const auto config = ProtectedConfig();
    auto login = Protect();
    std::vector<std::string> offered;  // what the password field held when asked
    // Notes what was offered before overwriting it, then asks for the password to be remembered,
    // so that the first write leaves something in the cache for the second to fail on.
    const TRegPasswordEvent ask = [&](TRegConfigOp&, const TRegInfo&, bool& remember, std::string& password,
                                      std::uint32_t&) {
        offered.push_back(password);
        remember = true;
        password = "Пароль";
        return true;
    };
    TRegConfigOp::ClearCredentialCache();
    TRegConfigOp first = Conversation(fw);
    ASSERT_TRUE(first.WriteConfig(*FLink, Unit, *config, config->Info, {}, ask));
    // One question so far, which makes the second entry expected below the work of the second
    // write.
    ASSERT_EQ(offered.size(), 1u);

    // The access opened by the first write has to be closed, or the second write would need no
    // password and never touch the cache.
    login->CloseAll();
    SetCachedPasswordUnprotectFails(true);
    Dev().ClearLog();
    // Emptied so that the comparison at the end proves the second write and not what the first one
    // left behind.
    FStore->SetRecord(101, 17, {});
    TRegConfigOp second = Conversation(fw);
    ASSERT_TRUE(second.WriteConfig(*FLink, Unit, *config, config->Info, {}, ask));
    // The second entry is empty as well: a password that cannot be recovered is not offered, and
    // nothing in its place.
    EXPECT_EQ(offered, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(Writes(), ProtectedWrites);
    std::vector<std::uint8_t> expected;
    config->ExportAIRecord(fw, 1, expected);
    EXPECT_EQ(FStore->GetRecord(101, 17), expected);
}

// An emulated recorder serving a profile over TCP, identified and its
// device information read, as a configurator finds it.
struct TProfileRecorder {
    explicit TProfileRecorder(const emulator::RecorderProfile& profile) {
        Store = Session.InstallProfile(profile);
        Link = &Session.Connect(testsupport::Link::Tcp);
        Op.Identify(*Link, Unit);
        // The result is kept for the test to assert on, since a constructor cannot return it.
        // Device is filled here, and Blank and Prepare rely on it.
        Identified = Op.ReadDeviceInfo(*Link, Unit, {}, &Device);
    }
    // The device's own configuration at its defaults: what a read starts
    // from, so parts the device lacks stay as they were.
    void Blank(TRegConfig& c) const {
        c.Info.Assign(Device);
        c.ResizeToDeviceInfo();
        c.SetDefaults();
    }
    // A whole configuration to write: a few settings every line carries,
    // and nothing its records cannot hold.
    void Prepare(TRegConfig& c, const std::string& description) const {
        Blank(c);
        c.Empty = 0;
        c.DIOLogSpeed = 1;
        c.DisplayTimeScale = 3;
        // Older firmware is given no description: it would not come back from the recorder, and
        // the comparison after the round trip would report it.
        if (Device.FirmwareVersion >= RegVersion(1, 7, 0)) c.DeviceDescription = description;
        // Comes after the settings, so that these too are brought to what the records can carry
        // before anything is compared.
        testsupport::AsTheDeviceHoldsIt(c);
        // The scheme block's head holds its own layout, set when it is
        // saved, and == compares it: save once so the head is the one the
        // recorder gives back.
        if ((Device.Options & Schemes) != 0) {
            rtl::TMemoryStream stream;
            c.SaveMS(Device.FirmwareVersion, stream);
            // Saving leaves the stream at its end; without going back to the start, the load would
            // find nothing to read.
            stream.SetPosition(0);
            c.LoadMS(stream);
        }
        // Both parts are marked as loaded, otherwise the write would succeed without sending the
        // parts left at 0.
        c.ChannelsLoaded = c.ExtrasLoaded = 1;
    }

    testsupport::EmulatorSession Session{testsupport::Link::Tcp, Unit};
    std::shared_ptr<emulator::RecorderStore> Store;
    ModbusMaster::CBaseModbus* Link = nullptr;
    TRegConfigOp Op;
    TRegInfo Device;
    bool Identified = false;
};

// Written with the device's own encoders and read back from the recorder
// by the configuration read, every firmware line gives the configuration
// it started from, once that holds only what the line's records carry.
TEST_F(ConfigWrite, RoundTripOnEveryFirmwareLine) {
    for (const std::string& name : emulator::RecorderProfileNames()) {
        SCOPED_TRACE(name);
        TProfileRecorder rec(emulator::MakeRecorderProfile(name));
        ASSERT_TRUE(rec.Identified);
        TRegConfig config;
        rec.Prepare(config, "Линия " + name);
        ASSERT_TRUE(rec.Op.WriteConfig(*rec.Link, Unit, config, rec.Device, {}, {}));

        TRegConfig back;
        // The read starts from the device's defaults and not from the written configuration, so a
        // setting that was never sent shows up as a difference.
        rec.Blank(back);
        ASSERT_TRUE(rec.Op.ReadConfig(*rec.Link, Unit, {}, back));
        EXPECT_EQ(testsupport::ConfigDifferences(back, config), "");
    }
}

// Remote indicators of the second format and user tables go as
// configuration records 4 and 2; filled, written and read back they are
// what was written, and the recorder holds their very bytes.
TEST_F(ConfigWrite, IndicatorsAndUserTablesRoundTrip) {
    TProfileRecorder rec(emulator::MakeConfigProfile("2.1.127"));
    ASSERT_TRUE(rec.Identified);
    const std::uint32_t v = rec.Device.FirmwareVersion;
    // Both options are preconditions of the test. On a profile without them the two records would
    // not be the subject of the write and the comparisons would prove nothing.
    ASSERT_NE(rec.Device.Options & KVD2v2, 0u);
    ASSERT_NE(rec.Device.Options & UserTables, 0u);
    TRegConfig config;
    rec.Prepare(config, "Индикаторы");

    // The extreme addresses and display times, an empty and a Cyrillic text.
    config.KVD2v2.AddDevice({1, 1})->Displays = {{0, ""}, {255, "\xD2\xE5\xEC\xEF 1"}, {17, "AI1*2"}};
    config.KVD2v2.AddDevice({247, 0})->Displays = {{30, "DI1"}};
    // Tables 0 and 2 are filled below, so three must exist. Table 1 stays as it was, which tests
    // that an unused table between two used ones keeps its place.
    ASSERT_GE(config.UserTables.Tables.size(), 3u);
    // AddPoint makes room for a point and the last element is then overwritten, so the table does
    // its own growing and the points keep the order of the list.
    const auto fill = [](TRegUserTable& t, const std::string& name, std::initializer_list<TRegTablePoint32> points) {
        t.SetName(name);
        for (const auto& p : points) {
            t.AddPoint();
            t.Points.back() = p;
        }
    };
    fill(config.UserTables.Tables[0], "Расход", {{-40.5f, 0}, {0, 12.25f}, {100, 1e6f}});
    // A table with a point but no name: an empty name must not make the table count as unused.
    fill(config.UserTables.Tables[2], "", {{1, -1}});
    // Makes sure first that the extreme values are allowed, so a later failure points at the write
    // or the read.
    ASSERT_NO_THROW(config.KVD2v2.Check());
    ASSERT_TRUE(rec.Op.WriteConfig(*rec.Link, Unit, config, rec.Device, {}, {}));

    // Encoded for the recorder's own firmware, as the write does it, to be compared byte for byte
    // with configuration records 4 and 2.
    rtl::TMemoryStream indicators, tables;
    config.SaveKVD2v2(v, indicators);
    config.SaveUserTables(v, tables);
    EXPECT_EQ(rec.Store->GetConfigRecord(4), testsupport::StreamBytes(indicators));
    EXPECT_EQ(rec.Store->GetConfigRecord(2), testsupport::StreamBytes(tables));

    TRegConfig back;
    rec.Blank(back);
    ASSERT_TRUE(rec.Op.ReadConfig(*rec.Link, Unit, {}, back));
    // Compared directly as well, so a failure tells which of the two parts was lost before the
    // general comparison speaks.
    EXPECT_TRUE(back.KVD2v2 == config.KVD2v2);
    EXPECT_TRUE(back.UserTables == config.UserTables);
    EXPECT_EQ(back.UserTables.Tables[0].GetName(), "Расход");
    EXPECT_EQ(testsupport::ConfigDifferences(back, config), "");
}

// A write that breaks off in one of its large parts (the indicators, the
// program, the user tables, the schemes, each sent as configuration records
// or blocks) names the part, as the channel lists name their record, so the
// retry box says where it stopped: on every firmware line and the demo
// recorder, whichever part comes last.
TEST_F(ConfigWrite, AWriteBrokenOffInALargePartNamesThePart) {
    std::vector<std::string> lines = emulator::ConfigProfileNames();
    lines.push_back("demo");
    const auto profileOf = [](const std::string& line) {
        return line == "demo" ? emulator::MakeDemoProfile() : emulator::MakeConfigProfile(line);
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        // Declared outside the block so that it outlives the recorder of the clean write, which is
        // gone before the faulty ones are set up.
        std::vector<Bytes> sent;
        {
            TProfileRecorder clean(profileOf(line));
            ASSERT_TRUE(clean.Identified);
            TRegConfig config;
            clean.Prepare(config, "Цех");
            // Drops the requests of the identification, so that counting starts with the write,
            // just as the fault is added only after the identification in the second pass.
            clean.Session.Dev().ClearLog();
            ASSERT_TRUE(clean.Op.WriteConfig(*clean.Link, Unit, config, clean.Device, {}, {}));
            sent = clean.Session.Pdus();
        }
        // The first request of each large part, as the how-manieth of its
        // function; and the write's last request, whatever it is.
        std::vector<std::pair<std::uint8_t, unsigned>> faults;
        std::map<std::uint8_t, unsigned> counts;
        int part = -1;
        for (const Bytes& p : sent) {
            const unsigned nth = ++counts[p[0]];
            // Configuration records (106, the record number first) and program blocks (112).
            const bool large = p[0] == 106 || p[0] == 112;
            // Adding 1000 keeps record numbers apart from the bare function code 112: record 3 is
            // 1003, record 1 is 1001. Two records sent one after the other with 106 thus count as
            // two parts.
            const int key = p[0] == 106 ? 1000 + p[1] : p[0];
            // Later pieces of the same part have the same key and add no further fault.
            if (large && key != part) faults.emplace_back(p[0], nth);
            // A small request in between resets the key, so a large part that follows it is taken
            // as a new one.
            part = large ? key : -1;
        }
        ASSERT_FALSE(sent.empty());
        // After the loop the count of a function is also the position of its last request. When
        // the last part fits into one request, this repeats a fault already in the list, which
        // does no harm.
        faults.emplace_back(sent.back()[0], counts[sent.back()[0]]);
        for (const auto& [function, nth] : faults) {
            SCOPED_TRACE(testing::Message() << "function " << unsigned{function} << ", request " << nth);
            TProfileRecorder rec(profileOf(line));
            ASSERT_TRUE(rec.Identified);
            TRegConfig config;
            rec.Prepare(config, "Цех");
            rec.Link->SetReplyTimeout(100);
            // The request with this position is swallowed and so are those after it, so sending it
            // again does not rescue the write.
            rec.Session.Dev().AddFault({emulator::FaultKind::NoReply, function, nth, 0, 0});
            try {
                rec.Op.WriteConfig(*rec.Link, Unit, config, rec.Device, {}, {});
                ADD_FAILURE() << "an unanswered part was taken for success";
            } catch (const rtl::Exception& e) {
                // Only the common beginning is checked, as the name that follows depends on the
                // part, and the last request may belong to any of them.
                EXPECT_EQ(e.Message().rfind("Конфигурация \"", 0), 0u) << e.Message();
            }
        }
    }
}

}  // namespace
