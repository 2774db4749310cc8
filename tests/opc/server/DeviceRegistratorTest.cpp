// The recorder device: its fixed tags and history items, which recorders
// it accepts, the counts it reads per firmware and the clock setting.

#include <gtest/gtest.h>

#include <fstream>

#include "RecorderBench.h"
#include "support/TestData.h"
#include "tools/recorder-emulator/IoModule.h"

using namespace recorderbench;
using testsupport::Link;

namespace {

// The position of a name in the result is its item code, so the order of lines in the data file
// matters. Blank lines and lines starting with # take up no code. A file that cannot be opened
// gives an empty list, which the caller's size check then reports.
std::vector<std::string> CommittedTagNames()
{
    std::ifstream in(testsupport::TestDataFolder() / "opcserver" / "recorder-tags.txt");
    std::vector<std::string> names;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            names.push_back(line);
    return names;
}

// Checks the fixed tag table from three sides: names against the committed list, a few rows
// against the item records, and engineering ranges by tag name.
TEST(RecorderTags, EveryTagByItemCodeWithItsGroupTypeAndRights)
{
    RecorderBench bench(Link::Tcp);
    bench.Add(1, emulator::MakeRecorderProfile("1.5"));
    bench.Start();
    CDeviceRegistrator& r1 = bench.Device();
    const auto names = CommittedTagNames();
    // Both sizes are asserted before the loop because it indexes names and items up to
    // regitem::Count - 1.
    ASSERT_EQ(names.size(), regitem::Count);
    ASSERT_EQ(bench.plant.space.Handles().size(), regitem::Count);
    for (std::size_t code = 0; code < regitem::Count; ++code) {
        const auto state = bench.plant.space.Read(r1.items[code].handle);
        ASSERT_TRUE(state) << code;
        EXPECT_EQ(state->name.Id(), names[code]) << code;
        // Each item record points back to the device that holds it.
        EXPECT_EQ(r1.items[code].device, &r1);
    }
    // Item code, group, element, type, rights.
    struct Row {
        std::size_t code;
        std::uint8_t group, element;
        VarType type;
        AccessRights rights;
    };
    // The rows sit mostly at the edges of the groups, so a shifted group shows up here. Element 63
    // at code 142 puts the first analog input at 79, right after the 32 discrete inputs that start
    // at 47. In the same way element 45 at code 204 puts the first CTL item at 159, one past the
    // last analog output at 158.
    const Row rows[] = {
        {0, RegIdentGroup, NoElement, VarType::BStr, AccessRights::Read},
        {14, RegCountsGroup, NoElement, VarType::UI4, AccessRights::Read},
        {46, RegDOGroup, 31, VarType::Bool, AccessRights::ReadWrite},
        {47, RegDIGroup, 0, VarType::Bool, AccessRights::ReadWrite},
        {142, RegAIGroup, 63, VarType::R4, AccessRights::ReadWrite},
        {158, RegAOGroup, 15, VarType::R4, AccessRights::ReadWrite},
        {204, RegCTLGroup, 45, VarType::R4, AccessRights::ReadWrite},
        {205, RegCTLGroup, 46, VarType::UI1, AccessRights::ReadWrite},
        {206, RegCTLGroup, 47, VarType::R4, AccessRights::ReadWrite},
        {207, RegTTLGroup, 0, VarType::R8, AccessRights::Read},
        {225, RegStatusGroup, NoElement, VarType::UI4, AccessRights::Read},
        {227, RegStatusGroup, NoElement, VarType::Date, AccessRights::Read},
    };
    for (const Row& row : rows) {
        const ItemRecord& record = r1.items[row.code];
        const auto state = bench.plant.space.Read(record.handle);
        EXPECT_EQ(record.group->code, row.group) << row.code;
        EXPECT_EQ(record.element, row.element) << row.code;
        EXPECT_EQ(state->type, row.type) << row.code;
        EXPECT_EQ(state->rights, row.rights) << row.code;
    }
    // A fatal check, since the loop below indexes nine groups.
    ASSERT_EQ(r1.groups.size(), 9u);
    // The groups are kept in this order and not by ascending code: 0x31 and 0x22 come before 0x13.
    const std::uint8_t order[] = {0x31, 0x22, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x1A};
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_EQ(r1.groups[i]->code, order[i]);
    const auto sp = bench.Item("CTL16.RemoteSP");
    ASSERT_TRUE(sp && sp->eu);
    // The limits can be compared exactly because .875 is 7/8, a fraction that binary floating
    // point holds without rounding.
    EXPECT_EQ(sp->eu->low, -999999.875);
    EXPECT_EQ(sp->eu->high, 999999.875);
    const auto out = bench.Item("CTL01.RemoteOutput");
    ASSERT_TRUE(out && out->eu);
    EXPECT_EQ(out->eu->low, -100);
    EXPECT_EQ(out->eu->high, 100);
    // A mode has no engineering range, unlike the set point and the output of the same group.
    EXPECT_FALSE(bench.Item("CTL01.RemoteMode")->eu);
}

TEST(RecorderTags, HistoryItemsInFamilyOrder)
{
    RecorderBench bench(Link::Tcp);
    bench.Add(1, emulator::MakeRecorderProfile("1.5"));
    bench.Start();
    CDeviceRegistrator& r1 = bench.Device();
    // The count is fixed first, because the rows below index hdaItems up to 191, its last entry.
    ASSERT_EQ(bench.plant.hist.Count(), RegHdaItemCount);
    struct Row {
        std::size_t index;
        const char* name;
        std::uint32_t family, channel;
    };
    // An index is the start of the family plus the channel. Discrete outputs start at 112, after
    // 64 analog inputs, 16 analog outputs and 32 discrete inputs, so channel 31 is 112 + 31 = 143.
    // The hourly, daily and monthly sums follow with 16 channels each, from 144, 160 and 176.
    const Row rows[] = {{0, "AI01Value", 0, 0},          {63, "AI64Value", 0, 63},
                        {64, "AO01Value", 1, 0},         {80, "DI01Value", 2, 0},
                        {143, "DO32Value", 3, 31},       {144, "SM01_Hourly_Value", 4, 0},
                        {175, "SM16_Daily_Value", 5, 15}, {191, "SM16_Monthly_Value", 6, 15}};
    for (const Row& row : rows) {
        const RecorderHdaItem& item = r1.hdaItems[row.index];
        EXPECT_EQ(item.index, row.index);
        EXPECT_EQ(item.family, row.family) << row.name;
        EXPECT_EQ(item.channel, row.channel) << row.name;
        EXPECT_EQ(item.device, &r1);
        EXPECT_EQ(bench.plant.hist.Find(std::string("Line.R1.") + row.name), item.handle) << row.name;
        // The cookie stored under a history handle is the item's index in hdaItems, so handle and
        // index lead to the same entry.
        EXPECT_EQ(bench.plant.hist.Cookie(item.handle), row.index);
    }
    // The analog and discrete history items share the DA tags' names.
    for (const char* name : {"AI05Value", "AO16Value", "DI32Value", "DO07Value"})
        EXPECT_TRUE(bench.plant.space.Find(std::string("Line.R1.") + name)) << name;
}

// The cut has to be the same in the tag space and in the history, otherwise one device would carry
// two different names.
TEST(RecorderTags, LongDeviceNameIsCutTo64Everywhere)
{
    RecorderBench bench(Link::Tcp);
    bench.Add(1, emulator::MakeRecorderProfile("1.5"));
    // Six characters over the limit of 64.
    const std::string name(70, 'R');
    bench.Start(name);
    const std::string cut(64, 'R');
    for (ItemHandle h : bench.plant.space.Handles())
        EXPECT_EQ(bench.plant.space.Read(h)->name.device, cut);
    EXPECT_TRUE(bench.plant.space.Find("Line." + cut + ".CTL16.RemoteSP"));
    EXPECT_TRUE(bench.plant.hist.Find("Line." + cut + ".SM16_Monthly_Value"));
    // The uncut name must find nothing: the cut happens when items are registered, and a lookup
    // does not shorten the name it is given.
    EXPECT_FALSE(bench.plant.hist.Find("Line." + name + ".AI01Value"));
}

// One recorder per row on one serial line; what its identification gives.
TEST(RecorderIdentification, AcceptedVendorsModelsAndFirmware)
{
    // Quality and identified are kept apart because they differ in some rows: an answer can be
    // good and the recorder still not accepted for further reading.
    struct Row {
        const char* vendor;
        const char* product;
        const char* revision;
        std::uint16_t quality;
        bool identified;
    };
    // Three outcomes appear. An accepted vendor, model and firmware give 0xC0 and identified. A
    // vendor or model that does not fit, a revision without its leading v, or firmware as old as
    // 1.4.9 gives 0x04. Firmware past the end of its line gives 0xC0 but leaves the recorder
    // unidentified: 2.1.160 and 1.10.20 are still accepted, 2.1.161 and 1.10.21 are not. Vendor
    // names are compared with case, as the lower-case row shows.
    const Row rows[] = {
        {"Kelvarin", "Dorvel-540-2", "v2.1.100", 0xC0, true},
        {"Varnoko", "Dorvel-540-2", "v2.1.100", 0x04, false},
        {"Dorvel", "Dorvel-540", "v1.9.4", 0xC0, true},
        {"Varnoko", "xVarnoko-TL-2", "v2.1.100", 0x04, false},
        {"varnoko", "Varnoko-TL-2", "v2.1.100", 0x04, false},
        {"Varnoko", "Varnoko-TL-\xD9", "v2.1.160", 0xC0, true},
        {"Varnoko", "Varnoko-TL-2", "v2.1.161", 0xC0, false},
        {"Varnoko", "Varnoko-TL-2", "2.1.100", 0x04, false},
        {"Varnoko", "Varnoko-TL-1", "v1.10.20", 0xC0, true},
        {"Varnoko", "Varnoko-TL-1", "v1.10.21", 0xC0, false},
        {"Varnoko", "Varnoko-TL-1", "v1.11.0", 0xC0, false},
        {"Varnoko", "Varnoko-TL-1", "v1.4.9", 0x04, false},
        {"Varnoko", "Varnoko-TL-1", "v1.5.0", 0xC0, true},
        {"Kelvarin", "Varnoko-TL-1", "v2.0.0", 0xC0, true},
    };
    RecorderBench bench(Link::Pty);
    std::vector<std::unique_ptr<TOPCCfgDevice>> devices;
    std::uint8_t unit = 1;
    for (const Row& row : rows) {
        // Every row starts from the same profile and changes three texts, so nothing else can
        // account for a different outcome.
        emulator::RecorderProfile p = emulator::MakeRecorderProfile("2.1.100");
        p.Vendor = row.vendor;
        p.ProductCode = row.product;
        p.Revision = row.revision;
        bench.Add(unit, p);
        devices.push_back(Recorder("R" + std::to_string(unit), unit));
        ++unit;
    }
    // The table has 14 rows, so this recorder answers at unit 15. The 22 in its name stands for
    // the 2.2 firmware line and is not an address.
    const std::uint8_t line22 = unit++;
    bench.Add(line22, emulator::MakeRecorderProfile("2.2.1"));
    devices.push_back(Recorder("R22", line22));
    // No emulated recorder is added at unit 99, so requests to it get no answer.
    devices.push_back(Recorder("Silent", 99));
    bench.Start(std::move(devices));

    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const std::string name = "R" + std::to_string(i + 1);
        // One identity item is asked for, yet three are checked below: a read of any one of them
        // is expected to refresh the vendor, product code and revision together.
        bench.DeviceRead({"Vendor"}, name);
        for (const char* item : {"Vendor", "ProductCode", "Revision"}) {
            const auto s = bench.Item(item, name);
            EXPECT_EQ(s->quality, rows[i].quality) << name << " " << item;
            EXPECT_EQ(s->result, S_OK) << name;
        }
        EXPECT_EQ(bench.Device(name).identified, rows[i].identified) << name;
        EXPECT_EQ(bench.Item("Vendor", name)->value, Value::FromString(rows[i].vendor)) << name;
    }
    // The product code comes through as UTF-8.
    EXPECT_EQ(bench.Item("ProductCode", "R6")->value, Value::FromString("Varnoko-TL-\xD0\xA9"));
    // Each part of the version takes one byte from the top: 2, 1 and 100 become 02, 01 and 64 hex,
    // with the lowest byte zero. R8 sent its revision without the v, so no version is taken from
    // it and the field stays 0.
    EXPECT_EQ(bench.Device("R1").firmwareVersion, 0x02016400u);
    EXPECT_EQ(bench.Device("R8").firmwareVersion, 0u);

