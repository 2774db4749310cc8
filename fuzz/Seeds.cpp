// Writes the seed corpora: one folder per fuzz target under the folder
// given, each file a valid (or nearly valid) input built by the test forges
// or by the library's own writers, so the fuzzers start deep in each format.
//   fuzz_seeds OUTDIR

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "records/FixtureTags.h"
#include "archive/Lzoblob.h"
#include "fuzz/ArchiveRows.h"
#include "fuzz/Seeds.h"
#include "base/Registratorutils.h"
#include "configurator/core/Msclipboard.h"
#include "configurator/core/Mspagedocument.h"
#include "model/Regconfig.h"
#include "opc/configurator/model/Cronunit.h"
#include "opc/configurator/model/Quandrelounit.h"
#include "platform/FileSystem.h"
#include "platform/Stream.h"
#include "records/FixtureEventRing.h"
#include "records/FixtureReport.h"
#include "records/Regreport.h"
#include "support/ConfigBuilder.h"
#include "support/ConfigFileForge.h"
#include "support/DeviceBuilder.h"
#include "support/FolderForge.h"
#include "support/InfoBlockForge.h"
#include "support/OpcConfigFixture.h"
#include "support/ReportForge.h"
#include "support/SchemePageForge.h"
#include "support/SectionForge.h"
#include "support/TapeForge.h"
#include "tools/recorder-emulator/Discovery.h"
#include "viewer/core/ImportFixture.h"

namespace {
// The output folder. main sets it before the first seed function runs, because Put builds its
// paths from it.
std::string gRoot;
}  // namespace

