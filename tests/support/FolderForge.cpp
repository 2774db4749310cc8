#include "support/FolderForge.h"

#include <filesystem>
#include <fstream>
#include <utility>

#include "records/FixtureTags.h"
#include "model/Regconfig.h"
#include "platform/Stream.h"
#include "records/FixtureEventRing.h"
#include "records/FixtureReport.h"
#include "records/Regeventlog.h"
#include "records/Regreport.h"
#include "records/Regtape.h"
#include "support/ConfigBuilder.h"
#include "support/DeviceBuilder.h"
#include "support/TapeForge.h"

namespace folderforge {

namespace {

forge::Stamp At(unsigned ms) {
    forge::Stamp s;
    s.Year = 2024;
    s.Month = 5;
    s.Day = 6;
    s.Hours = 10;
    s.Minutes = ms / 60000;
    s.Seconds = ms / 1000 % 60;
    s.Hundredths = ms % 1000 / 10;
    return s;
}

Bytes BytesOf(rtl::TMemoryStream& s) {
    const auto* p = static_cast<const std::uint8_t*>(s.Memory());
    return Bytes(p, p + s.Size());
}

std::vector<std::pair<std::size_t, evfix::Slot>> Events(unsigned count) {
    std::vector<std::pair<std::size_t, evfix::Slot>> slots;
    for (unsigned i = 0; i < count; ++i) {
        evfix::Slot s;
        s.Tape = 0x10 + i;
        s.Begin = {6, 5, 24, 10, i, 0, 0, 2};
        s.Tail[3] = 2;
        slots.push_back({i, s});
    }
    return slots;
}

}  // namespace

void MakeConfig(TRegConfig& config, unsigned analogInputs) {
    testsupport::ConfigBuilder builder(Firmware);
    builder.AI(analogInputs).DI(1).Pages(4, 16);
    builder.Device().Signals({0, 1, 2, 3});
    builder.Build(config);
    for (auto& c : config.AI) {
        c.ArchivePeriod = 0;
        c.Signal = 1;
    }
    for (auto& c : config.DI) c.ModeIndex = 1;
    config.DIOLogSpeed = 0;
}

Bytes TapeFile(std::uint8_t vendor, std::uint32_t serial, std::uint32_t tapeId, std::uint32_t samples,
               unsigned analogInputs) {
    TRegConfig cfg;
    MakeConfig(cfg, analogInputs);
    return forge::WholeTapeV2(cfg, Firmware, vendor, serial, tapeId, samples, At(0), At(samples * cfg.Info.TimeStepMs));
}

std::string ArchiveInfo(std::uint32_t serial, const std::string& version, std::uint32_t endId,
                        std::uint32_t baseId, const std::string& lineEnd) {
    char ids[2][9];
    std::snprintf(ids[0], sizeof ids[0], "%08X", endId);
    std::snprintf(ids[1], sizeof ids[1], "%08X", baseId);
    return "REG_ARCHIVE_SYNC_FILE_FORMAT_VERSION" + lineEnd + std::to_string(serial) + lineEnd + version + lineEnd +
           ids[0] + lineEnd + ids[1] + lineEnd;
}

Bytes EventLogFile(std::uint32_t serial, unsigned events) {
    TRegEventLog log;
    log.SetVersion(Firmware);
    TRegConfig cfg;
    MakeConfig(cfg);
    log.SetInfo(&cfg.Info);
    evfix::HeaderFields h;
    h.Serial = serial;
    h.Vendor = 0;
    h.Version = Firmware;
    h.Capacity = 8;
    h.Count = events;
    h.Head = 0;
    h.LastId = events;
    const Bytes header = evfix::HeaderV2(h);
    const Bytes ring = evfix::Ring(8, Events(events));
    log.SetHeaderFromDevice(header.data(), header.size());
    log.SetRecordsFromDevice(ring.data(), ring.size());
    rtl::TMemoryStream out;
    log.SaveToStream(out);
    return BytesOf(out);
}

Bytes LegacyEventLogFile(std::uint32_t serial, unsigned events) {
    constexpr std::uint32_t legacy = 0x01080000;
    TRegEventLog log;
    log.SetVersion(legacy);
    evfix::HeaderFields h;
    h.Serial = serial;
    h.Version = legacy;
    h.Capacity = 8;
    h.Count = events;
    h.Head = events - 1;
    h.LastId = events;
    const Bytes ring = evfix::Ring(8, Events(events));
    const Bytes reply = evfix::LegacyReply(evfix::HeaderV15(h, ring), 7);
    log.SetHeaderFromDevice(reply.data(), reply.size());
    log.SetRecordsFromDevice(ring.data(), ring.size());
    rtl::TMemoryStream out;
    log.SaveToStream(out);
    return BytesOf(out);
}

Bytes TagsFile(std::uint32_t serial, unsigned tags) {
    tagfix::Header h;
    h.Serial = serial;
    h.Vendor = 0;
    h.FieldCount = 2;
    h.Capacity = 4;
    h.Count = tags;
    h.Head = 0;
    h.LastId = tags;
    std::vector<std::pair<std::size_t, tagfix::Bytes>> slots;
    for (unsigned i = 0; i < tags; ++i)
        slots.push_back({i, tagfix::Slot(tagfix::TagTime(24, 5, 6, 10, i), {"T" + std::to_string(i), "v"}, i)});
    return tagfix::File(h.Make(), {tagfix::Field(1, "Name"), tagfix::Field(1, "Value")},
                        tagfix::Ring(4, slots));
}

Bytes ReportFile(std::uint32_t serial, unsigned infoTotalisers) {
    TRegConfig cfg;
    testsupport::ConfigBuilder builder(Firmware);
    builder.AI(2).DI(1).Totalisers(infoTotalisers).Pages(4, 16);
    builder.Device().Signals({0, 1, 2, 3});
    builder.Build(cfg);
    TRegistratorReport report;
    report.SetVersion(Firmware);
    report.SetInfo(cfg.Info);
    const Bytes header = rpfix::Header(Firmware, serial, 0, 2);
    report.SetHeader(header.data(), int(header.size()));
    const std::size_t size = TTLRecordSize(Firmware);
    // Code page 1251: "Тепло"; the other description holds the separator.
    const Bytes records[2] = {rpfix::TTLRecord(size, false, 1, "m3", "flow;in"),
                              rpfix::TTLRecord(size, false, 2, "GJ", "\xD2\xE5\xEF\xEB\xEE")};
    for (int k = 0; k < 2; ++k) report.SetTTLRecord(k, records[k].data(), int(records[k].size()));
    const Bytes raw = rpfix::Raw(rpfix::BandC, {{0, rpfix::Packed(2024, 5, 6, 10, 20), {{3, 12.5}, {0, 0}}},
                                                {1, rpfix::Packed(2024, 5, 6, 10, 0), {{6, 2.25}, {6, 0.125}}},
                                                {2, rpfix::Packed(2024, 5, 6, 9, 0), {{6, 1.5}, {6, 0.1}}},
                                                {73, rpfix::Packed(2024, 5, 5, 0, 0), {{144, 36.0}, {144, 2.5}}},
                                                {81, rpfix::Packed(2024, 4, 1, 0, 0), {{720, 1234.5}, {0, 0}}}});
    report.SetReportData(raw.data(), int(raw.size()));
    report.BuildTables();
    rtl::TMemoryStream out;
    report.SaveToStream(out);
    return BytesOf(out);
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

void WriteFile(const std::string& path, const std::string& text) { WriteFile(path, Bytes(text.begin(), text.end())); }

void MakeTree(const std::string& root) {
    const std::string r = root.back() == '/' ? root : root + "/";
    WriteFile(r + "A-00000010.540", TapeFile(0, SerialA, 0x10, 20));
    WriteFile(r + "A-00000011.540", TapeFile(0, SerialA, 0x11, 20));
    Bytes damaged = TapeFile(0, SerialA, 0x12, 20);
    damaged[4 + 4 + 32] ^= 0xFF;  // the header record's check word
    WriteFile(r + "A-00000012.540", damaged);
    WriteFile(r + "B-00000020.540", TapeFile(0, SerialB, 0x20, 20));
    WriteFile(r + ".hidden.540", TapeFile(0, SerialB, 0x21, 20));
    WriteFile(r + "A.evt", EventLogFile(SerialA, 3));
    WriteFile(r + "empty.evt", Bytes{});
    WriteFile(r + "unknown.evt", LegacyEventLogFile(SerialUnknown, 2));
    WriteFile(r + "R.rpt", ReportFile(SerialReport));
    WriteFile(r + "A.tag", TagsFile(SerialA, 3));
    WriteFile(r + "reg.ari", ArchiveInfo(SerialA, "v2.1.157.0", 0x11, 0x0F));
    WriteFile(r + "sub/A-00000010.540", TapeFile(0, SerialA, 0x10, 10));
    WriteFile(r + "sub/reg.ari", ArchiveInfo(SerialA, "v2.1.157.0", 0xFFFFFFFE, 0, "\n"));
    WriteFile(r + "sub/deeper/B-00000099.540", TapeFile(0, SerialB, 0x99, 5));
}

}  // namespace folderforge
