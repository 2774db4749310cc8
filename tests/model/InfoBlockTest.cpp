#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/Regexceptions.h"
#include "model/Registratorinfo.h"
#include "platform/Stream.h"
#include "support/DeviceBuilder.h"
#include "support/InfoBlockForge.h"

using forge::Append;
using forge::AppendWord;
using forge::Bytes;
using forge::Rec;
using forge::Repeat;
using forge::Table;
using forge::Ver;

namespace {

// Loads the block and checks that exactly its bytes were consumed.
void Load(TRegInfo& info, const Bytes& block, std::uint32_t version) {
    rtl::TMemoryStream stream;
    // data() of an empty vector may be null, so nothing is written in that case.
    if (!block.empty()) stream.WriteBuffer(block.data(), static_cast<std::int64_t>(block.size()));
    stream.SetPosition(0);
    info.LoadFromStream(stream, version);
    // Reached only when the load did not throw. It catches a reader that stops early even though
    // all the members came out right.
    EXPECT_EQ(stream.Position(), static_cast<std::int64_t>(block.size()));
}

Bytes Save(const TRegInfo& info) {
    Bytes out;
    // The target is the device's own pair of versions, so the block is written for the firmware it
    // was read from.
    info.SaveToBuffer({info.FirmwareVersion, info.MeasuringFirmwareVersion}, out);
    return out;
}

// Digital inputs and outputs take one byte each in these layouts, so n equal records are simply n
// equal bytes.
Bytes OneByteRecords(std::uint8_t value, std::size_t n) { return Bytes(n, value); }

// ---- One fixture per firmware band, assembled from the layouts ----

struct Fixture {
    const char* Name;
    // The version handed to the loader. In the fixed layouts it can differ from the firmware
    // recorded inside the block, which is the one that must end up in FirmwareVersion.
    std::uint32_t Container;
    Bytes Block;
    std::function<void(const TRegInfo&)> Check;
};

Fixture Fixed13() {
    const std::uint32_t fw = Ver(1, 4, 2);
    Bytes b;
    // The length word counts itself, the 188-byte general record, the lists and the closing word,
    // but not the device record behind them: 2 + 188 + 60 + 8 + 8 + 2 = 268.
    AppendWord(b, 192 + 10 * 6 + 8 + 8);
    Append(b, forge::LongGeneral(188, fw, 4, 6, 8, 8).B);
    // Six identical records that say nothing of kind or number. Those must follow from the counts
    // 4 and 6 in the general record: inputs 0 to 3 are kind 0, inputs 4 and 5 are kind 3 numbered
    // from 0, so input 5 has number 1.
    for (int i = 0; i < 6; ++i) Append(b, forge::AIList10({0, 1, 2, 3, 4, 5, 6, 7, 8}).B);
    Append(b, OneByteRecords(0x03, 8));
    Append(b, OneByteRecords(0x00, 8));
    AppendWord(b, 0xD0B9);
    Append(b, forge::DeviceA(fw, 0).B);
    return {"1.3 fixed", Ver(1, 3, 0), b, [](const TRegInfo& d) {
                // The container's word only chose the sizes.
                EXPECT_EQ(d.FirmwareVersion, Ver(1, 4, 2));
                EXPECT_EQ(d.ModelCode, 1u);
                EXPECT_EQ(d.Brand, 1);
                ASSERT_EQ(d.Signals.size(), 9u);
                EXPECT_EQ(d.Signals[8].Type, 8);
                ASSERT_EQ(d.AIChannels.size(), 6u);
                EXPECT_EQ(d.AIChannels[3].Kind, 0);
                EXPECT_EQ(d.AIChannels[4].Kind, 3);
                EXPECT_EQ(d.AIChannels[5].Number, 1);
                EXPECT_EQ(d.IdWords[0], 0x01020304u);
                EXPECT_EQ(d.DOChannels.size(), 8u);
                EXPECT_EQ(d.SummatorCount, 0u);
                EXPECT_FALSE(d.Empty);
            }};
}

Fixture Fixed16(std::uint32_t fw, const char* name) {
    Bytes b;
    // Same sum as for 1.3 with a general record of 207 bytes: 2 + 207 + 40 + 8 + 8 + 2 = 267.
    AppendWord(b, 211 + 10 * 4 + 8 + 8);
    Append(b, forge::LongGeneral(207, fw, 4, 4, 8, 8).B);
    for (int i = 0; i < 4; ++i) Append(b, forge::AIList10({0, 2, 4}).B);
    Append(b, OneByteRecords(0x01, 8));
    Append(b, OneByteRecords(0x01, 8));
    AppendWord(b, 0x2E1A);
    Append(b, forge::DeviceC(fw, 0x1).B);
    // Masking keeps the major and minor parts, so 1.6.5 travels in a container marked 1.6.0. The
    // lambda copies fw because it runs after this function has returned.
    return {name, fw & 0xFFFF0000u, b, [fw](const TRegInfo& d) {
                EXPECT_EQ(d.FirmwareVersion, fw);
                EXPECT_EQ(d.ModelCode, fw < Ver(1, 7, 0) ? 1u : 8u);
                EXPECT_EQ(d.PyrometerMask, 1);
                EXPECT_EQ(d.ScheduleItemCount, 12u);
                EXPECT_EQ(d.TimerCount, 5u);
                EXPECT_EQ(d.SerialPortCount, 0u);
                EXPECT_EQ(d.MaxFilterSeconds, 13u);
                EXPECT_EQ(d.Brand, 2);
                EXPECT_EQ(d.AIChannels[1].SignalCount, 3);
                EXPECT_EQ(d.AIChannels[1].SignalList[2], 4);
            }};
}

Fixture Fixed18() {
    const std::uint32_t fw = Ver(1, 8, 1);
    Bytes b;
    // 32 fixed bytes, four 14-byte signal descriptors, five 12-byte input lists and 16 single
    // bytes: 32 + 56 + 60 + 16 = 164. The second word is zero, and the general record starts at
    // offset 4.
    AppendWord(b, 32 + 14 * 4 + 12 * 5 + 8 + 8);
    AppendWord(b, 0);
    Append(b, forge::ShortGeneral(true, fw, 6, 4, 4, 5, 8, 8).B);
    Append(b, forge::Descriptor14(1, 2, 20.0f, 0.0f, 100.0f).B);
    Append(b, forge::Descriptor14(2, 0, 10.0f, -5.0f, 5.0f).B);
    Append(b, forge::Descriptor14(6, 1, 1000.0f, 0.0f, 1000.0f).B);
    Append(b, forge::Descriptor14(7, 1, 500.0f, 0.0f, 500.0f).B);
    for (unsigned i = 0; i < 4; ++i) Append(b, forge::AIList12(0, i, {0, 1, 2, 3}).B);
    // Unlike the 10-byte lists, these records carry kind and number themselves, so this fifth
    // input is kind 3 by its own bytes.
    Append(b, forge::AIList12(3, 0, {0}).B);
    // Chosen against mask 6: 2 and 4 share a bit with it and make counters, while 1 does not. The
    // counters are numbered among themselves, so the third input is counter 1, not 2.
    Append(b, Bytes{2, 1, 4, 0, 0, 0, 0, 0});
    Append(b, OneByteRecords(0x02, 8));
    Append(b, forge::DeviceC(fw, 0x800).B);
    return {"1.8 fixed", Ver(1, 8, 0), b, [](const TRegInfo& d) {
                EXPECT_EQ(d.ModelCode, 6u);
                ASSERT_EQ(d.Signals.size(), 4u);
                EXPECT_EQ(d.Signals[0].Name, "20 мА");
                // The descriptor's second argument is the number of decimals: 2 gives "0.00" and 0
                // gives "0.".
                EXPECT_EQ(d.SignalFormats[0], "0.00");
                EXPECT_EQ(d.SignalFormats[1], "0.");
                EXPECT_EQ(d.Signals[1].RangeMin, -5.0f);
                EXPECT_EQ(d.AIChannels[4].Kind, 3);
                EXPECT_EQ(d.SerialPortCount, 1u);
                EXPECT_EQ(d.Brand, 1);
                // Mask 6 on 1.8: the first and third inputs count.
                EXPECT_EQ(d.DIChannels[0].CounterKind, 1);
                EXPECT_EQ(d.DIChannels[1].CounterKind, 0);
                EXPECT_EQ(d.DIChannels[2].CounterNumber, 1);
                EXPECT_TRUE(d.HasThermoSignals);
            }};
}

Fixture Tables19() {
    const std::uint32_t fw = Ver(1, 9, 2);
    Bytes b;
    // From here on each table has its own 4-byte head and 2-byte CRC, and no length word opens the
    // block.
    Append(b, Table(16, {forge::LongGeneral(207, fw, 8, 10, 8, 16)}));
    Append(b, Table(19, Repeat(forge::AIList10({1, 3, 5, 7, 9}), 10)));
    Append(b, Table(21, 8, 1, OneByteRecords(0x09, 8)));
    Append(b, Table(22, 16, 1, OneByteRecords(0x00, 16)));
    Append(b, Table(17, {forge::DeviceD(fw, 0x800 | 0x10, 3)}));
    return {"1.9 tables", fw, b, [](const TRegInfo& d) {
                EXPECT_EQ(d.ModelCode, 3u);
                EXPECT_EQ(d.Signals.size(), 10u);  // inside the general-info record
                EXPECT_EQ(d.SerialPortCount, 1u);
                EXPECT_EQ(d.ScheduleItemCount, 12u);
                EXPECT_EQ(d.TotaliserCount, 4u);
                EXPECT_EQ(d.DOChannels.size(), 16u);
                EXPECT_EQ(d.AIChannels[9].Kind, 3);
                // The general record announces 8 and 10 inputs, so input 9 is the second of the
                // last two and gets number 9 - 8 = 1.
                EXPECT_EQ(d.AIChannels[9].Number, 1);
                ASSERT_EQ(d.SerialPortNames.Count(), 1);
                EXPECT_EQ(d.SerialPortNames.Strings(0), "RS-485 №2");
            }};
}

Fixture Tables110() {
    const std::uint32_t fw = Ver(1, 10, 5);
    Bytes b;
    Append(b, Table(16, {forge::ShortGeneral(false, fw, 3, 6, 8, 8, 8, 16)}));
    std::vector<Rec> signals;
    for (unsigned type : {1u, 2u, 3u, 4u, 6u, 7u}) signals.push_back(forge::Descriptor14(type, 1, 20, 0, 100));
    Append(b, Table(18, signals));
    std::vector<Rec> ai;
    // The mask replaces the list of signals: 0x3F has six bits set, one per descriptor in table
    // 18, hence the SignalCount of 6.
    for (unsigned i = 0; i < 8; ++i) ai.push_back(forge::AIMask(4, 0, i, 0x3F));
    Append(b, Table(19, ai));
    Append(b, Table(21, 8, 1, OneByteRecords(0x0B, 8)));
    Append(b, Table(22, 16, 1, OneByteRecords(0x01, 16)));
    Append(b, Table(17, {forge::DeviceD(fw, 0, 3)}));
    return {"1.10 tables", fw, b, [](const TRegInfo& d) {
                EXPECT_EQ(d.MeasuringModelCode, 3u);
                EXPECT_EQ(d.GeneralByte11, 7);
                EXPECT_EQ(d.GeneralByte42, 0);
                ASSERT_EQ(d.Signals.size(), 6u);
                EXPECT_EQ(d.Signals[4].Type, 6);
                EXPECT_EQ(d.AIChannels[7].Number, 7);
                EXPECT_EQ(d.AIChannels[7].SignalCount, 6);
                EXPECT_EQ(d.SerialPortCount, 2u);
                EXPECT_EQ(d.DOChannels[15].Kind, 1);
            }};
}

Bytes Block2x(std::uint32_t fw, bool deviceFirst, const Rec& device, unsigned model,
              std::initializer_list<unsigned> slots, unsigned di, std::size_t aiSize) {
    Bytes b;
    if (deviceFirst) Append(b, Table(17, {device}));
    // The counts announced here have to agree with the tables below: four descriptors, six analog
    // inputs, `di` digital inputs and eight outputs. `di` goes to both places for that reason.
    Append(b, Table(16, {forge::General2x(fw, model, 4, 4, 6, 2, di, 8, 2, slots)}));
    std::vector<Rec> signals;
    for (unsigned type : {1u, 4u, 6u, 13u}) signals.push_back(forge::Descriptor14(type, 1, 20, 0, 100));
    Append(b, Table(18, signals));
    // The low four bits select the four descriptors above. The record size is a parameter because
    // the 2.1.150 blocks use 6 bytes where the others use 4.
    Append(b, Table(19, Repeat(forge::AIMask(aiSize, 0, 0, 0x0F), 6)));
    Append(b, Table(21, di, 1, OneByteRecords(0x03, di)));
    Append(b, Table(22, 8, 1, OneByteRecords(0x00, 8)));
    if (!deviceFirst) Append(b, Table(17, {device}));
    return b;
}

Fixture Tables20() {
    const std::uint32_t fw = Ver(2, 0, 3);
    return {"2.0 tables", fw,
            Block2x(fw, false, forge::Device2x(28, fw, 0x1, 21), 21, {3, 0, 0, 0, 0, 0}, 8, 4),
            [](const TRegInfo& d) {
                EXPECT_EQ(d.ModelCode, 21u);
                EXPECT_EQ(d.TotaliserCount, 0u);
                EXPECT_EQ(d.MaxFilterSeconds, 10u);
                EXPECT_EQ(d.AOChannels.size(), 2u);
                EXPECT_EQ(d.PowerSupplyChannels.size(), 2u);
                EXPECT_EQ(d.DIChannels[7].CounterKind, 1);
                EXPECT_EQ(d.DIChannels[7].CounterNumber, 7);
                EXPECT_EQ(d.DIChannels[0].ConditionNames.Count(), 6);
                EXPECT_EQ(d.GeneralValue28, 23.0f);
            }};
}

Fixture Tables21Before131() {
    const std::uint32_t fw = Ver(2, 1, 130);
    const std::uint32_t options = 0x2000 | 0x4000 | 0x80000;
    return {"2.1.130 tables", fw,
            Block2x(fw, false, forge::Device2x(44, fw, options, 50), 50, {0, 0, 0, 0, 0, 0}, 8, 4),
            [](const TRegInfo& d) {
                EXPECT_EQ(d.ModelCode, 50u);
                EXPECT_EQ(d.TagCount, 4u);
                EXPECT_EQ(d.TagWord, 0x0102u);
                EXPECT_EQ(d.UserTableCount, 8u);
                EXPECT_EQ(d.MaxSchemeElements, 100u);
                EXPECT_EQ(d.SchemeWidth, 800u);
                EXPECT_EQ(d.ExtraDOCount, 4u);
                // Table 22 holds only eight outputs; the four extra ones announced by the device
                // record are added to them, giving 12. The analog outputs grow from 2 to 4
                // likewise, and the added ones stand at the end with kind 1.
                EXPECT_EQ(d.DOChannels.size(), 12u);
                EXPECT_EQ(d.AOChannels.size(), 4u);
                EXPECT_EQ(d.AOChannels[3].Kind, 1);
                EXPECT_EQ(d.FirmwareLimit, 30u);
            }};
}

Fixture Tables21From131() {
    const std::uint32_t fw = Ver(2, 1, 150);
    const std::uint32_t options = 0x2000 | 0x4000 | 0x80000 | 0x2000000;
    return {"2.1.150 tables", fw,
            Block2x(fw, true, forge::Device2x(64, fw, options, 51), 51, {4, 0, 21, 0, 0, 0}, 12, 6),
            [](const TRegInfo& d) {
                EXPECT_EQ(d.ModelCode, 51u);
                EXPECT_EQ(d.RegulatorCount, 6u);
                EXPECT_EQ(d.InterfaceMask, 0x0E);
                // Before 2.1.158 the scheme size follows the model.
                EXPECT_EQ(d.SchemeWidth, 600u);
                EXPECT_EQ(d.SchemeHeight, 768u);
                // All twelve input records hold the same byte 0x03, so the different kinds of
                // inputs 0 and 8 must come from elsewhere in the block. The number of condition
                // names goes with the kind: 8 for kind 2, 6 for kind 1.
                EXPECT_EQ(d.DIChannels[0].CounterKind, 2);
                EXPECT_EQ(d.DIChannels[8].CounterKind, 1);
                EXPECT_EQ(d.DIChannels[11].CounterNumber, 11);
                EXPECT_EQ(d.DIChannels[0].ConditionNames.Count(), 8);
                EXPECT_EQ(d.DIChannels[8].ConditionNames.Count(), 6);
                EXPECT_EQ(d.AIChannels[0].SignalMask, 0x0Fu);
            }};
}

Fixture Tables22() {
    const std::uint32_t fw = Ver(2, 2, 1);
    return {"2.2 tables", fw,
            Block2x(fw, false, forge::Device2x(32, fw, 0x2000, 21), 21, {0, 0, 0, 0, 0, 0}, 8, 4),
            [](const TRegInfo& d) {
                EXPECT_EQ(d.ModelCode, 21u);
                EXPECT_EQ(d.TotaliserCount, 8u);
                EXPECT_EQ(d.TagCount, 4u);
                EXPECT_EQ(d.FirmwareLimit, 15u);
                EXPECT_EQ(d.TrendColorCount, 12);
            }};
}

std::vector<Fixture> AllBands() {
    // A fixture listed here goes through both the load test and the byte-for-byte save test, so
    // its block must be exactly what the writer produces for that firmware.
    return {Fixed13(),          Fixed16(Ver(1, 6, 5), "1.6 fixed"), Fixed16(Ver(1, 7, 3), "1.7 fixed"),
            Fixed18(),          Tables19(),                          Tables110(),
            Tables20(),         Tables21Before131(),                 Tables21From131(),
            Tables22()};
}

}  // namespace