    bench.DeviceRead({"Revision"}, "R22");
    EXPECT_EQ(bench.Item("Revision", "R22")->quality, 0xC0);
    EXPECT_FALSE(bench.Device("R22").identified);

    bench.DeviceRead({"Vendor"}, "Silent");
    const auto silent = bench.Item("ProductCode", "Silent");
    // Silence gives other codes than a refused answer: quality 0x18 with a receive error and no
    // value, where a refused vendor gives 0x04 with S_OK and keeps the text.
    EXPECT_EQ(silent->quality, 0x18);
    EXPECT_EQ(silent->result, MB_E_RECEIVE);
    EXPECT_TRUE(silent->value.Empty());
}

TEST(RecorderIdentification, AnUnacceptedAnswerKeepsAnEarlierIdentification)
{
    RecorderBench bench(Link::Tcp);
    bench.Add(1, emulator::MakeRecorderProfile("2.1.160"));
    bench.Start();
    // Has to come before the profile is swapped, since the test is about a flag that is already
    // set.
    bench.Prepare();
    ASSERT_TRUE(bench.Device().identified);
    // The same unit now answers as another maker's device.
    auto store = emulator::InstallRecorderProfile(bench.emu.GetDevice(), [] {
        auto p = emulator::MakeRecorderProfile("2.1.160");
        p.Vendor = "Other";
        return p;
    }());
    bench.DeviceRead({"Vendor"});
    EXPECT_EQ(bench.Item("Vendor")->quality, 0x04);
    // The new vendor name is stored even though the answer is refused; identified alone keeps its
    // earlier state.
    EXPECT_EQ(bench.Device().vendorName, "Other");
    EXPECT_TRUE(bench.Device().identified);
}