// Writes one seed as target folder plus "seed-" and the name, making the folder when needed. A
// second seed with the same target and name replaces the first, so names must differ within a
// target. A file that cannot be opened or written in full ends the whole program with code 1. This
// overload and the next stand outside the unnamed namespace, so other sources can call them.
void Put(const std::string& target, const std::string& name, const Bytes& bytes) {
    const std::string folder = gRoot + "/" + target;
    rtl::ForceDirectories(folder);
    const std::string path = folder + "/seed-" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // An empty seed skips fwrite, since an empty vector may have no data pointer, and still leaves
    // an empty file.
    if (!f || (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fclose(f);
}

// Carries the string over by its length and not up to the first zero byte, so seeds with zeros
// inside arrive whole.
void Put(const std::string& target, const std::string& name, const std::string& text) {
    Put(target, name, Bytes(text.begin(), text.end()));
}

std::string SeedFolder() { return gRoot; }

namespace {

// Joins the parts in the order given. Callers write a selector as {0}, which makes a vector
// holding one zero byte and not an empty one.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Low byte first whatever the machine: 0x01020304 gives 4, 3, 2, 1.
Bytes Word32(std::uint32_t v) { return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)}; }

// Always eight digits for a 32-bit value, so the names have one width and the terminator fits the
// buffer easily.
std::string Hex(std::uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%08X", v);
    return b;
}

// The versions that InfoAndConfigSeeds goes through. Each goes into the file names through Hex, so
// a version listed twice would only write the same files again.
const std::uint32_t Versions[] = {
    RegVersion(1, 3, 0),   RegVersion(1, 4, 0),   RegVersion(1, 5, 0),   RegVersion(1, 6, 0),
    RegVersion(1, 7, 0),   RegVersion(1, 8, 0),   RegVersion(1, 9, 0),   RegVersion(1, 9, 5),
    RegVersion(1, 10, 5),  RegVersion(2, 0, 0),   RegVersion(2, 0, 5),   RegVersion(2, 1, 5),
    RegVersion(2, 1, 10),  RegVersion(2, 1, 24),  RegVersion(2, 1, 48),  RegVersion(2, 1, 60),
    RegVersion(2, 1, 100), RegVersion(2, 1, 110), RegVersion(2, 1, 130), RegVersion(2, 1, 140),
    RegVersion(2, 1, 150), RegVersion(2, 1, 157), RegVersion(2, 1, 160), RegVersion(2, 2, 1),
    RegVersion(2, 2, 4),
};

// A configuration file goes to both configuration targets when its check
// words are the table layout's.
void PutConfig(const std::string& name, const Bytes& file) {
    Put("fuzz_config_file", name, file);
    // The length is tested first, so that a file shorter than four bytes is not read past its end.
    if (file.size() >= 4 && std::memcmp(file.data(), "RCF2", 4) == 0) Put("fuzz_config_tables", name, file);
}

// Makes information blocks and configuration files for each version, then adds the older layouts,
// bare file heads and a run of device records. A version that a builder's writer refuses is passed
// over quietly: the exception comes before Put, so no partial seed is left, and the loop goes on
// with the next kind of file.
void InfoAndConfigSeeds() {
    for (std::uint32_t v : Versions) {
        TRegInfo info;
        // The device gets an analog output only from 2.0.0 on; earlier versions are built with
        // none.
        testsupport::DeviceBuilder(v).AI(4).AO(v >= RegVersion(2, 0, 0) ? 1 : 0).DI(2).DO(2).Build(info);
        Bytes block;
        try {
            info.SaveToBuffer({info.FirmwareVersion, info.MeasuringFirmwareVersion}, block);
            // The same block goes out under three selector bytes, 0, 2 and 1, each followed by the
            // version as four bytes, so one saved block starts the fuzzer on three paths of the
            // target.
            Put("fuzz_info_block", "block-" + Hex(v), Cat({{0}, Word32(v), block}));
            Put("fuzz_info_block", "blocks-" + Hex(v), Cat({{2}, Word32(v), block}));
            Put("fuzz_info_block", "legacy-" + Hex(v), Cat({{1}, Word32(v), block}));
        } catch (const rtl::Exception&) {
        }

        auto config = testsupport::ConfigBuilder(v).AI(4).DI(2).DO(2).Make();
        try {
            rtl::TMemoryStream s;
            config->SaveToStream(s);
            // The pointer belongs to the stream, so the bytes are copied into a vector of their
            // own while the stream still lives.
            const auto* p = static_cast<const std::uint8_t*>(s.Memory());
            PutConfig("file-" + Hex(v), Bytes(p, p + s.Size()));
        } catch (const rtl::Exception&) {
        }
        // From 2.1.100 on there is a second file with more channels, totalisers, regulators,
        // pages, a schedule and a tablo. It has its own try block, so its refusal does not take
        // away the plain file written above.
        if (v >= RegVersion(2, 1, 100)) {
            auto rich = testsupport::ConfigBuilder(v).AI(8).AO(2).DI(4).DO(4).Totalisers().Regulators()
                            .Pages(2, 4).Schedule().Tablo().Make();
            try {
                rtl::TMemoryStream s;
                rich->SaveToStream(s);
                const auto* p = static_cast<const std::uint8_t*>(s.Memory());
                PutConfig("rich-" + Hex(v), Bytes(p, p + s.Size()));
            } catch (const rtl::Exception&) {
            }
        }
    }
    // The old layouts from the file forge, and the heads alone.
    for (std::uint32_t v : {RegVersion(1, 3, 0), RegVersion(1, 5, 0), RegVersion(1, 8, 0)}) {
        TRegInfo info;
        testsupport::DeviceBuilder(v).AI(2).DI(1).DO(1).Build(info);
        forge::OldFile file;
        file.HeaderWord3 = v;
        // The general record is 28 bytes before 1.8.0 and 36 from there on, so of the three
        // versions here 1.3.0 and 1.5.0 take 28 and 1.8.0 takes 36.
        file.General = forge::GeneralRecord(v < RegVersion(1, 8, 0) ? 28 : 36, {}).B;
        try {
            Put("fuzz_config_file", "rlcf-" + Hex(v), forge::Rlcf(info, v, file));
        } catch (const rtl::Exception&) {
        }
    }
    Put("fuzz_config_file", "rcf2-head", forge::Rcf2Head(1, RegVersion(2, 1, 140)));
    // The explicit length of 8 keeps the four zero bytes; without it the string would end after
    // "MCF2".
    Put("fuzz_config_file", "mcf2", std::string("MCF2\0\0\0\0", 8));

    // Device records as a download meets them: device, general, items.
    forge::Bytes records;
    // Appends a record as kind, index, length and bytes. The length has a single byte, so the
    // length and the data are both cut at 255: a record of 300 bytes is written as 255 followed by
    // its first 255 bytes, and the next record still starts where the length says.
    auto add = [&records](unsigned kind, unsigned index, const forge::Bytes& r) {
        records.push_back(std::uint8_t(kind));
        records.push_back(std::uint8_t(index));
        records.push_back(std::uint8_t(r.size() > 255 ? 255 : r.size()));
        records.insert(records.end(), r.begin(), r.begin() + std::min<std::size_t>(r.size(), 255));
    };
    const std::uint32_t fw = RegVersion(2, 1, 100);
    add(0, 0, forge::Device2x(44, fw, 0, 21).B);
    add(1, 0, forge::General2x(fw, 21, 2, 2, 2, 0, 1, 1, 0, {}).B);
    add(2, 0, forge::Descriptor14(1, 1, 100, 0, 100).B);
    add(3, 0, forge::AIList12(0, 0, {0, 1}).B);
    add(4, 0, forge::Rec(4).B);
    add(5, 0, forge::Rec(4).B);
    Put("fuzz_info_block", "records-2x", Cat({{3}, records}));
}

// Seeds for the tape reader, each behind a selector byte: a whole tape under both selectors, a
// tape made with 0 in place of 20 as its last argument, two legacy heads with nothing after them,
// and a legacy tape put together from its parts.
void TapeSeeds() {
    const auto tape = folderforge::TapeFile(1, folderforge::SerialA, 0x10, 20);
    Put("fuzz_tape", "tape-v2", Cat({{0}, tape}));
    Put("fuzz_tape", "tape-v2-raw", Cat({{1}, tape}));
    Put("fuzz_tape", "tape-v2-empty", Cat({{0}, folderforge::TapeFile(1, folderforge::SerialA, 0x11, 0)}));
    const forge::Stamp start, stop{2, 1, 2020};
    Put("fuzz_tape", "legacy40-head", Cat({{0}, forge::TapeHeaderLegacy40(RegVersion(1, 8, 0), 7, 1, 4, start, stop)}));
    Put("fuzz_tape", "legacy36-head", Cat({{0}, forge::TapeHeaderLegacy36(7, 1, 4, start, stop)}));

    const auto config = testsupport::ConfigBuilder(RegVersion(1, 4, 0)).AI(2).DI(1).Make();
    try {
        // The layout is written by hand and has to agree with the configuration above: two
        // dividers for its two analog inputs and one byte for its discrete input. If the builder's
        // counts change, change these too, or the sample records no longer fit the configuration
        // in the same file.
        forge::TapeLayout layout;
        layout.AIDividers = {1, 2};
        layout.DiscreteDivider = 1;
        layout.DIBytes = 1;
        // The parts follow each other as they lie in the file: head, configuration blocks, events,
        // samples.
        const auto file = Cat({forge::TapeHeaderLegacy36(7, 1, 4, start, stop), forge::ConfigBlocksV13(*config),
                               forge::EventBlock(2), forge::SampleRecords(layout, 4)});
        Put("fuzz_tape", "legacy-1.4", Cat({{0}, file}));
    } catch (const rtl::Exception&) {
    }
}

// Seeds for the event log, tag, archive information and report readers. These targets take the
// file bytes as they are, with no selector in front. The reports are not forged whole: they are
// filled through TRegistratorReport and written by its own SaveToStream.
void ArchiveFileSeeds() {
    Put("fuzz_event_log", "log-2x", folderforge::EventLogFile(folderforge::SerialA, 5));
    Put("fuzz_event_log", "log-2x-empty", folderforge::EventLogFile(folderforge::SerialA, 0));
    Put("fuzz_event_log", "log-legacy", folderforge::LegacyEventLogFile(folderforge::SerialA, 3));
    Put("fuzz_tags", "tags", folderforge::TagsFile(folderforge::SerialA, 4));
    Put("fuzz_tags", "tags-empty", folderforge::TagsFile(folderforge::SerialA, 0));
    Put("fuzz_archive_info", "crlf", folderforge::ArchiveInfo(folderforge::SerialA, "02019D00", 0x11, 0x10));
    Put("fuzz_archive_info", "lf", folderforge::ArchiveInfo(folderforge::SerialB, "02019D00", 0x30, 0x20, "\n"));

    struct BandCase {
        std::uint32_t Version;
        rpfix::Band Band;
        std::size_t RecordSize;
        bool Legacy;
        unsigned TTL;
    };
    // One case for each pairing of version, cell band and record size. The record size does not
    // follow from the band: BandB comes once with 200 bytes and once with 80.
    const BandCase bands[] = {
        {RegVersion(1, 9, 5), rpfix::BandA, 80, true, 4},
        {RegVersion(2, 1, 60), rpfix::BandB, 200, false, 8},
        {RegVersion(2, 2, 1), rpfix::BandB, 80, false, 5},
        {RegVersion(2, 1, 140), rpfix::BandC, 248, false, 16},
    };
    for (const auto& c : bands) {
        // Only the 1.9.5 case takes the first branch, where the device is given its signal list
        // outright; the 2.x cases use another model and do without it.
        auto info = c.Version < RegVersion(2, 0, 0)
                        ? testsupport::DeviceBuilder(c.Version).Model(1).Signals({0, 1, 2, 3, 4, 5, 6, 7, 8, 9})
                              .AI(4).DI(8).DO(8).Make()
                        : testsupport::DeviceBuilder(c.Version).Model(21).AI(4).DI(8).DO(4).Make();
        TRegistratorReport report;
        try {
            // Keep this order: version and device information first, then the header, the TTL
            // records and the data. BuildTables comes after all the setters and SaveToStream after
            // BuildTables, so that the file is written from a complete report.
            report.SetVersion(c.Version);
            report.SetInfo(*info);
            // The TTL number goes into the header as one byte and also sets how many records the
            // loop below stores, so the two agree.
            const auto header = rpfix::Header(c.Version, 4242, 2, std::uint8_t(c.TTL));
            report.SetHeader(header.data(), 20);
            for (unsigned k = 0; k < c.TTL; ++k) {
                // The third argument runs 0, 1, 2, 3 and starts over, so four records use each
                // value once and sixteen use each four times, while the names go on as "ttl0",
                // "ttl1" and so forth.
                const auto rec = rpfix::TTLRecord(c.RecordSize, c.Legacy, k % 4, "t", "ttl" + std::to_string(k));
                report.SetTTLRecord(int(k), rec.data(), int(rec.size()));
            }
            std::vector<rpfix::Cell> cells;
            // The values rise by ten, 10, 20, 30 and on, one for each cell of the band, so a cell
            // read from the wrong place shows a different number. Both records below share this
            // list.
            for (unsigned k = 0; k < c.Band.Cells; ++k) cells.push_back({2, 10.0 * (k + 1)});
            const auto raw = rpfix::Raw(c.Band, {{0, rpfix::Packed(2012, 5, 2, 3, 4), cells},
                                                 {75, rpfix::Packed(2012, 4, 30, 0, 0), cells}});
            report.SetReportData(raw.data(), int(raw.size()));
            report.BuildTables();
            rtl::TMemoryStream s;
            report.SaveToStream(s);
            const auto* p = static_cast<const std::uint8_t*>(s.Memory());
            Put("fuzz_report", "report-" + Hex(c.Version), Bytes(p, p + s.Size()));
        } catch (const rtl::Exception& e) {
            // Here a refusal is reported, unlike in the functions above, but it does not stop the
            // run: the remaining versions are still tried.
            std::fprintf(stderr, "report %s: %s\n", Hex(c.Version).c_str(), e.Message().c_str());
        }
    }
}

// One exchange of the replay transport: flags, u16 length, the data.
Bytes Reply(const Bytes& data, std::uint8_t flags = 0) {
    // The length is stored low byte first, as TReplayTransport reads it: 300 bytes of data give
    // 0x2C, 0x01. The transport takes the length modulo MB_DATA_SIZE + 1, so data longer than
    // MB_DATA_SIZE would not come back whole. Bit 0 of the flags turns the reply into an
    // exception. The unit and function bytes are left out of the data because the transport adds
    // them itself.
    Bytes b{flags, std::uint8_t(data.size()), std::uint8_t(data.size() >> 8)};
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// Scripts whole conversations: a selector byte, then the replies in the order the download asks
// for them. When the input is used up the transport raises a timeout error, so a seed may stop
// after the first reply and still lead the fuzzer past the opening checks.
void DeviceSeeds() {
    // Selector: bits 0-2 the download, 3-6 the firmware (index 7 is 2.1.140).
    const std::uint8_t fw = 7 << 3;
    // Event log: header (32 bytes), then data replies of status, count, index, bytes.
    evfix::HeaderFields h;
    // The header's version matches the firmware chosen by the selector. The capacity of 4 likewise
    // matches the ring made below.
    h.Version = RegVersion(2, 1, 140);
    h.Capacity = 4;
    const auto ring = evfix::Ring(4, {});
    // The selector here is 7 * 8 + 3 = 59: firmware index 7 in the upper bits, download 3 in the
    // lower.
    Bytes log = {std::uint8_t(fw | 3)};
    const auto head = evfix::HeaderV2(h);
    log = Cat({log, Reply(head)});
    // Cuts the ring into replies of at most 60 data bytes. A ring of 130 bytes would give pieces
    // at 0, 60 and 120 with counts 60, 60 and 10.
    for (std::size_t at = 0; at < ring.size(); at += 60) {
        Bytes piece{0, 60, 0, 0, 0, 0};
        // Copies the first four bytes of the offset, which are its low word on a little-endian
        // machine.
        std::memcpy(&piece[2], &at, 4);
        piece.insert(piece.end(), ring.begin() + at, ring.begin() + std::min(ring.size(), at + 60));
        // The 60 set above holds only for full pieces. The count is taken again from the real size
        // less the six head bytes, so the last, shorter piece does not promise more than it
        // carries.
        piece[1] = std::uint8_t(piece.size() - 6);
        log = Cat({log, Reply(piece)});
    }
    Put("fuzz_device_download", "events", log);

    // Tags: header reply, then one data reply.
    tagfix::Header th;
    th.Capacity = 2;
    th.Version = RegVersion(2, 1, 140);
    Bytes tags = {std::uint8_t(fw | 6)};
    tags = Cat({tags, Reply(th.Make())});
    Put("fuzz_device_download", "tags", tags);

    // Report: header reply.
    Put("fuzz_device_download", "report",
        Cat({{std::uint8_t(fw | 5)}, Reply(rpfix::Header(RegVersion(2, 1, 140), 4242, 2, 2))}));
    // Tape directory and size.
    Put("fuzz_device_download", "tapes", Cat({{std::uint8_t(fw | 1)}, Reply({0, 0, 0, 1, 1, 2, 3, 4, 5, 6, 7, 8})}));
    Put("fuzz_device_download", "size", Cat({{std::uint8_t(fw | 2)}, Reply({0, 0, 0, 0, 0x10, 0, 0, 0})}));
    // Device information: version gate replies of a record read.
    Bytes info{std::uint8_t(fw | 0)};
    const auto device = forge::Device2x(44, RegVersion(2, 1, 140), 0, 21).B;
    // The length field is one byte, so this form suits only a record of at most 255 bytes.
    Bytes rec{1, std::uint8_t(device.size())};
    rec.insert(rec.end(), device.begin(), device.end());
    Put("fuzz_device_download", "info", Cat({info, Reply(rec)}));
}

// Replies written out by hand, one for each kind of answer, for the target that parses a reply
// without a line under it. The first byte picks the command to parse and is not part of the reply.
// Counts inside a reply are kept equal to the bytes that follow them, so that the parser gets past
// its length checks; when changing a payload, change its count as well.
void ModbusSeeds() {
    // Selector, then unit 1 and the function the command sends.
    Put("fuzz_modbus_reply", "records", Bytes{0, 1, 100, 0, 3, 1, 2, 3});
    Put("fuzz_modbus_reply", "records5", Bytes{1, 1, 101, 19, 1, 9, 20, 0, 21, 2, 1, 2, 22, 0, 23, 1, 7});
    Put("fuzz_modbus_reply", "write", Bytes{2, 1, 102, 16, 0, 17, 0, 18, 0});
    Put("fuzz_modbus_reply", "dir1", Cat({{3, 1, 0x67}, Bytes(48, 1)}));
    Put("fuzz_modbus_reply", "dir2", Cat({{4, 1, 0x67, 0, 7, 0, 1}, Bytes(8, 2)}));
    Put("fuzz_modbus_reply", "size", Bytes{5, 1, 0x67, 0, 0, 0, 0, 0x10, 0, 0, 0});
    Put("fuzz_modbus_reply", "data2", Bytes{6, 1, 0x67, 0, 3, 1, 2, 3});
    Put("fuzz_modbus_reply", "data3", Bytes{8, 1, 0x67, 0, 3, 0, 1, 2, 3});
    Put("fuzz_modbus_reply", "info", Bytes{9, 1, 0x67, 1, 2, 3, 4});
    Put("fuzz_modbus_reply", "report", Bytes{10, 1, 0x67, 0, 2, 9, 9});
    Put("fuzz_modbus_reply", "event", Bytes{11, 1, 0x67, 0, 2, 5, 0, 0, 0, 9, 9});
    Put("fuzz_modbus_reply", "tags", Bytes{12, 1, 0x67, 0, 2, 5, 0, 0, 0, 9, 9});
    Put("fuzz_modbus_reply", "cfgrec", Bytes{13, 1, 109, 9, 2, 0x20, 0x01, 7, 7});
    // Function 4 is the Modbus read of input registers: the byte count 20 covers the twenty bytes
    // after it, which make ten registers.
    Put("fuzz_modbus_reply", "regs", Cat({{17, 1, 4, 20}, Bytes(20, 3)}));
    // Function 43 with type 14 is the Modbus device identification. The 3 counts the objects that
    // follow, each as id, length and text: 0 with "AB", 1 with "C" and 2 with "D".
    Put("fuzz_modbus_reply", "devid", Bytes{18, 1, 43, 14, 1, 0, 0, 0, 3, 0, 2, 'A', 'B', 1, 1, 'C', 2, 1, 'D'});
    // Modbus marks an exception by setting the top bit of the function, so 100 becomes 228, and a
    // single exception code follows.
    Put("fuzz_modbus_reply", "exception", Bytes{0, 1, 100 | 0x80, 2});
    // The 12, 0 is a two-byte count, low byte first, for the twelve bytes appended.
    Put("fuzz_modbus_reply", "block", Cat({{19, 1, 105, 0, 0, 0, 0, 12, 0}, Bytes(12, 1)}));

    // The serial line: selector, then pieces of flags (bit 0: add the CRC), length, bytes.
    Put("fuzz_modbus_rtu", "records", Bytes{0, 1, 10, 1, 100, 0, 2, 9, 9, 1, 1, 8, 0});
    // The same ten bytes as in "records", split into four and six. Only the second piece asks for
    // the CRC, since that belongs at the end of the whole frame.
    Put("fuzz_modbus_rtu", "two-pieces", Bytes{0, 0, 4, 1, 100, 0, 2, 1, 6, 9, 9, 1, 1, 8, 0});
    Put("fuzz_modbus_rtu", "tapedata", Bytes{1, 1, 8, 1, 0x67, 0, 3, 0, 1, 2, 3});
    Put("fuzz_modbus_rtu", "exception", Bytes{2, 1, 3, 1, 0x67 | 0x80, 4});
    // Eight bytes of data, four registers holding 1 to 4, with the high byte first as Modbus sends
    // them.
    Put("fuzz_modbus_rtu", "regs", Bytes{4, 1, 11, 1, 4, 8, 0, 1, 0, 2, 0, 3, 0, 4});
    // A stray piece of three bytes without a CRC comes first, then the full reply from "records",
    // so the first attempt meets a broken frame and a good one is still waiting.
    Put("fuzz_modbus_rtu", "retry", Bytes{0x08, 0, 3, 1, 2, 3, 1, 10, 1, 100, 0, 2, 9, 9, 1, 1, 8, 0});
}

// Makes one block of each layout and feeds it to the record table reader in different modes.
void TableSeeds() {
    Bytes items(16, 0x11);
    TByteVector block;
    // Both writers use all sixteen bytes of items: two records of eight here, one of sixteen for
    // the large block. Larger counts or sizes need a longer buffer.
    WriteBlock(block, 19, 2, items.data(), 8);
    // The same block goes out under modes 0 to 6, so the seeds differ only in their first byte.
    for (std::uint8_t mode = 0; mode < 7; ++mode) Put("fuzz_record_table", "normal-" + std::to_string(mode), Cat({{mode}, block}));
    TByteVector large;
    WriteBlock32(large, 130, 1, items.data(), 16);
    Put("fuzz_record_table", "large", Cat({{4}, large}));
    // Three blocks in a row, with the large one between two normal ones, so the reader has to find
    // where each ends and change layout on the way.
    Put("fuzz_record_table", "run", Cat({{6}, block, large, block}));
}

// Seeds for the text parsers: expressions, URLs and command lines, each with an option byte in
// front of the text.
void TextSeeds() {
    // The name is the text's length and the code of its first character, which keeps quotes and
    // brackets out of file names. Three texts here are nine characters long and are told apart by
    // the code alone: 9-65, 9-40 and 9-49. A new text needs a pair not yet used, or it replaces an
    // older seed.
    for (const char* e : {"AI1+AI2*2", "if(DI1, AI1, -AI2)", "sin(AI3)/0", "\"text\"+str(1)", "((((1))))",
                          "AI1.Value > 10 && !DI2", "max(1,2,3,4)", "1e5-.5E-3"})
        Put("fuzz_expr", std::to_string(std::strlen(e)) + "-" + std::to_string(e[0]), std::string("\x03", 1) + e);
    // Named by length and first letter. A leading slash is written as "s", because in a file name
    // it would be taken for a folder separator; that also keeps the two texts of twelve characters
    // apart, as 12-m and 12-s.
    for (const char* u : {"mbtcp://192.168.0.5:502", "mbudp://host", "http://user:pw@example.org:8080/a/b?x=1&y=%20#frag",
                          "help:/expr?fn=sin", "//[::1]:80/p", "mailto:a@b", "relative/path?q"})
        Put("fuzz_url", std::to_string(std::strlen(u)) + "-" + std::string(1, u[0] == '/' ? 's' : u[0]),
            std::string("\x01", 1) + u);
    const std::string lines[] = {
        "porlynet -m=tcp -t=mbtcp://10.0.0.1:502 -a=5 -dir=out",
        "porlynet -m=rtu -t=COM1 -b=115200 -p=none -s=2 -o=3 -csv=\"c:\\my data\" -enc=UTF8 -tdf=dd.mm.yyyy -ttf=hh:nn",
        "porlynet -m=dir -t=in -sqlite=db.sqlite -d=01.02.2020 10:20 -l=24 -e=1.5 -ch=AI1,AI2 -r -cleanup",
        "porlynet /mssql /server=srv /login=u /pass=p /auth=sql /tcsvh=Name",
    };
    int n = 0;
    // The length of 1 is needed: built from "\x00" alone the string would be empty and the option
    // byte would be lost.
    for (const auto& l : lines) Put("fuzz_cmdline", "line" + std::to_string(n++), std::string("\x00", 1) + l);
    // Under option 1 the arguments are separated by zero bytes, not spaces, so the length has to
    // be given for the string to run past the first of them.
    Put("fuzz_cmdline", "argv", std::string("\x01-m=tcp\0-t=mbtcp://h\0-d=1.1.2020\0-e=2", 36));
}

// The OPC configuration file and the schedule fields, as their tests
// tell them apart.
void OpcSeeds() {
    // The first two files come from the model's own writer, one with content and one from a fresh
    // model. The rest are typed out, to reach text that the writer may not produce.
    TQuandrelo plant = opcfixture::Plant();
    Put("fuzz_opccfg", "plant", plant.SaveToText());
    Put("fuzz_opccfg", "empty-model", TQuandrelo().SaveToText());
    // The folder name holds single bytes above 0x7F that do not form valid UTF-8, and the text
    // declares no encoding.
    Put("fuzz_opccfg", "cp1251",
        std::string("<CONFIG><KL_MODBUS_OPC scanrate=\"75\" min_updaterate=\"150\" service=\"no\" "
                    "syncdir=\"C:\\\xC0\xF0\xF5\xE8\xE2\"/></CONFIG>"));
    // Numbers at the ends of their ranges: 65535 is the largest 16-bit value and 247 the highest
    // unit address on a Modbus serial line, while the scan and update rates are 1.
    Put("fuzz_opccfg", "device-limits",
        std::string("<CONFIG><KL_MODBUS_OPC scanrate=\"1\" min_updaterate=\"65535\" service=\"yes\">"
                    "<REG_NETWORK name=\"n1\" type=\"0\" port=\"p\" baudrate=\"1000000\" parity=\"none\" "
                    "stopbits=\"2\" rts_control=\"0\" exclusive=\"no\"><DEVICE name=\"d\" type=\"11\" "
                    "address=\"247\" data_updaterate=\"1\" retry_count=\"0\" timeout=\"65535\" "
                    "do_control=\"yes\" sync=\"yes\"/></REG_NETWORK></KL_MODBUS_OPC></CONFIG>"));
    // Both elements are opened and neither is closed, so the text ends in the middle of the tree.
    Put("fuzz_opccfg", "unclosed", std::string("<CONFIG>\r\n<KL_MODBUS_OPC>\r\n"));

    // Pairs a field with its text, since the same text can be good in one field and bad in
    // another. 4294967301 is 2^32 + 5: a parser that let a 32-bit number wrap would take it for an
    // ordinary minute 5. The list mixes ranges, steps, stray spaces and month and day names in
    // both letter cases.
    const struct {
        Cron::TCronField field;
        const char* text;
    } fields[] = {
        {Cron::cfMinute, "*"},         {Cron::cfMinute, "1,3,5-7"},  {Cron::cfMinute, "4294967301"},
        {Cron::cfMinute, "5 ,6"},      {Cron::cfMinute, "5, 6"},     {Cron::cfMinute, "0-30/5"},
        {Cron::cfHour, "23 x"},        {Cron::cfDayOfMonth, "1,15"}, {Cron::cfMonth, "янв-мар"},
        {Cron::cfMonth, "ЯНВ,июл"},    {Cron::cfMonth, "январь"},    {Cron::cfMonth, "1-мар"},
        {Cron::cfDayOfWeek, "пн-пт"},  {Cron::cfDayOfWeek, "сб,вс"}, {Cron::cfDayOfWeek, "*5"},
    };
    int n = 0;
    for (const auto& f : fields)
        Put("fuzz_cron", "field" + std::to_string(n++), std::string(1, char(f.field)) + f.text);
}

// The OPC server's own tape and report readers: section headers of each
// record layout, report blocks of the three sizes.
void OpcHistorySeeds() {
    using forge::Ver;
    for (const std::uint32_t v : {Ver(1, 10, 8), Ver(2, 0, 5), Ver(2, 1, 124), Ver(2, 1, 159)}) {
        forge::SectionShape shape;
        // One version is used for the tape, the device and the configuration, so a section does
        // not contradict itself.
        shape.TapeVersion = shape.DeviceVersion = shape.ConfigVersion = v;
        shape.Descriptors = {{1, 0, 100}, {6, 0, 0}, {13, -5, 50}};
        forge::SectionInput in;
        in.Mask = 0b111;
        // The one variable is changed and pushed three times, so the mask set above stays for each
        // input. Selector and period run 0, 1, 2, and only the last input has a user scale.
        for (unsigned i = 0; i < 3; ++i) {
            in.Selector = i;
            in.PeriodCode = i;
            in.UserScale = i == 2;
            shape.Inputs.push_back(in);
        }
        // The comma joins both assignments under the one condition, so outputs and their base
        // count are set together. Of the four versions only 1.10.8 is left without them.
        if (v >= Ver(2, 0, 0)) shape.Outputs = {{1}, {8}}, shape.BaseOutputs = 2;
        shape.DiscreteInputs = {{0b110, 0}, {0b101, 1}};
        shape.DiscreteOutputs = 2;
        const Bytes header = forge::SectionHeaderBlocks(shape);
        Bytes input;
        // The version and the number 20, each as four bytes with the low one first. The 20 is the
        // same as the number of sample records appended below; change them together.
        for (const std::uint32_t w : {v, 20u})
            for (int i = 0; i < 4; ++i) input.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
        input.push_back(249);
        forge::Append(input, header);
        // The sample layout is derived from the same shape as the header, so the records have the
        // width that the header describes.
        forge::Append(input, forge::SampleRecords(forge::SectionSampleLayout(shape), 20));
        char name[16];
        std::snprintf(name, sizeof name, "%08X", v);
        Put("fuzz_section_header", std::string("section-") + name, input);
        Bytes blocks {127};
        // The second target gets the same header blocks behind its own leading byte, with no
        // version, count or samples.
        forge::Append(blocks, header);
        Put("fuzz_tape_block16", std::string("blocks-") + name, blocks);
    }
    // The picks are indexes and not sizes: configPick 0, 1 and 2 choose 80, 200 and 248 from the
    // sizes table below, and dataPick is written into the data as it stands.
    const struct {
        std::uint32_t firmware;
        unsigned totalisers, configPick, dataPick;
    } reports[] = {{Ver(1, 10, 0), 4, 0, 0}, {Ver(2, 1, 60), 8, 1, 1}, {Ver(2, 1, 140), 16, 2, 2}};
    for (const auto& r : reports) {
        Bytes input;
        for (int i = 0; i < 4; ++i) input.push_back(static_cast<std::uint8_t>(r.firmware >> (8 * i)));
        input.push_back(0);
        forge::Append(input, forge::ReportInfo(r.firmware, r.totalisers));
        // The 2 equals the number of totaliser configurations the loop adds. Each of them is
        // preceded by the index of its size and followed by its own number, 0 or 1.
        input.push_back(2);
        const std::size_t sizes[] = {80, 200, 248};
        for (unsigned i = 0; i < 2; ++i) {
            input.push_back(static_cast<std::uint8_t>(r.configPick));
            forge::Append(input, forge::TotaliserConfig(sizes[r.configPick], i + 1));
            input.push_back(static_cast<std::uint8_t>(i));
        }
        forge::ReportBlock block(r.totalisers == 4 ? 4 : r.totalisers);
        block.Record(0, 0, forge::ReportTimeWord(2024, 3, 5, 14, 0), {{4, 10.0}, {2, 3.0}});
        block.Record(1, 3, forge::ReportTimeWord(2024, 3, 5, 12, 0), {{2, 7.0}});
        block.Record(3, 0, forge::ReportTimeWord(2024, 3, 17, 0, 0), {{1, 2.0}});
        Bytes data = block.B();
        // Replaces the first byte of the finished block with the pick, so this has to happen after
        // the records are in and before the block is appended.
        data[0] = static_cast<std::uint8_t>(r.dataPick);
        forge::Append(input, data);
        char name[16];
        std::snprintf(name, sizeof name, "%08X", r.firmware);
        Put("fuzz_report_setters", std::string("report-") + name, input);
    }
}

// The compiler's corpus of small programs, each once plainly and once with
// the optimiser and full debugging (the option byte the target reads).
void ScriptSeeds() {
    const std::filesystem::path corpus = RS_SCRIPT_CORPUS;
    std::error_code error;
    // With the error argument, a corpus folder that cannot be opened gives an empty loop instead
    // of an exception: no script seeds are made and the other seeds still are.
    for (const auto& entry : std::filesystem::directory_iterator(corpus, error)) {
        if (entry.path().extension() != ".p") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // Stream buffer iterators copy the bytes as they are, while a formatted read would drop
        // the white space that the scripts contain.
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string stem = entry.path().stem().string();
        // An option byte of 0 is the plain run. The 3 in the next seed sets the two lowest bits,
        // and the name gets a suffix so that both files of a script stay side by side.
        Put("fuzz_script", stem, std::string(1, '\0') + text);
        Put("fuzz_script", stem + "-O2d3", std::string(1, '\3') + text);
    }
}

// The readers of the archive model, the network and the window programs'
// own files.
void DiscoverySeeds() {
    // The identity is filled in step by step and a reply is built after each step, so the order of
    // the lines decides what a seed holds: first no text, then one, then both. The two faulty
    // replies come last and carry both texts, so they differ from "texts" only by the fault asked
    // for.
    emulator::DiscoveryIdentity who;
    who.Firmware = RegVersion(2, 1, 160) | 3;
    who.Second = 0x01020304;
    who.ReplyWord = 0x1234;
    const std::uint32_t id = 0xCAFE0001;
    Put("fuzz_discovery", "plain", emulator::BuildDiscoveryReply(id, who));
    // The space also ends the hex escape before it; a digit placed straight after would be read as
    // part of the escape.
    who.Text1 = "\xCA\xEE\xF2\xE5\xEB 1";
    Put("fuzz_discovery", "text1", emulator::BuildDiscoveryReply(id, who));
    who.Text2 = "\xCF\xE5\xF7\xFC";
    Put("fuzz_discovery", "texts", emulator::BuildDiscoveryReply(id, who));
    Put("fuzz_discovery", "text-past-end", emulator::BuildDiscoveryReply(id, who, emulator::DiscoveryFault::TextPastEnd));
    Put("fuzz_discovery", "stale", emulator::BuildDiscoveryReply(id, who, emulator::DiscoveryFault::StaleId));
}

// Seeds for the packed trend samples and for tape configurations. The first byte tells the forms
// apart: 0 and 1 for samples, 2 for a tape's blocks.
void TrendBlobSeeds() {
    Bytes samples(4000);
    // Runs of seven equal bytes with the values 0, 3, 6, 9 and 12, repeating every 35 bytes: byte
    // 6 is 0, byte 7 is 3, byte 34 is 12 and byte 35 is 0 again. Such a pattern gives the packer
    // long matches to refer back to.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(i / 7 % 5 * 3);
    Bytes packed, work;
    RegSync::LzoPackBuffer(samples.data(), static_cast<std::uint32_t>(samples.size()), packed, work);
    for (std::uint8_t kind : {0, 1}) {
        const std::string name = kind == 0 ? "analog-" : "discrete-";
        Put("fuzz_trend_blob", name + "packed", Cat({{kind}, packed}));
        // A zero word followed by 64 samples as they are, with no packing. The "empty" seed ends
        // right after the zero word.
        Put("fuzz_trend_blob", name + "stored", Cat({{kind}, Word32(0), Bytes(samples.begin(), samples.begin() + 64)}));
        Put("fuzz_trend_blob", name + "empty", Cat({{kind}, Word32(0)}));
    }
    for (std::uint32_t v : {RegVersion(1, 9, 5), RegVersion(2, 1, 100), RegVersion(2, 1, 160), RegVersion(2, 2, 4)}) {
        try {
            const auto config = testsupport::ConfigBuilder(v).AI(4).DI(2).DO(2).Make();
            const Bytes blocks = forge::ConfigBlocksV2(*config);
            // The information block ends where its reader stops.
            TRegConfig probe;
            // Finds the length of the information block by reading it: the blocks are written to a
            // stream, the stream is rewound because writing left it at the end, and the position
            // after LoadInfoBlock is the split.
            rtl::TMemoryStream s;
            s.WriteBuffer(blocks.data(), static_cast<std::int32_t>(blocks.size()));
            s.SetPosition(0);
            probe.LoadInfoBlock(s, v);
            const auto split = static_cast<std::size_t>(s.Position());
            // The split goes into two bytes, low one first, so it holds only up to 65535. The seed
            // is then the kind, the version, this size and all the blocks, undivided.
            const Bytes size{std::uint8_t(split), std::uint8_t(split >> 8)};
            Put("fuzz_trend_blob", "tape-" + Hex(v), Cat({{2}, Word32(v), size, blocks}));
        } catch (const std::exception&) {
        }
        // A try block of its own, with the configuration built again, so that a failure in the
        // first half does not cost this version its whole tape.
        try {
            const auto config = testsupport::ConfigBuilder(v).AI(4).DI(2).DO(2).Make();
            Put("fuzz_tape_config", "blocks-" + Hex(v),
                forge::WholeTapeV2(*config, v, 1, 4242, 7, 3, forge::Stamp{}, forge::Stamp{2, 1, 2020}));
        } catch (const std::exception&) {
        }
    }
    const forge::Stamp start, stop{2, 1, 2020};
    // The target takes the tape without a selector byte, unlike fuzz_tape, which gets the same two
    // legacy heads behind a zero.
    Put("fuzz_tape_config", "tape-v2", folderforge::TapeFile(1, folderforge::SerialA, 0x10, 4));
    Put("fuzz_tape_config", "legacy40-head", forge::TapeHeaderLegacy40(RegVersion(1, 8, 0), 7, 1, 4, start, stop));
    Put("fuzz_tape_config", "legacy36-head", forge::TapeHeaderLegacy36(7, 1, 4, start, stop));
}

void WindowProgramFileSeeds() {
    Put("fuzz_settings", "empty", std::string());
    // One entry for each kind of value named in the first line, an escaped quote inside a text, a
    // key nested under another and a name in UTF-8.
    Put("fuzz_settings", "store",
        std::string("; Settings of the recorder suite. Values: dword:, \"text\", expand:\"text\", hex:.\n\n"
                    "[Software\\Suite\\Viewer]\n\"Archive\"=\"/home/u/\\\"arch\\\".db\"\n\"Left\"=dword:0000000a\n"
                    "\"Path\"=expand:\"$HOME/x\"\n\"Blob\"=hex:01,02,ff\n\n[Software\\Suite\\Viewer\\Views]\n"
                    "\"1\"=\"\xD0\x9F\xD0\xB5\xD1\x87\xD1\x8C\"\n"));
    // A line without a value stands between two entries, so the seed shows what becomes of the
    // entries before and after a bad line.
    Put("fuzz_settings", "damaged", std::string("[Software\\Suite]\n\"A\"=dword:1\nno value here\n\"B\"=\"x\"\n"));
    Put("fuzz_settings", "crlf", std::string("[A]\r\n\"x\"=\"1\"\r\n[A\\B]\r\n\"y\"=hex:\r\n"));

    // Each element is a session of requests, one JSON object to a line; the "\n" literals between
    // the raw strings are the line ends. The history times are larger than 2^53, beyond what a
    // double holds exactly, and as strings they keep every digit. The last element has a line that
    // is not JSON, a number as the operation, an array and an unknown operation.
    const std::string feed[] = {
        R"({"op":"connect","id":1})" "\n" R"({"op":"activate","handles":[1,2],"id":2})" "\n"
        R"({"op":"read","handles":[2]})" "\n" R"({"op":"deactivate","handles":[2]})" "\n" R"({"op":"disconnect"})",
        R"({"op":"write","handles":[2,3,1],"values":[7,"text",3.5],"locale":1049,"id":"w"})",
        R"({"op":"historyRaw","handle":1,"start":"133801632000000000","end":"133801632000001000","bounds":true,"max":2})"
        "\n" R"({"op":"historyAtTime","handle":2,"times":["1","2"]})",
        "not json\n{\"op\":7}\n[1,2]\n{\"op\":\"unknown\"}",
    };
    int n = 0;
    // Counts before use, so these names begin at "lines-1".
    for (const std::string& lines : feed) Put("fuzz_item_feed", "lines-" + std::to_string(++n), lines);
}

void ReportTemplateSeeds() {
    for (const char* name : {"Configreport1.rrt", "Configreport2.rrt"}) {
        std::ifstream in(std::string(RS_TEMPLATE_DIR) + "/" + name, std::ios::binary);
        // The empty braces are the end iterator, so the whole template is read, line ends
        // included.
        Put("fuzz_report_template", name, std::string(std::istreambuf_iterator<char>(in), {}));
    }
    // A small template that still has many of the parts: a page header, a repeated data header, a
    // choice between two texts where the second has no condition, a crosstab, and a summary with a
    // growing text shown by a flag.
    Put("fuzz_report_template", "small.rrt",
        std::string("<report version=\"1\">\n <page size=\"A5\" orientation=\"landscape\"/>\n"
                    " <font family=\"DejaVu Sans\" size=\"8\"/>\n <pageheader height=\"7\"><text x=\"0\" y=\"0\" "
                    "w=\"40\" h=\"5\">[Page] / [TotalPages]</text></pageheader>\n <data dataset=\"Rows\">\n"
                    "  <header height=\"4\" repeat=\"yes\"><text x=\"0\" y=\"0\" w=\"20\" h=\"4\" bold=\"yes\">"
                    "[[x]</text></header>\n  <row height=\"4\"><first><text x=\"0\" y=\"0\" w=\"20\" h=\"4\" "
                    "when='[Rows.\"A\"]' format=\"%.2f\">[Rows.\"A\"]</text><text x=\"0\" y=\"0\" w=\"20\" h=\"4\">-"
                    "</text></first></row>\n </data>\n <crosstab dataset=\"Tab\" rows=\"R\" columns=\"C\" cells=\"V\"/>\n"
                    " <summary height=\"5\"><text x=\"0\" y=\"0\" w=\"40\" h=\"5\" grow=\"yes\" visible=\"Flag\">"
                    "[Name]</text></summary>\n</report>\n"));
}

// Each page on the screen it was made for, with no editing steps, then
// once more after a select-all and a drag.
void SchemePageSeeds() {
    for (const auto& f : testsupport::SchemePageFixtures()) {
        // The target knows two screens by number: fixtures made for a width of 321 take 1, the
        // others 0.
        const std::uint8_t screen = f.ScreenWidth == 321 ? 1 : 0;
        const Bytes page = testsupport::SchemePageBytes(f.Page);
        // After the screen comes the number of editing steps, here 0, and then the page itself.
        Put("fuzz_scheme_page", f.Name, Cat({{screen, 0}, page}));
        // The 4 counts the steps, and each takes three bytes: 7 with 0, 0, then 0 at 20, 20, then
        // 0x41 at 60, 60, then 2 at 60, 60. A step added here needs the count raised, or its bytes
        // would be read as the start of the page.
        Put("fuzz_scheme_page", f.Name + "-edited",
            Cat({{screen, 4, 7, 0, 0, 0, 20, 20, 1 | 0x40, 60, 60, 2, 60, 60}, page}));
    }
}

// The archive copy's source and target of its tests, every option on.
void ImportSeeds() {
    // Each ":memory:" connection in SQLite is a database of its own, so source and target do not
    // share rows although they are opened by the same name.
    Db::TConnection source, target;
    importtest::OpenSQLite(source, ":memory:");
    importtest::OpenSQLite(target, ":memory:");
    importtest::FillSource(source);
    importtest::FillTarget(target);
    std::string targetRows, sourceRows;
    // The number of target rows is kept because the seed has to say where they end. The source's
    // count is dropped, as its rows run to the end of the input.
    const int rows = fuzz::EncodeArchive(target, targetRows);
    fuzz::EncodeArchive(source, sourceRows);
    // Option byte, target row count, target rows, source rows. The count is capped at 255 to fit
    // its byte. The braces build a string of two characters; with round brackets the first value
    // would be a repeat count.
    Put("fuzz_import", "fixture", std::string{char(0x0F), char(std::min(rows, 255))} + targetRows + sourceRows);
    Put("fuzz_import", "source-only", std::string{char(0x0F), char(0)} + sourceRows);
}

// Widget blocks as a copy makes them: buttons, a trend and a value on an
// analog input; one cut short inside its second record.
void WidgetBlockSeeds() {
    // The configuration is made first, with a screen and two analog inputs, since LoadPage takes
    // the page together with it.
    TRegConfig config;
    testsupport::GiveSchemeScreen(config.Info, 320, 240);
    config.Info.AIChannels.resize(2);
    TRegMSWidgetItem value = testsupport::SchemeWidget(0, 30, 30, 60, 20);
    value.Payload[8] = 1;
    value.Payload[9] = 1;
    TRegMSConfigPageItem page;
    // Three widgets of different kinds. The last, at 300, 220 and 20 by 20, ends exactly in the
    // far corner of the 320 by 240 screen.
    page.Widgets = {testsupport::SchemeWidget(5, 20, 20, 40, 20), value, testsupport::SchemeWidget(2, 300, 220, 20, 20)};
    page.Header[0] = 3;
    Configurator::TMSPageDocument doc;
    doc.LoadPage(config, page);
    // The block is written from the selection, so the widgets must be selected after the page is
    // loaded and before WriteWidgetBlock.
    doc.SelectAll();
    const Bytes all = Configurator::WriteWidgetBlock(doc.Selection());
    Put("fuzz_widget_block", "three", Cat({{0x07, 0x46}, all}));
    // Keeps 125 bytes: 12 of the block's head, 104 of the first record and 9 of the second. If the
    // record size changes, this sum has to follow, or the cut falls elsewhere.
    Put("fuzz_widget_block", "cut-short", Cat({{0x03, 0x77}, Bytes(all.begin(), all.begin() + 12 + 104 + 9)}));
}

}  // namespace

// Takes the output folder as its only argument and returns 2 with a usage line otherwise. The seed
// functions write separate files and hand nothing to each other, so their order does not matter,
// but the folder must be set before the first of them.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds OUTDIR\n");
        return 2;
    }
    gRoot = argv[1];
    InfoAndConfigSeeds();
    TapeSeeds();
    ArchiveFileSeeds();
    DeviceSeeds();
    ModbusSeeds();
    TableSeeds();
    TextSeeds();
    OpcSeeds();
    OpcHistorySeeds();
    ScriptSeeds();
    DiscoverySeeds();
    TrendBlobSeeds();
    WindowProgramFileSeeds();
    ReportTemplateSeeds();
    SchemePageSeeds();
    ImportSeeds();
    WidgetBlockSeeds();
    ConfiguratorFileSeeds();
    return 0;
}