TEST(InfoBlock, EachBandLoadsToItsMembers) {
    for (const Fixture& f : AllBands()) {
        SCOPED_TRACE(f.Name);
        // A new object for each band, so a member the reader fails to set cannot pass on a value
        // from the band before.
        TRegInfo info;
        Load(info, f.Block, f.Container);
        f.Check(info);
    }
}

TEST(InfoBlock, SaveForTheSameTargetGivesTheAssembledBytesAndReadsBackEqual) {
    for (const Fixture& f : AllBands()) {
        SCOPED_TRACE(f.Name);
        TRegInfo first;
        Load(first, f.Block, f.Container);
        const Bytes saved = Save(first);
        // The writer and the hand assembly agree byte for byte.
        EXPECT_EQ(saved, f.Block);
        // Finds the offset of the first wrong byte, which is what leads to the faulty field. Both
        // sizes bound the loop because the blocks may differ in length as well.
        for (std::size_t i = 0; i < saved.size() && i < f.Block.size(); ++i)
            if (saved[i] != f.Block[i]) {
                ADD_FAILURE() << "first difference at " << i << ": " << int(saved[i]) << " vs " << int(f.Block[i]);
                break;
            }

        TRegInfo second;
        Load(second, saved, f.Container);
        EXPECT_EQ(forge::Describe(second), forge::Describe(first));
        EXPECT_EQ(Save(second), saved);
    }
}