// Takes the profile by value, so the caller's copy keeps its full record and can still serve for
// the expected counts.
emulator::RecorderProfile Shortened(emulator::RecorderProfile p)
{
    p.InfoRecords[0].resize(186);
    return p;
}

TEST(RecorderCounts, ReadPerFirmwareLine)
{
    RecorderBench bench(Link::Tcp);
    // The profiles are kept in variables because they are used twice, to set up the emulated units
    // and to work out the counts expected from them.
    const auto p15 = emulator::MakeRecorderProfile("1.5");
    const auto p19 = emulator::MakeRecorderProfile("1.9");
    const auto p21 = emulator::MakeRecorderProfile("2.1.160");
    bench.Add(1, p15);
    bench.Add(2, p19);
    bench.Add(3, p21);
    bench.Add(4, Shortened(p15));
    // Registers 71..73 belong to other data before 2.0.
    for (std::uint16_t r = 71; r <= 73; ++r)
        bench.emu.DeviceAt(2).SetInputRegister(r, 7);
    std::vector<std::unique_ptr<TOPCCfgDevice>> devices;
    for (std::uint8_t unit = 1; unit <= 4; ++unit)
        devices.push_back(Recorder("R" + std::to_string(unit), unit));
    bench.Start(std::move(devices));

    // Builds the counts a device should hold after its read. Without wide, the AO, TTL and CTL
    // counts stay as a fresh DeviceCounts has them, so the sevens put into registers 71 to 73 of
    // unit 2 would show up as a mismatch.
    auto expected = [](const emulator::RecorderProfile& p, bool wide) {
        const emulator::LiveCounts c = emulator::ProfileCounts(p);
        DeviceCounts d;
        d.FactoryNo = c.FactoryNo;
        d.SoftwareVersion = c.SoftwareVersion;
        d.Caps = c.Caps;
        d.AICount = c.AI;
        d.AIPhysCount = c.AIPhys;
        d.DICount = c.DI;
        d.DOCount = c.DO;
        d.SMCount = c.SM;
        d.CTCount = c.CT;
        if (wide) {
            d.AOCount = c.AO;
            d.TTLCount = c.TTL;
            d.CTLCount = c.CTL;
        }
        return d;
    };
    struct Row {
        const char* name;
        DeviceCounts counts;
        std::uint8_t function;
        std::vector<std::pair<unsigned, unsigned>> requests;
    };
    // A request pair is start register and register count. Reading 11 registers from 60 ends at
    // 70, while 14 registers end at 73 and take in the three counts that 2.x firmware adds. R1
    // reads with function 100, so its requests are counted separately after the loop.
    const Row rows[] = {
        {"R1", expected(p15, false), 100, {}},
        {"R2", expected(p19, false), 4, {{60, 11}}},
        {"R3", expected(p21, true), 4, {{60, 14}}},
    };
    for (const Row& row : rows) {
        bench.Prepare(row.name);
        CDeviceRegistrator& d = bench.Device(row.name);
        // Fatal, because the counts and items below mean nothing if the read did not succeed.
        ASSERT_TRUE(d.countsRead) << row.name;
        EXPECT_EQ(d.counts, row.counts) << row.name;
        // The order follows the item codes from regitem::DOCount upwards, since the loop below
        // uses the position here as an offset from that code.
        const std::uint32_t published[] = {row.counts.DOCount,   row.counts.DICount,  row.counts.AICount,
                                           row.counts.AIPhysCount, row.counts.SMCount, row.counts.CTCount,
                                           row.counts.Caps,      row.counts.SoftwareVersion, row.counts.FactoryNo,
                                           row.counts.AOCount,   row.counts.TTLCount, row.counts.CTLCount};
        for (std::size_t i = 0; i < 12; ++i) {
            const auto s = bench.plant.space.Read(d.items[regitem::DOCount + i].handle);
            EXPECT_EQ(s->value, Value::FromUI4(published[i])) << row.name << " " << i;
            EXPECT_EQ(s->quality, QualityGoodValue);
        }
        // Turns the digit in the name back into the unit address, R3 into 3. This works for
        // one-digit units.
        const auto unit = static_cast<std::uint8_t>(row.name[1] - '0');
        if (row.function == 4) {
            EXPECT_EQ(bench.Requests(unit, 4), row.requests) << row.name;
        }
    }
    // 1.5 reads the general and the device record.
    std::size_t records = 0;
    // The size is tested first so that an empty request is not indexed. Each match adds one to the
    // sum.
    for (const auto& r : bench.emu.DeviceAt(1).Requests())
        records += r.Pdu.size() > 1 && r.Pdu[0] == 100;
    EXPECT_EQ(records, 2u);

    // A general record too short for the counts is a failed read.
    bench.Prepare("R4");
    // After the failed read the items carry the error without a value, and the device's own counts
    // are still those it started with.
    EXPECT_FALSE(bench.Device("R4").countsRead);
    const auto failed = bench.Item("AICount", "R4");
    EXPECT_EQ(failed->result, MB_E_REPLY);
    EXPECT_TRUE(failed->value.Empty());
    EXPECT_EQ(bench.Device("R4").counts, DeviceCounts{});
}

