// The reset record that ends a configuration write and the clock record,
// as the emulator's control-record log receives them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ModbusMaster/ModbusMaster.h"
#include "model/Regconfig.h"
#include "model/Registratorinfo.h"
#include "operations/Regconfigop.h"
#include "platform/DateTime.h"
#include "support/EmulatorSession.h"
#include "tools/recorder-emulator/ControlRecords.h"
#include "tools/recorder-emulator/RecorderFunctions.h"

using namespace Registrator;
using emulator::Bytes;

namespace {

// Sends the reset and clock records to an emulated recorder and compares their number and bytes
// with tables. The operations object gets its firmware version, device-information bytes or clock
// set directly, so no version check has to run first. Function 102 carries the records, and the
// tests read them back from the control-record log after the call. The reset is formed from the
// firmware band, the parts asked for and the capabilities of configuration and device, and then
// moves the progress by one step.
constexpr std::uint8_t Unit = 4;

// Option word bits by capability.
constexpr std::uint32_t Schedule = 1u << 0, Timers = 1u << 3, Totalisers = 1u << 9, CPPanels = 1u << 10,
                        Tags = 1u << 13, KVD2v1 = 1u << 24, KVD2v2 = 1u << 27;

class ResetClock : public ::testing::Test {
protected:
    void SetUp() override {
        FStore = FRecorder.InstallRecorder();
        // Takes the store made a line earlier, so the order is fixed. It keeps control records in
        // a log of its own and lets other records of the same function through to the store.
        FControl = emulator::InstallControlRecords(Dev(), FStore);
        FLink = &FRecorder.Connect(testsupport::Link::Tcp);
    }
    emulator::Device& Dev() { return FRecorder.Dev(); }