// The device record announces extra outputs that are added to those of table 22. With table 17
// first they are known before the outputs are read, with table 17 last only afterwards, and both
// orders must end at 8 + 4 = 12.
TEST(InfoBlock, DeviceInfoFirstOrLastReadsTheSameDevice) {
    const std::uint32_t fw = Ver(2, 1, 150);
    const Rec device = forge::Device2x(64, fw, 0x4000 | 0x2000000, 51);
    TRegInfo first, last;
    Load(first, Block2x(fw, true, device, 51, {0, 0, 0, 0, 0, 0}, 8, 6), fw);
    Load(last, Block2x(fw, false, device, 51, {0, 0, 0, 0, 0, 0}, 8, 6), fw);
    EXPECT_EQ(forge::Describe(first), forge::Describe(last));
    EXPECT_EQ(first.DOChannels.size(), 12u);
}

TEST(InfoBlock, LongerRecordsOfOtherBuildsAreRead) {
    const std::uint32_t fw = Ver(2, 1, 100);
    Bytes b;
    // The general record is stretched to 60 bytes. The reader has to go by the size in the table
    // head and step over the surplus, or the next table would be looked for in the wrong place.
    Append(b, Table(16, {forge::General2x(fw, 21, 4, 4, 6, 2, 8, 8, 2, {0, 0, 0, 0, 0, 0}).Resize(60)}));
    std::vector<Rec> signals;
    for (unsigned type : {1u, 4u, 6u, 13u}) signals.push_back(forge::Descriptor14(type, 1, 20, 0, 100));
    Append(b, Table(18, signals));
    Append(b, Table(19, Repeat(forge::AIMask(4, 0, 0, 0x0F), 6)));
    Append(b, Table(21, 8, 1, OneByteRecords(0x03, 8)));
    Append(b, Table(22, 8, 1, OneByteRecords(0x00, 8)));
    Append(b, Table(17, {forge::Device2x(44, fw, 0, 21)}));
    TRegInfo info;
    Load(info, b, fw);
    EXPECT_EQ(info.AIChannels.size(), 6u);
    EXPECT_EQ(info.PowerSupplyCount, 2u);
}