// Covers both ends of a count read: it needs an identified device to start, and a failure does not
// wipe what an earlier read brought.
TEST(RecorderCounts, NotReadBeforeIdentificationNorAfterAFailure)
{
    RecorderBench bench(Link::Tcp);
    bench.Add(1, emulator::MakeRecorderProfile("2.1.160"));
    bench.Start();
    // The device is not identified yet, so the read sends nothing at all and the item keeps a zero
    // stamp, meaning it was never updated.
    bench.DeviceRead({"AICount"});
    EXPECT_EQ(bench.RequestCount(1), 0u);
    EXPECT_EQ(bench.Item("AICount")->stamp, 0u);

    bench.Prepare();
    const DeviceCounts first = bench.Device().counts;
    // Added after Prepare, so that the first counts arrive intact and the exception meets the read
    // that follows.
    bench.emu.GetDevice().AddFault({emulator::FaultKind::Exception, 4, 1, 1, 2});
    bench.DeviceRead({"AICount"});
    const auto s = bench.Item("AICount");
    EXPECT_EQ(s->result, MB_E_EXCEPTION);
    EXPECT_EQ(s->quality, 0x04);
    EXPECT_TRUE(s->value.Empty());
    // The published item loses its value on the failure, but the device keeps its counts and the
    // countsRead flag.
    EXPECT_EQ(bench.Device().counts, first);
    EXPECT_TRUE(bench.Device().countsRead);
}

