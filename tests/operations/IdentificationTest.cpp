// Identification by function 43/14 and the firmware gate on the
// device-information record, against the emulator over TCP.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ModbusMaster/ModbusMaster.h"
#include "operations/Regconfigop.h"
#include "platform/Format.h"
#include "support/EmulatorSession.h"
#include "tools/recorder-emulator/RecorderFunctions.h"

using namespace Registrator;
using emulator::Bytes;
using emulator::Version;

namespace {

// Runs the operations object's Identify and CheckVersion against an emulated recorder and checks
// the outcome, the fields left in the object and the wording of the refusals. A test first puts
// identification objects or a device-information record into the emulator's store, or scripts a
// raw reply, and then makes the call over the link opened in SetUp. The store is shared with the
// emulator, so a change there shows in the next exchange. The version table has rows on both sides
// of the firmware limits, so a moved limit breaks a row.
constexpr std::uint8_t Unit = 1;

// GoogleTest builds a new fixture for each test, so no store content or scripted reply carries
// over from one test to the next.
class Identification : public ::testing::Test {
protected:
    void SetUp() override {
        FStore = FRecorder.InstallRecorder();
        FLink = &FRecorder.Connect(testsupport::Link::Tcp);
    }
    // Refusal messages start with the link's description of the unit. FLink is null until SetUp
    // has run, so this can't be used in a member initialiser.
    std::string Prefix() const { return FLink->GetDescription(Unit) + ": "; }

    testsupport::EmulatorSession FRecorder{testsupport::Link::Tcp, Unit};
    std::shared_ptr<emulator::RecorderStore> FStore;
    // Points at the link Connect returned and is not freed here.
    ModbusMaster::CBaseModbus* FLink = nullptr;
};

// A product must begin with a family's prefix and the vendor must fit that family. The vendor name
// in the second row is accepted with both families, so there the product decides the brand. The
// refused rows cover letter case, a prefix that isn't at the start, vendor and product of
// different families, and a product lacking the hyphen that ends its prefix.
TEST_F(Identification, AcceptsTheTwoFamiliesOnly) {
    struct Case {
        const char* Vendor;
        const char* Product;
        int Brand;  // -1 refused
    } cases[] = {
        {"Varnoko", "Varnoko-TL-2000", 0}, {"Kelvarin", "Varnoko-TL-1", 0},  {"Kelvarin", "Dorvel-540M", 1},
        {"Dorvel", "Dorvel-540", 1},       {"varnoko", "Varnoko-TL-1", -1},  {"Varnoko", "X-Varnoko-TL-1", -1},
        {"Varnoko", "Dorvel-540", -1},     {"Dorvel", "Varnoko-TL-1", -1},   {"Varnoko", "Varnoko-TL", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Vendor) + " " + c.Product);
        FStore->SetIdentification({{0, c.Vendor}, {1, c.Product}, {2, "1.0"}});
        TRegConfigOp op;
        if (c.Brand >= 0) {
            op.Identify(*FLink, Unit);
            EXPECT_EQ(op.Brand, c.Brand);
        } else {
            try {
                op.Identify(*FLink, Unit);
                ADD_FAILURE() << "accepted";
            } catch (const EMBUnsupportedDevice& e) {
                EXPECT_EQ(e.Message(), Prefix() + "Неподдерживаемое устройство\r\n\n" + c.Vendor + "\n" + c.Product + "\n1.0");
            }
            // A refusal leaves Brand at the value a new object has.
            EXPECT_EQ(op.Brand, 3);
        }
        // Checked after both outcomes: the three texts are stored even when the family is refused,
        // so a caller can still show them.
        EXPECT_EQ(op.VendorName, c.Vendor);
        EXPECT_EQ(op.ProductCode, c.Product);
        EXPECT_EQ(op.Revision, "1.0");
    }
}

// With the revision object absent the refusal stores nothing, in contrast to the family refusal
// above, which leaves the new texts. Vendor and product name a known family, so the missing third
// object is the cause. The message lists the two texts that did arrive.
TEST_F(Identification, TwoObjectsAreRefusedAndLeaveTheTexts) {
    FStore->SetIdentification({{0, "Varnoko"}, {1, "Varnoko-TL-1"}});
    TRegConfigOp op;
    op.VendorName = "before";
    try {
        op.Identify(*FLink, Unit);
        ADD_FAILURE() << "accepted";
    } catch (const ERegConfigOp& e) {
        EXPECT_EQ(e.Message(), Prefix() + "Неподдерживаемое устройство\r\n\nVarnoko\nVarnoko-TL-1");
    }
    EXPECT_EQ(op.VendorName, "before");
    EXPECT_EQ(op.Brand, 3);
}