TEST(InfoBlock, RefusedBlocks) {
    const Fixture t19 = Tables19();
    Bytes badFirst = t19.Block;
    // A block of tables opens with table 16 or 17, so 18 is refused at once.
    badFirst[0] = 18;
    Bytes badId = t19.Block;
    // The AI table follows the 207-byte general-info table.
    badId[4 + 207 + 2] = 20;
    Bytes badCrc = t19.Block;
    // Offset 10 lies inside the general record, past the 4-byte head, so the stored CRC no longer
    // fits the data.
    badCrc[10] ^= 0xFF;
    Bytes cut = t19.Block;
    // Takes away the final CRC and the last byte of the device record, so the stream runs out in
    // the middle of a table.
    cut.resize(cut.size() - 3);

    Bytes seventeen;  // 1.8 block announcing 17 descriptors
    AppendWord(seventeen, 0);
    AppendWord(seventeen, 0);
    // No descriptors follow. Getting {6542} and not a read error shows that the count is checked
    // before the descriptors are read.
    Append(seventeen, forge::ShortGeneral(true, Ver(1, 8, 1), 6, 17, 4, 5, 8, 8).B);

    struct Case {
        const char* Name;
        Bytes Block;
        std::uint32_t Version;
        std::string Message;  // empty: a read error without text
    };
    const Case cases[] = {
        {"first byte", badFirst, t19.Container, "{6628}"},
        {"17 descriptors on 1.8", seventeen, Ver(1, 8, 0), "{6542}"},
        {"table id", badId, t19.Container, ""},
        {"crc", badCrc, t19.Container, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TRegInfo info;
        try {
            Load(info, c.Block, c.Version);
            ADD_FAILURE() << "accepted";
        } catch (const EMervaneReadError&) {
            EXPECT_EQ(c.Message, "");
        } catch (const EMervaneInvalid& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
    TRegInfo info;
    // Kept out of the table of cases because running out of data raises the stream's own
    // exception, which the loop above does not catch.
    EXPECT_THROW(Load(info, cut, t19.Container), rtl::EReadError);
}

TEST(InfoBlock, VersionsOutsideTheBands) {
    struct Case {
        std::uint32_t Version;
        bool Newer;
        std::uint32_t Shown;  // the highest accepted version the message names
    };
    // Accepted versions do not form one range: 2.1.161 is refused although 2.2.0 to 2.2.3 are
    // read. Each row but 3.0 sits right at the edge of a band.
    const Case cases[] = {
        {Ver(1, 2, 255, 255), false, 0},
        {Ver(1, 10, 21, 0), true, MaxVersion1x},
        {Ver(2, 1, 161, 0), true, MaxVersion2x},
        {Ver(2, 2, 4, 0), true, MaxVersion2x},
        {Ver(3, 0, 0, 0), true, MaxVersion2x},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Version);
        TRegInfo info;
        // With nothing in the stream, the version error can only come if the version is judged
        // before the first read.
        rtl::TMemoryStream empty;
        try {
            info.LoadFromStream(empty, c.Version);
            ADD_FAILURE() << "accepted";
        } catch (const EMervaneUnsupportedNewVer& e) {
            EXPECT_TRUE(c.Newer);
            EXPECT_EQ(e.Version, c.Version);
            // Built from the expected limit, so comparing the texts also checks which highest
            // version the reader named.
            const EMervaneUnsupportedNewVer expected(c.Version, c.Shown);
            EXPECT_EQ(e.Message(), expected.Message());
        } catch (const EMervaneUnsupportedOldVer& e) {
            EXPECT_FALSE(c.Newer);
            EXPECT_EQ(e.Version, c.Version);
        }
    }
    // The last version of the old line is read.
    const std::uint32_t last22 = Ver(2, 2, 3, 255);
    TRegInfo info;
    Load(info, Block2x(last22, false, forge::Device2x(32, last22, 0, 21), 21, {0, 0, 0, 0, 0, 0}, 8, 4),
         last22);
    EXPECT_EQ(info.FirmwareVersion, last22);
}

// A load must be all or nothing: the members may change only once the whole block has been
// accepted.
TEST(InfoBlock, FailedLoadLeavesTheDeviceAsItWas) {
    TRegInfo info;
    const Fixture good = Tables21From131();
    Load(info, good.Block, good.Container);
    const std::string before = forge::Describe(info);

    // A 2.0 block whose device-info record is refused at its last field.
    const std::uint32_t fw = Ver(2, 0, 3);
    Rec device = forge::Device2x(28, fw, 0, 21);
    // Set before Block2x wraps the record in its table, so the refusal is about the value and not
    // the CRC. Table 17 comes last here, so the other tables have already been read when it
    // happens.
    device.U8(20, 9);  // nine timers
    rtl::TMemoryStream stream;
    const Bytes block = Block2x(fw, false, device, 21, {0, 0, 0, 0, 0, 0}, 8, 4);
    stream.WriteBuffer(block.data(), static_cast<std::int64_t>(block.size()));
    stream.SetPosition(0);
    EXPECT_THROW(info.LoadFromStream(stream, fw), EMervaneInvalid);
    EXPECT_EQ(forge::Describe(info), before);
}

// Goes from the richest block to the poorest. Members for which a 1.3 block has no field must fall
// back to zero and not keep the 2.1.150 values.
TEST(InfoBlock, LoadReplacesWhatAnEarlierDeviceLeft) {
    TRegInfo info;
    const Fixture big = Tables21From131();
    Load(info, big.Block, big.Container);
    ASSERT_EQ(info.UserTableCount, 8u);
    // A 1.3 block carries no user tables, schemes or regulators.
    const Fixture small = Fixed13();
    Load(info, small.Block, small.Container);
    EXPECT_EQ(info.UserTableCount, 0u);
    EXPECT_EQ(info.SchemeWidth, 0u);
    EXPECT_EQ(info.RegulatorCount, 0u);
    EXPECT_EQ(info.ScheduleItemCount, 0u);
}

// Clear is not a full reset: the model code and factory number stay, while the firmware version,
// channels, names and colours go.
TEST(InfoBlock, ClearKeepsModelAndFactoryNumber) {
    TRegInfo info;
    const Fixture f = Tables21From131();
    Load(info, f.Block, f.Container);
    info.Clear();
    EXPECT_TRUE(info.Empty);
    EXPECT_EQ(info.ModelCode, 51u);
    EXPECT_EQ(info.FactoryNumber, 1234u);
    EXPECT_TRUE(info.Signals.empty());
    EXPECT_TRUE(info.DIChannels.empty());
    EXPECT_EQ(info.TotaliserNames.Count(), 0);
    EXPECT_EQ(info.FilterTypeNames.Count(), 0);
    EXPECT_TRUE(info.TrendColors.empty());
    EXPECT_EQ(info.FirmwareVersion, 0u);
}

// ---- Writing ----

TEST(InfoBlockWriter, WhereTheDeviceInfoTableStands) {
    struct Case {
        std::uint32_t Target;
        bool First;
        std::size_t DeviceSize;
    };
    // The rows stand on both sides of each change of order: table 17 moves to the front at 1.10.16
    // and at 2.1.131, yet is last again on 2.2. The record grows on its own schedule, with 44
    // bytes up to 2.1.149 and 64 from 2.1.150, so order and size must be chosen separately.
    const Case cases[] = {
        {Ver(1, 10, 15, 255), false, 44}, {Ver(1, 10, 16, 0), true, 44},  {Ver(2, 1, 24, 255), false, 28},
        {Ver(2, 1, 99, 255), false, 32},  {Ver(2, 1, 130, 255), false, 44}, {Ver(2, 1, 131, 0), true, 44},
        {Ver(2, 1, 149, 255), true, 44},  {Ver(2, 1, 150, 0), true, 64},  {Ver(2, 2, 0, 0), false, 32},
        {Ver(2, 2, 3, 0), false, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Target);
        const bool v2 = c.Target >= Ver(2, 0, 0);
        auto info = testsupport::DeviceBuilder(c.Target).Model(v2 ? 21 : 3).AI(4).DI(8).DO(8).Make();
        Bytes out{0xEE};  // appended to, never replaced
        info->SaveToBuffer({c.Target, c.Target}, out);
        ASSERT_EQ(out[0], 0xEE);
        // The block starts at index 1, behind the marker byte. In a table head the id is byte 0
        // and the record size is bytes 2 and 3, low byte first, hence indexes 3 and 4 below.
        EXPECT_EQ(out[1], c.First ? 17 : 16);
        if (c.First) {
            EXPECT_EQ(out[3] | out[4] << 8, int(c.DeviceSize));
        } else {
            // Table 17 is the last: head, record, CRC.
            const std::size_t at = out.size() - 2 - c.DeviceSize - 4;
            EXPECT_EQ(out[at], 17);
            EXPECT_EQ(out[at + 2] | out[at + 3] << 8, int(c.DeviceSize));
        }
    }
}

TEST(InfoBlockWriter, LengthWordsOfTheFixedLayout) {
    auto a = testsupport::DeviceBuilder(Ver(1, 3, 0)).Signals({0, 1, 2, 3, 4, 5, 6, 7, 8}).AI(12).DI(8).DO(16).Make();
    Bytes out;
    a->SaveToBuffer({Ver(1, 3, 0), Ver(1, 3, 0)}, out);
    // 192 fixed bytes, twelve 10-byte lists, 8 inputs and 16 outputs: 192 + 120 + 8 + 16 = 336.
    // The 34 bytes that follow are the device record, which the word leaves out.
    EXPECT_EQ(out[0] | out[1] << 8, 336);
    EXPECT_EQ(out.size(), 336u + 34u);

    auto b = testsupport::DeviceBuilder(Ver(1, 8, 0)).Signals({1, 2, 3, 4, 6, 7, 1, 2, 3, 4}).AI(4).DI(8).DO(8).Make();
    out.clear();
    b->SaveToBuffer({Ver(1, 8, 0), Ver(1, 8, 0)}, out);
    // Ten descriptors and four lists: 32 + 140 + 48 + 8 + 8 = 236.
    EXPECT_EQ(out[0] | out[1] << 8, 236);
    EXPECT_EQ(out[2] | out[3] << 8, 0);
    // Record sizes are the layout's constants whatever the members hold.
    EXPECT_EQ(out[4 + 22], 12);
    EXPECT_EQ(out[4 + 24], 1);
    EXPECT_EQ(out[4 + 26], 1);
}

// The reader takes the extra outputs from every 44- and 64-byte device
// record, so the writer gives them whatever the device's firmware: a block
// written for a 2.1.100 device reads back with its outputs.
TEST(InfoBlockWriter, ExtraOutputsTravelOnEveryFirmwareThatRecordsThem) {
    struct Case {
        std::uint32_t Firmware;
        unsigned ExtraAO, ExtraDO;
    } const cases[] = {
        {Ver(2, 1, 100), 0, 4}, {Ver(2, 1, 100), 2, 0}, {Ver(2, 1, 109, 255), 1, 3},
        {Ver(2, 1, 110), 0, 4}, {Ver(2, 1, 150), 2, 8},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.Firmware << " " << k.ExtraAO << "+" << k.ExtraDO);
        auto info = testsupport::DeviceBuilder(k.Firmware).Model(21).AI(4).AO(2, k.ExtraAO).DI(8).DO(8, k.ExtraDO).Make();
        const Bytes out = Save(*info);
        // Table 17 comes last before 2.1.131 and first from it; record head 4 bytes.
        const std::size_t size = k.Firmware < Ver(2, 1, 150) ? 44 : 64;
        const std::size_t record = k.Firmware < Ver(2, 1, 131) ? out.size() - 2 - size : 4;
        ASSERT_EQ(out[record - 4], 17);
        // The extra counts sit at the same offsets in the 44-byte and the 64-byte record.
        EXPECT_EQ(out[record + 34], k.ExtraAO);
        EXPECT_EQ(out[record + 35], k.ExtraDO);

        TRegInfo back;
        back.FirmwareVersion = k.Firmware;
        Load(back, out, k.Firmware);
        EXPECT_EQ(back.ExtraAOCount, k.ExtraAO);
        EXPECT_EQ(back.ExtraDOCount, k.ExtraDO);
        EXPECT_EQ(back.DOChannels.size(), 8u + k.ExtraDO);
        EXPECT_EQ(Save(back), out);
    }
}

TEST(InfoBlockWriter, RefusedTargetsLeaveTheVectorAlone) {
    // The lines differ in how many signals they take. The cases below refuse ten on 1.3 and 1.5
    // and nine on 1.6 and 1.9, so each device is valid for its own line and wrong for the other's.
    auto ten = testsupport::DeviceBuilder(Ver(1, 6, 0)).Signals({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}).AI(4).DI(8).DO(8).Make();
    auto nine = testsupport::DeviceBuilder(Ver(1, 3, 0)).Signals({0, 1, 2, 3, 4, 5, 6, 7, 8}).AI(4).DI(8).DO(8).Make();
    // More trends per page than the line's device record allows: its reader
    // would refuse the block.
    auto crowded20 = testsupport::DeviceBuilder(Ver(2, 0, 5)).Model(21).AI(4).DI(8).DO(8).Make();
    crowded20->TrendsPerPage = 16;
    auto crowded19 = testsupport::DeviceBuilder(Ver(1, 9, 4)).Signals({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}).AI(4).DI(8).DO(8).Make();
    crowded19->TrendsPerPage = 7;
    struct Case {
        const TRegInfo* Info;
        TRegVersionPair Target;
        std::string Message;
    };
    const Case cases[] = {
        {ten.get(), {0, Ver(1, 6, 0)}, "{5493}"},
        {ten.get(), {Ver(1, 6, 0), 0}, "{5493}"},
        {ten.get(), {Ver(1, 3, 0), Ver(1, 3, 0)}, "{5520}"},
        {ten.get(), {Ver(1, 5, 0), Ver(1, 5, 0)}, "{5621}"},
        {nine.get(), {Ver(1, 6, 0), Ver(1, 6, 0)}, "{5705}"},
        {nine.get(), {Ver(1, 9, 0), Ver(1, 9, 0)}, "{5861}"},
        {crowded20.get(), {Ver(2, 0, 5), Ver(2, 0, 5)}, "{4659}"},
        {crowded19.get(), {Ver(1, 9, 4), Ver(1, 9, 4)}, "{4553}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Message);
        // Bytes already in the vector must survive a refusal, so nothing half written may be left
        // behind them.
        Bytes out{1, 2, 3};
        try {
            c.Info->SaveToBuffer(c.Target, out);
            ADD_FAILURE() << "written";
        } catch (const EMervaneInvalid& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
        EXPECT_EQ(out, (Bytes{1, 2, 3}));
    }
    Bytes out;
    // The writer has the reader's outer limits: 1.2 is too old, while 1.10.21 and 2.2.4 are the
    // first versions too new.
    EXPECT_THROW(ten->SaveToBuffer({Ver(1, 2, 0), Ver(1, 2, 0)}, out), EMervaneUnsupportedOldVer);
    EXPECT_THROW(ten->SaveToBuffer({Ver(1, 10, 21), Ver(1, 10, 21)}, out), EMervaneUnsupportedNewVer);
    EXPECT_THROW(ten->SaveToBuffer({Ver(2, 2, 4), Ver(2, 2, 4)}, out), EMervaneUnsupportedNewVer);
    EXPECT_TRUE(out.empty());
}

// A 1.7 device goes out with the 1.6 record sizes: 211 + 4 * 10 + 8 + 8 = 267 in the length word,
// and the same total size as the 1.6 block.
TEST(InfoBlockWriter, FirmwareSevenIsWrittenInTheSixLayout) {
    const Fixture seven = Fixed16(Ver(1, 7, 3), "1.7");
    const Fixture six = Fixed16(Ver(1, 6, 5), "1.6");
    TRegInfo info;
    Load(info, seven.Block, seven.Container);
    const Bytes saved = Save(info);
    EXPECT_EQ(saved.size(), six.Block.size());
    EXPECT_EQ(saved[0] | saved[1] << 8, 211 + 40 + 16);
}