// Milliseconds are set to zero, so a time built here can be compared exactly with one made from
// whole-second registers.
rtl::TDateTime At(int y, int mo, int d, int h, int mi, int s)
{
    return rtl::EncodeDateTime(y, mo, d, h, mi, s, 0);
}

TEST(RecorderClock, RegistersOfALocalTime)
{
    struct Row {
        rtl::TDateTime time;
        bool set;
        std::array<std::uint16_t, 6> registers;
    };
    // The registers hold hour, minute, second, day, month and the year less 2000, so 2024 becomes
    // 24. The other rows stand on both edges of the accepted years: 2000 and 2039 are taken, 1999
    // and 2040 refused.
    const Row rows[] = {
        {At(2024, 3, 5, 14, 7, 9), true, {14, 7, 9, 5, 3, 24}},
        {At(2000, 1, 1, 0, 0, 0), true, {0, 0, 0, 1, 1, 0}},
        {At(2039, 12, 31, 23, 59, 59), true, {23, 59, 59, 31, 12, 39}},
        {At(2040, 1, 1, 0, 0, 0), false, {}},
        {At(1999, 12, 31, 23, 59, 59), false, {}},
    };
    for (const Row& row : rows) {
        TModbusCommand16WriteRegisters request(0x50, 6);
        // Data() points just past the function code. The 17 bytes are two for the start, two for
        // the count, one for the byte count and twelve for six registers.
        const auto before = std::vector<std::uint8_t>(request.Request.Data(), request.Request.Data() + 17);
        EXPECT_EQ(SetClockRegisters(request, row.time), row.set);
        const std::uint8_t* data = request.Request.Data();
        // A refused time must leave the request as it was, with no registers half filled.
        if (!row.set) {
            EXPECT_EQ(std::vector<std::uint8_t>(data, data + 17), before);
            continue;
        }
        // Function, start, count, byte count, then the registers.
        EXPECT_EQ(data[-1], 16);
        // Six registers of two bytes each.
        EXPECT_EQ(data[4], 12);
        for (std::size_t i = 0; i < 6; ++i)
            EXPECT_EQ(GetWordBE(data + 5 + 2 * i), row.registers[i]) << i;
    }
    // The time is valid here, so the refusal comes from the request, which is a read and has no
    // registers to fill.
    TModbusCommand4 other(0, 6);
    EXPECT_FALSE(SetClockRegisters(other, At(2024, 3, 5, 14, 7, 9)));

    // A recorder that belongs to no network has nowhere to send its clock, and answers S_FALSE and
    // not an error.
    CDeviceRegistrator alone;
    EXPECT_EQ(alone.SetTime(1), S_FALSE);
}