TEST_F(Identification, ObjectLookUp) {
    // Object 1 twice, object 2 absent, a last object cut short.
    FRecorder.Dev().ScriptReply(43, {43, 14, 1, 1, 0, 0, 4, 1, 1, 'a', 1, 1, 'b', 0, 2, 'x', 'y', 5, 9, 'z'});
    // After seven header bytes the scripted reply holds id, length and text for each object: 1
    // 'a', 1 'b', 0 'xy', and 5 with a length of 9 but a single byte of text.
    ModbusMaster::TModbusCommand43ReadDeviceID command;
    MBTransact(*FLink, Unit, command);
    // Of two objects with the same id the first one is returned.
    EXPECT_EQ(GetDeviceIdObject(command, 1), "a");
    // Id 0 is third in the reply, so the search goes by id and not by position.
    EXPECT_EQ(GetDeviceIdObject(command, 0), "xy");
    EXPECT_EQ(GetDeviceIdObject(command, 2), "");
    // A length running past the end of the reply gives an empty text, the same as an absent
    // object, and not the one byte that came.
    EXPECT_EQ(GetDeviceIdObject(command, 5), "");
}

// A device-information record of `length` bytes: hardware, firmware,
// option byte 9, brand byte 23 and the factory number where the band keeps it.
Bytes DeviceRecord(std::uint32_t hardware, std::uint32_t firmware, std::size_t length, std::uint8_t byte9 = 0,
                   std::uint8_t byte23 = 0, std::optional<std::size_t> factoryAt = {}) {
    // Bytes no field writes stay zero, and a field beyond the length is dropped or cut, so the
    // same helper makes the short records.
    Bytes r(length, 0);
    auto put = [&](std::size_t at, std::uint32_t v) {
        // Least significant byte first: 4711 is 0x1267 and lands as 67 12 00 00. At length 7 the
        // firmware field keeps just its lower three bytes.
        for (int i = 0; i < 4 && at + i < length; ++i) r[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put(0, hardware);
    put(4, firmware);
    if (length > 9) r[9] = byte9;
    if (length > 23) r[23] = byte23;
    // Put last, so it wins over the single bytes: at offset 20 it covers bytes 20 to 23, byte 23
    // included.
    if (factoryAt) put(*factoryAt, 4711);
    return r;
}

TEST_F(Identification, VersionGate) {
    const std::uint32_t hw = Version(1, 4, 0);
    enum Outcome { Accepted, TooOld, TooNew, Refused };
    struct Case {
        const char* Name;
        Bytes Record;
        Outcome Result;
        std::string Text;  // the limit, the code, or nothing
        int Brand;         // after a pass; the new object's 3 when kept
    } cases[] = {
        {"1.2.255.255", DeviceRecord(hw, Version(1, 2, 255, 255), 44), TooOld, "1.3.0", 3},
        {"1.3.0.0", DeviceRecord(hw, Version(1, 3, 0), 34, 0, 0, 14), Accepted, "", 3},
        {"1.5 short", DeviceRecord(hw, Version(1, 5, 2), 39), Refused, "15", 3},
        {"1.5", DeviceRecord(hw, Version(1, 5, 2), 40, 0x08, 0, 20), Accepted, "", 3},
        {"1.6 0x18", DeviceRecord(hw, Version(1, 6, 0), 44, 0x18, 0, 24), Accepted, "", 1},
        {"1.6 0x10", DeviceRecord(hw, Version(1, 6, 0), 44, 0x10, 0, 24), Accepted, "", 2},
        {"1.6 0x00", DeviceRecord(hw, Version(1, 6, 0), 44, 0x00, 0, 24), Accepted, "", 0},
        {"1.8 short", DeviceRecord(hw, Version(1, 8, 1), 43), Refused, "18", 3},
        {"1.10.20.255", DeviceRecord(hw, Version(1, 10, 20, 255), 44, 0, 0, 24), Accepted, "", 0},
        {"1.10.21.0", DeviceRecord(hw, Version(1, 10, 21), 44), TooNew, "1.10.20", 3},
        {"2.0 short", DeviceRecord(hw, Version(2, 0, 1), 27), Refused, "20", 3},
        {"2.1.160.255", DeviceRecord(hw, Version(2, 1, 160, 255), 28, 0, 1, 24), Accepted, "", 1},
        {"2.1.161.0", DeviceRecord(hw, Version(2, 1, 161), 64), TooNew, "2.1.160", 3},
        {"2.2.4.0", DeviceRecord(hw, Version(2, 2, 4), 64), TooNew, "2.1.160", 3},
        {"2.2.3.255", DeviceRecord(hw, Version(2, 2, 3, 255), 32, 0, 2, 24), Accepted, "", 2},
        {"3.0.0.0", DeviceRecord(hw, Version(3, 0, 0), 64), TooNew, "2.1.160", 3},
        {"7 bytes", DeviceRecord(hw, Version(2, 1, 0), 7), Refused, "13", 3},
        {"hw 1.3.2", DeviceRecord(Version(1, 3, 2), Version(2, 1, 100), 44, 0, 1, 24), Refused, "hw 1.3.2", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FStore->SetRecord(100, 1, c.Record);
        TRegConfigOp op;
        // Works out the expected version from the record itself, top byte last. Under 8 bytes the
        // field is not whole, so 0 stands in and the FirmwareVersion check below is skipped. The
        // cast keeps a top byte of 128 or more out of the sign bit.
        const std::uint32_t version = c.Record.size() >= 8 ? (c.Record[4] | c.Record[5] << 8 | c.Record[6] << 16 |
                                                             static_cast<std::uint32_t>(c.Record[7]) << 24)
                                                          : 0;
        std::string message;
        try {
            op.CheckVersion(*FLink, Unit, nullptr);
            // Reached when nothing was thrown, so a row that expects a refusal fails here.
            EXPECT_EQ(c.Result, Accepted);
        } catch (const EMBUnsupportedOldVersion& e) {
            EXPECT_EQ(c.Result, TooOld);
            message = e.Message();
        } catch (const EMBUnsupportedNewVersion& e) {
            EXPECT_EQ(c.Result, TooNew);
            message = e.Message();
        } catch (const EMBUnsupportedDevice& e) {
            EXPECT_EQ(c.Result, Refused);
            message = e.Message();
        }
        const std::string shown = rtl::Format("%u.%u.%u", version >> 24, (version >> 16) & 0xFF, (version >> 8) & 0xFF);
        switch (c.Result) {
            case Accepted:
                EXPECT_EQ(op.FactoryNumber, 4711u);
                EXPECT_TRUE(std::equal(op.DeviceInfoRecord.begin(),
                                       op.DeviceInfoRecord.begin() + std::min<std::size_t>(c.Record.size(), 44),
                                       c.Record.begin()));
                break;
            case TooOld:
                EXPECT_EQ(message, Prefix() + "Регистратор имеет версию ПО " + shown +
                                       "\r\nПрограмма поддерживает работу с регистраторами версий от " + c.Text +
                                       " включительно.\r\nДля работы с регистратором требуется обновление программы.");
                break;
            case TooNew:
                EXPECT_EQ(message, Prefix() + "Регистратор имеет версию ПО " + shown +
                                       "\r\nПрограмма поддерживает работу с регистраторами версий до " + c.Text +
                                       " включительно.\r\nДля работы с регистратором требуется обновление программы.");
                break;
            case Refused:
                EXPECT_EQ(message, Prefix() + "Неподдерживаемое устройство\r\n" + c.Text);
                break;
        }
        EXPECT_EQ(op.Brand, c.Brand);
        if (c.Record.size() >= 8) {
            EXPECT_EQ(op.FirmwareVersion, version) << "stored before the bands are applied";
        }
        // rfind at position 0 tests for a leading hw. That row is left out because the brand is
        // already taken from the record when the hardware is refused, as its Brand of 1 shows, and
        // its record does carry 4711.
        if (c.Result != Accepted && c.Text.rfind("hw", 0) != 0) {
            EXPECT_EQ(op.FactoryNumber, 0u);
        }
    }
}

// Counterpart of the hardware row above: 1.3.2 is refused and 1.4.0 passes, so the limit lies
// above the first and no higher than the second.
TEST_F(Identification, HardwareFromOneFourPasses) {
    FStore->SetRecord(100, 1, DeviceRecord(Version(1, 4, 0), Version(2, 1, 100), 44, 0, 0, 24));
    TRegConfigOp op;
    EXPECT_NO_THROW(op.CheckVersion(*FLink, Unit, nullptr));
    EXPECT_EQ(op.FirmwareVersion, Version(2, 1, 100));
}

}  // namespace