    testsupport::EmulatorSession FRecorder{testsupport::Link::Tcp, Unit};
    std::shared_ptr<emulator::RecorderStore> FStore;
    std::shared_ptr<emulator::ControlRecordLog> FControl;
    ModbusMaster::CBaseModbus* FLink = nullptr;
};

// Below 1.5 the record is number 1 with two zero bytes, and parts and options have no effect. From
// 1.5 it is number 3: one byte filled from the feature bytes for 1.x, two bytes filled from the
// option words for 2.x. Parts acts as a mask on top: 0x05 lets just those two bits through and 0
// clears the record.
TEST_F(ResetClock, ResetRecordByFirmwareAndCapabilities) {
    struct Case {
        const char* Name;
        std::uint32_t Firmware;
        std::uint8_t Byte8, Byte9;  // feature bytes of the 1.x device-information record
        // In the 2.x rows the first byte follows the configuration alone: Schedule gives 0x05,
        // that is 0x01 plus 0x04, and adding Timers and Totalisers gives 0x0F. The second byte
        // needs the capability in both words, panels with tags giving 0x18 and indicators of one
        // kind 0x10. KVD2v1 against KVD2v2 gives 0.
        std::uint32_t ConfigOptions, DeviceOptions;
        std::uint8_t Parts;
        std::uint8_t Record;
        Bytes Sent;
    } cases[] = {
        {"1.3 takes the old reset", RegVersion(1, 3, 0), 0xFF, 0xFF, ~0u, ~0u, 0x3F, 1, {0x00, 0x00}},
        {"1.4 whatever the parts", RegVersion(1, 4, 9, 1), 0xFF, 0xFF, ~0u, ~0u, 0x00, 1, {0x00, 0x00}},
        {"1.7 by the feature bytes", RegVersion(1, 7, 2), 0x09, 0x04, 0, 0, 0x3F, 3, {0x1D}},
        {"1.7 totalisers from byte 8", RegVersion(1, 7, 2), 0x02, 0x00, 0, 0, 0x3F, 3, {0x03}},
        {"1.9 totalisers from byte 9", RegVersion(1, 9, 0), 0x00, 0x02, 0, 0, 0x3F, 3, {0x03}},
        {"1.5 only the parts asked", RegVersion(1, 5, 0), 0xFF, 0xFF, 0, 0, 0x05, 3, {0x05}},
        {"1.5 no parts", RegVersion(1, 5, 0), 0xFF, 0xFF, 0, 0, 0x00, 3, {0x00}},
        {"2.1 panels and tags in both", RegVersion(2, 1, 100), 0, 0,
         Schedule | Timers | Totalisers | CPPanels | Tags, CPPanels | Tags, 0x3F, 3, {0x0F, 0x18}},
        {"2.1 device without them", RegVersion(2, 1, 100), 0, 0,
         Schedule | Timers | Totalisers | CPPanels | Tags, 0, 0x3F, 3, {0x0F, 0x00}},
        {"2.1 tags only in the device", RegVersion(2, 1, 100), 0, 0, Schedule, Tags | CPPanels, 0x3F, 3, {0x05, 0x00}},
        {"2.1 indicators of the first kind", RegVersion(2, 1, 100), 0, 0, KVD2v1, KVD2v1, 0x3F, 3, {0x01, 0x10}},
        {"2.1 indicators of the second kind", RegVersion(2, 1, 100), 0, 0, KVD2v2, KVD2v2, 0x3F, 3, {0x01, 0x10}},
        {"2.1 indicators of different kinds", RegVersion(2, 1, 100), 0, 0, KVD2v1, KVD2v2, 0x3F, 3, {0x01, 0x00}},
        {"2.1 feature bytes not read", RegVersion(2, 1, 100), 0xFF, 0xFF, 0, ~0u, 0x3F, 3, {0x01, 0x00}},
        {"2.1 no parts", RegVersion(2, 1, 100), 0, 0, ~0u, ~0u, 0x00, 3, {0x00, 0x00}},
        {"2.3 has no upper limit", RegVersion(2, 3, 0), 0, 0,
         Schedule | Timers | Totalisers | CPPanels | Tags, CPPanels | Tags, 0x3F, 3, {0x0F, 0x18}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TRegConfigOp op;
        op.FirmwareVersion = c.Firmware;
        op.DeviceInfoRecord[8] = c.Byte8;
        op.DeviceInfoRecord[9] = c.Byte9;
        TRegConfig config;
        config.Info.Options = c.ConfigOptions;
        TRegInfo device;
        device.Options = c.DeviceOptions;
        // Cleared for each row, so the one record found below belongs to this row.
        FControl->Clear();
        EXPECT_TRUE(op.ResetAfterWrite(*FLink, Unit, config, device, TRegResetParts{c.Parts}, {}));
        const auto records = FControl->Records();
        // Ends the test here if the log is empty, since records[0] is read next.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].Number, c.Record);
        EXPECT_EQ(records[0].Data, c.Sent);
    }
}

// Takes 0 and the highest version below 1.3.0, which are refused alike.
TEST_F(ResetClock, ResetBeforeTheVersionGateIsRefused) {
    for (const std::uint32_t firmware : {0u, RegVersion(1, 2, 255, 255)}) {
        SCOPED_TRACE(firmware);
        TRegConfigOp op;
        op.FirmwareVersion = firmware;
        TRegConfig config;
        TRegInfo device;
        EXPECT_THROW(op.ResetAfterWrite(*FLink, Unit, config, device, TRegResetParts::All(), {}),
                     EMBUnsupportedOldVersion);
    }
    // Nothing was sent: the version decides the record's form, so it is checked before the
    // exchange.
    EXPECT_EQ(Dev().RequestCount(), 0u);
}

// The reset is the last step of a write's progress: 41 of 42 becomes 42 of 42, and the callback
// sees it once. A false result after a stop therefore doesn't mean that the recorder was left
// without the reset.
TEST_F(ResetClock, ResetStepsTheWritesProgressAndMayStopAfterSending) {
    TRegConfigOp op;
    op.FirmwareVersion = RegVersion(2, 1, 100);
    op.ProgressPosition = 41;
    op.ProgressMaximum = 42;
    TRegConfig config;
    TRegInfo device;
    std::vector<std::pair<std::int32_t, std::int32_t>> seen;
    const TRegProgressEvent stop = [&](std::int32_t position, std::int32_t maximum, bool& cancel) {
        seen.emplace_back(position, maximum);
        cancel = true;
    };
    EXPECT_FALSE(op.ResetAfterWrite(*FLink, Unit, config, device, TRegResetParts::All(), stop));
    EXPECT_EQ(seen, (std::vector<std::pair<std::int32_t, std::int32_t>>{{42, 42}}));
    EXPECT_EQ(FControl->Records().size(), 1u) << "the record went before the stop";
}

TEST_F(ResetClock, RefusedControlRecordIsNoSuccess) {
    // Replaces the log's handler with one that echoes the record number and a non-zero status.
    // Both calls below use function 102, so both must turn that status into an exception and not
    // return true.
    Dev().SetHandler(102, [](const Bytes& request) { return Bytes{102, request[1], 5}; });
    TRegConfigOp op;
    op.FirmwareVersion = RegVersion(1, 4, 0);
    op.Clock = [] { return rtl::EncodeDateTime(2025, 3, 9, 14, 5, 9, 0); };
    TRegConfig config;
    TRegInfo device;
    EXPECT_THROW(op.ResetAfterWrite(*FLink, Unit, config, device, TRegResetParts::All(), {}),
                 ModbusMaster::EMBServerException);
    EXPECT_THROW(op.SetTime(*FLink, Unit), ModbusMaster::EMBServerException);
}

// The eight bytes are weekday with Sunday as 0, day, month, year less 2000, a zero, second, minute
// and hour. The third row, a Thursday, gives 4, 29, 2, 24, 0, 59, 59, 23. The second row adds 990
// milliseconds to the first and expects the same bytes, so the fraction is cut and not rounded up
// to the next second.
TEST_F(ResetClock, ClockRecordCarriesTheLocalTimeToTheSecond) {
    struct Case {
        rtl::TDateTime When;
        Bytes Sent;
    } cases[] = {
        {rtl::EncodeDateTime(2025, 3, 9, 14, 5, 9, 0), {0x00, 0x09, 0x03, 0x19, 0x00, 0x09, 0x05, 0x0E}},
        {rtl::EncodeDateTime(2025, 3, 9, 14, 5, 9, 990), {0x00, 0x09, 0x03, 0x19, 0x00, 0x09, 0x05, 0x0E}},
        {rtl::EncodeDateTime(2024, 2, 29, 23, 59, 59, 0), {0x04, 0x1D, 0x02, 0x18, 0x00, 0x3B, 0x3B, 0x17}},
        {rtl::EncodeDateTime(2000, 1, 1, 0, 0, 0, 0), {0x06, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rtl::DateTimeToStr(c.When));
        TRegConfigOp op;  // no version gate needed
        // Captures c by reference, which holds because op is gone before the row changes.
        op.Clock = [&] { return c.When; };
        FControl->Clear();
        EXPECT_TRUE(op.SetTime(*FLink, Unit));
        const auto records = FControl->Records();
        ASSERT_EQ(records.size(), 1u);
        // The clock has record number 2; the resets use 1 and 3.
        EXPECT_EQ(records[0].Number, 2);
        EXPECT_EQ(records[0].Data, c.Sent);
    }
}

// At 1.4 the reset is record 1 and goes to the log, so the store must have nothing under that
// number.
TEST_F(ResetClock, ControlRecordsLeaveTheConfigurationRecords) {
    TRegConfigOp op;
    op.FirmwareVersion = RegVersion(1, 4, 0);
    TRegConfig config;
    TRegInfo device;
    ASSERT_TRUE(op.ResetAfterWrite(*FLink, Unit, config, device, TRegResetParts::All(), {}));
    EXPECT_FALSE(FStore->GetRecord(101, 1).has_value());
    // Other numbers of function 102 still reach the store.
    ModbusMaster::TModbusWriteRecordCommand write(102, 7, 0, {{0xAB}});
    // Number 7 is not a control record. The write goes out as function 102 and is found in the
    // store under 101.
    FLink->Transact(Unit, write);
    EXPECT_EQ(FStore->GetRecord(101, 7), Bytes{0xAB});
    // Still the one reset, so the ordinary write was not logged as a control record.
    EXPECT_EQ(FControl->Records().size(), 1u);
}

}  // namespace