// One run of the network test. With moduleFirst the network's first device is an input/output
// module in place of a recorder.
struct ClockCase {
    Link link;
    bool moduleFirst;
    int year;
};

class RecorderClockOnNetwork : public ::testing::TestWithParam<ClockCase> {};

// On a serial line one broadcast sets all recorders, on Ethernet each gets its own write. A year
// outside the range, or a module as the first device, means that no clock is written.
TEST_P(RecorderClockOnNetwork, SetsEveryRecorderOnce)
{
    const ClockCase c = GetParam();
    RecorderBench bench(c.link);
    std::vector<std::unique_ptr<TOPCCfgDevice>> devices;
    if (c.moduleFirst) {
        emulator::InstallIoModule(bench.emu.GetDevice(), {});
        devices.push_back(Recorder("io", 1, 3));
    } else {
        bench.Add(1, emulator::MakeRecorderProfile("2.1.160"));
        devices.push_back(Recorder("R1", 1));
    }
    bench.Add(2, emulator::MakeRecorderProfile("2.0"));
    devices.push_back(Recorder("R2", 2));
    bench.Start(std::move(devices));
    // Differs from the new time in every register, so an untouched clock cannot be mistaken for
    // one that was set.
    const std::array<std::uint16_t, 6> old{1, 2, 3, 4, 5, 6};
    for (auto& [unit, live] : bench.live)
        live->SetClock(old);
    CDeviceNet& net = bench.plant.Net("Line");
    net.timeSync = 1;
    // The cast passes over the module, which has no clock to set. Recorders get a fixed local time
    // in place of the real one, so the registers to expect are known.
    for (auto& d : net.devices)
        if (auto* r = dynamic_cast<CDeviceRegistrator*>(d.get()))
            r->localTime = [&] { return At(c.year, 3, 5, 14, 7, 9); };
    int seconds = 0;
    // The callback counts its own calls. The check below expects one on a serial line and two on
    // Ethernet, also in the runs where nothing is written.
    EXPECT_EQ(net.SetTimeAll([&] {
        ++seconds;
        return S_OK;
    }),
              S_OK);

    const bool expectSet = !c.moduleFirst && c.year < 2040;
    const std::array<std::uint16_t, 6> set{14, 7, 9, 5, 3, 24};
    for (auto& [unit, live] : bench.live)
        EXPECT_EQ(live->Clock(), expectSet ? set : old) << int(unit);
    // The address inside the frame is collected, not the unit whose log it came from. A broadcast
    // carries address 0 and is logged by both recorders, hence two zeros for one frame.
    std::vector<std::uint8_t> writes;
    for (std::uint8_t unit : {1, 2})
        for (const auto& r : bench.emu.DeviceAt(unit).Requests())
            if (!r.Pdu.empty() && r.Pdu[0] == 16)
                writes.push_back(r.Unit);
    const bool serial = c.link == Link::Pty;
    if (!expectSet)
        EXPECT_TRUE(writes.empty());
    else if (serial)
        EXPECT_EQ(writes, (std::vector<std::uint8_t>{0, 0})); // one broadcast, heard by both
    else
        EXPECT_EQ(writes, (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(seconds, serial ? 1 : 2);

    if (expectSet) {
        // The recorder shows the time it was given.
        bench.Prepare("R2");
        bench.DeviceRead({"RegTime"}, "R2");
        EXPECT_EQ(bench.Item("RegTime", "R2")->value, Value::FromDate(At(2024, 3, 5, 14, 7, 9)));
    }
}

// Both link types run with a valid year and with 2040; the module-first case runs on the serial
// line.
INSTANTIATE_TEST_SUITE_P(Lines, RecorderClockOnNetwork,
                         ::testing::Values(ClockCase{Link::Pty, false, 2024}, ClockCase{Link::Tcp, false, 2024},
                                           ClockCase{Link::Pty, true, 2024}, ClockCase{Link::Pty, false, 2040},
                                           ClockCase{Link::Tcp, false, 2040}));

} // namespace
