#include "tools/recorder-emulator/ConfigProfiles.h"

#include <stdexcept>

#include "tools/recorder-emulator/RecorderFunctions.h"
#include "tools/recorder-emulator/RecorderProfile.h"

namespace emulator {

namespace {

bool IsLine22(std::uint32_t v) { return v >= Version(2, 2, 0) && v <= Version(2, 2, 3, 255); }

// Capability bits of the device-information record.
constexpr std::uint32_t Schedule = 1u << 0, Tablo = 1u << 8, CP = 1u << 10, Tags = 1u << 13,
                        Schemes = 1u << 14, Program = 1u << 15, UserTables = 1u << 19,
                        KVD2v2 = 1u << 27;

// A channel list: function 101 from its own number up to 32 records, 107
// from the long-list number above.
void PutChannels(RecorderStore& store, const std::vector<Bytes>& records, unsigned short101, unsigned long107) {
    const bool longList = records.size() > 32;
    for (std::size_t i = 0; i < records.size(); ++i)
        store.SetRecord(longList ? 107 : 101, static_cast<std::uint8_t>((longList ? long107 : short101) + i),
                        records[i]);
}

void PutList(RecorderStore& store, const std::vector<Bytes>& records, unsigned first) {
    for (std::size_t i = 0; i < records.size(); ++i)
        store.SetRecord(101, static_cast<std::uint8_t>(first + i), records[i]);
}

}  // namespace

bool KeepsBlocks(std::uint32_t firmware) { return firmware < Version(2, 1, 127) || IsLine22(firmware); }
bool ProgramBlockOn107(std::uint32_t firmware) { return firmware < Version(2, 1, 110); }

void InstallConfiguration(RecorderStore& store, std::uint32_t v, const ConfigParts& parts) {
    const bool v2 = v >= Version(2, 0, 0);
    store.SetRecord(101, 0, parts.General);
    PutChannels(store, parts.AI, 16, 0);
    PutChannels(store, parts.AO, 192, 64);
    PutChannels(store, parts.DI, v2 ? 80 : 48, 192);
    if (v2)
        PutChannels(store, parts.DO, 48, 128);
    else
        PutList(store, parts.DO, 80);
    PutList(store, parts.IP, 224);
    PutList(store, parts.Pages, 112);
    PutList(store, parts.SM, 144);
    PutList(store, parts.CT, v2 ? 148 : 160);
    PutList(store, parts.TTL, 160);
    PutList(store, parts.TMR, v2 ? 152 : 176);
    PutList(store, parts.Ctl, 128);
    PutList(store, parts.TagFields, 176);
    if (parts.Tablo) store.SetRecord(101, 127, *parts.Tablo);
    if (parts.Schedule) store.SetRecord(101, 10, *parts.Schedule);
    if (parts.CP) store.SetRecord(101, 7, *parts.CP);
    if (parts.KVD2v1) store.SetRecord(101, 6, *parts.KVD2v1);
    if (parts.KVD2v2) store.SetConfigRecord(4, *parts.KVD2v2);
    if (parts.UserTables) store.SetConfigRecord(2, *parts.UserTables);
    if (KeepsBlocks(v)) {
        if (parts.Program) store.SetBlock(BlockKind::Program, *parts.Program);
        if (parts.Schemes) store.SetBlock(BlockKind::Scheme, *parts.Schemes);
    } else {
        if (parts.Program) store.SetConfigRecord(3, *parts.Program);
        if (parts.Schemes) store.SetConfigRecord(1, *parts.Schemes);
    }
}

std::vector<std::string> ConfigProfileNames() { return {"1.9", "2.1.100", "2.1.127", "2.2.2"}; }

RecorderProfile MakeConfigProfile(const std::string& name) {
    RecorderProfile p;
    if (name == "1.9") {
        p = MakeRecorderProfile("1.9");
        p.Options |= Schedule;
    } else if (name == "2.1.100") {
        p = MakeRecorderProfile("2.1.100");
        // The model keeps user tables only on later firmware.
        p.Options = (p.Options & ~UserTables) | Schedule | Program;
    } else if (name == "2.1.127") {
        p = MakeRecorderProfile("2.1.140");
        p.Name = "2.1.127";
        p.Firmware = p.Measuring = Version(2, 1, 127, 3);
        p.Options = Tags | CP | Schemes | Program | UserTables | Schedule | Tablo | KVD2v2;
    } else if (name == "2.2.2") {
        p = MakeRecorderProfile("2.2.1");
        p.Name = "2.2.2";
        p.Firmware = p.Measuring = Version(2, 2, 2, 1);
        p.Options |= Schedule | Tags;  // the model keeps no program for this line
    } else {
        throw std::invalid_argument("no configuration profile " + name);
    }
    // None of these lines has summator or counter records the model reads.
    p.Summators = p.Counters = 0;
    SetCountedCapabilities(p);
    BuildProfileRecords(p);
    return p;
}

}  // namespace emulator
