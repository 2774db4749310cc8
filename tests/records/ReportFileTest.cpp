/*
 * Builds totaliser reports from hand-laid bytes, saves them to a memory stream, loads them into a
 * fresh report and compares bytes, decoded fields and tables. Fill sets up the device side and
 * Save and Load carry the bytes, while FileStart and MessageOfLoad serve the files the reader must
 * refuse. A file is a four-byte magic followed by blocks 3, 44 and 50, holding the header, the
 * totaliser records and the raw data. Each block has a four-byte head and, when it has a payload,
 * two bytes after it, and the offsets in the tests are summed from these sizes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/Regexceptions.h"
#include "platform/Stream.h"
#include "records/FixtureReport.h"
#include "records/Regreport.h"
#include "support/DeviceBuilder.h"

using rpfix::Bands;
using rpfix::Bytes;
using rpfix::Packed;
using rpfix::Ver;

namespace {

std::unique_ptr<TRegInfo> DeviceInfo(std::uint32_t version) {
    if (version < Ver(2, 0, 0))
        return testsupport::DeviceBuilder(version).Model(1).Signals({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}).AI(4).DI(8).DO(8).Make();
    return testsupport::DeviceBuilder(version).Model(21).AI(4).DI(8).DO(4).Make();
}

// The header goes in before the totaliser records because it carries their count, and BuildTables
// comes last because it works from the records and raw data set before it. Passing false for
// withInfo leaves out just the device info, which the writer must then refuse.
void Fill(TRegistratorReport& report, const rpfix::BandCase& c, unsigned ttl, bool withInfo = true) {
    report.Clear();
    report.SetVersion(c.Version);
    if (withInfo) report.SetInfo(*DeviceInfo(c.Version));
    const Bytes header = rpfix::Header(c.Version, 4242, 2, std::uint8_t(ttl));
    report.SetHeader(header.data(), 20);
    for (unsigned k = 0; k < ttl; ++k) {
        const Bytes rec = rpfix::TTLRecord(c.RecordSize, c.Legacy, k % 4, "t", "ttl" + std::to_string(k));
        report.SetTTLRecord(int(k), rec.data(), int(rec.size()));
    }
    std::vector<rpfix::Cell> cells;
    // Fills the cells up to the band's width even when there are fewer totalisers: B 2.2.1 has
    // five totalisers but eight cells.
    for (unsigned k = 0; k < c.Band.Cells; ++k) cells.push_back({2, 10.0 * (k + 1)});
    // Indexes 0, 10, 75 and 82 fall in the current, hour, day and month ranges, so all four tables
    // have data to compare.
    const Bytes raw = rpfix::Raw(c.Band, {{0, Packed(2012, 5, 2, 3, 4), cells},
                                          {10, Packed(2012, 5, 1, 20, 0), cells},
                                          {75, Packed(2012, 4, 30, 0, 0), cells},
                                          {82, Packed(2012, 4, 9, 0, 0), cells}});
    report.SetReportData(raw.data(), int(raw.size()));
    report.BuildTables();
}

Bytes Save(const TRegistratorReport& report) {
    rtl::TMemoryStream stream;
    report.SaveToStream(stream);
    Bytes out(static_cast<std::size_t>(stream.Size()));
    if (!out.empty()) std::memcpy(out.data(), stream.Memory(), out.size());
    return out;
}

void Load(TRegistratorReport& report, const Bytes& file) {
    rtl::TMemoryStream stream;
    if (!file.empty()) stream.WriteBuffer(file.data(), std::int64_t(file.size()));
    // Writing leaves the position at the end, so without the rewind the reader would find nothing.
    stream.SetPosition(0);
    report.LoadFromStream(stream);
}

// Low byte first: a raw size of 16668 is stored as 1C 41, and 0x1C + 0x41 * 256 gives it back.
unsigned Word(const Bytes& b, std::size_t at) { return b[at] | b[at + 1] << 8; }

// Returns the refusal text, or "loaded" if nothing was thrown, so a file accepted by mistake shows
// up as a text mismatch. A refused load must also leave the report not valid. Other exception
// types pass through to the test.
std::string MessageOfLoad(const Bytes& file) {
    TRegistratorReport report;
    try {
        Load(report, file);
    } catch (const ERegReportException& e) {
        EXPECT_FALSE(report.Valid);
        return e.Message();
    }
    return "loaded";
}

// Magic and header block of a hand-laid file.
Bytes FileStart(std::uint32_t version, unsigned ttl) {
    Bytes file{'R', 'R', 'P', '2'};
    rpfix::Append(file, rpfix::Table(3, 1, 20, rpfix::Header(version, 1, 1, std::uint8_t(ttl))));
    return file;
}

}  // namespace

TEST(ReportFile, WriteReadWriteIsStableInEveryBand) {
    for (const rpfix::BandCase& c : Bands) {
        SCOPED_TRACE(c.Name);
        TRegistratorReport device;
        Fill(device, c, c.TTL);
        const Bytes first = Save(device);
        ASSERT_GT(first.size(), 4u);
        EXPECT_EQ(std::string(first.begin(), first.begin() + 4), "RRP2");
        // Block heads: {3, 1, 20}, {44, n, record}, {50, 1, raw}.
        EXPECT_EQ(first[4], 3);
        EXPECT_EQ(first[5], 1);
        EXPECT_EQ(Word(first, 6), 20u);
        const std::size_t at44 = 4 + 4 + 20 + 2;
        EXPECT_EQ(first[at44], 44);
        EXPECT_EQ(first[at44 + 1], c.TTL);
        EXPECT_EQ(Word(first, at44 + 2), c.RecordSize);
        // For A 1.9.5 block 44 starts at 30 and holds 4 * 80 bytes, so block 50 starts at 30 + 4 +
        // 320 + 2 = 356.
        const std::size_t at50 = at44 + 4 + c.TTL * c.RecordSize + 2;
        EXPECT_EQ(first[at50], 50);
        EXPECT_EQ(first[at50 + 1], 1);
        EXPECT_EQ(Word(first, at50 + 2), c.Band.RawSize);

        TRegistratorReport read;
        Load(read, first);
        EXPECT_EQ(Save(read), first);
        ASSERT_TRUE(read.Valid);
        EXPECT_EQ(read.GetVersion(), c.Version);
        EXPECT_EQ(read.GetSerialNumber(), 4242u);
        EXPECT_EQ(read.GetVendor(), 2);
        EXPECT_FALSE(read.Config.Info.Empty);
        ASSERT_EQ(read.TTLConfigs.size(), c.TTL);
        // The owner must be the configuration of the report that was loaded, not that of the one
        // that wrote the file.
        EXPECT_EQ(read.TTLConfigs[c.TTL - 1].Owner, &read.Config);
        EXPECT_EQ(read.TTLConfigs[c.TTL - 1].Index, c.TTL - 1);
        EXPECT_EQ(read.TTLConfigs[c.TTL - 1].Label, "ttl" + std::to_string(c.TTL - 1));
        for (unsigned period = 0; period < 4; ++period) {
            ASSERT_EQ(read.Tables[period].size(), device.Tables[period].size());
            for (std::size_t i = 0; i < read.Tables[period].size(); ++i) {
                EXPECT_EQ(read.Tables[period][i].Time, device.Tables[period][i].Time);
                EXPECT_EQ(read.Tables[period][i].Values, device.Tables[period][i].Values);
                EXPECT_EQ(read.Tables[period][i].ValueTexts, device.Tables[period][i].ValueTexts);
            }
        }
        // Totaliser 1 averages: 10 x 2 / 2 samples.
        EXPECT_DOUBLE_EQ(read.Tables[ttlpCurrent][0].Values[1], 10.0);
        // Totaliser 0 has function 0, which gives its 10.0 undivided; averaging over the two
        // samples would give 5.
        EXPECT_DOUBLE_EQ(read.Tables[ttlpCurrent][0].Values[0], 10.0);
    }
}

TEST(ReportFile, RefusalsOfTheReader) {
    const Bytes tape{'R', 'T', 'F', '2', 0, 0, 0, 0};
    EXPECT_EQ(MessageOfLoad(tape), "Формат не поддерживается приложением");
    // Both files end after the header block, so the version has to be refused before block 44 is
    // read.
    EXPECT_EQ(MessageOfLoad(FileStart(Ver(2, 1, 10), 1)), "Формат (версия 2.1.10.0) не поддерживается приложением");
    EXPECT_EQ(MessageOfLoad(FileStart(Ver(1, 8, 0), 1)), "Формат (версия 1.8.0.0) не поддерживается приложением");

    // Five totaliser records under a header that says four.
    Bytes five = FileStart(Ver(1, 9, 5), 4);
    rpfix::Append(five, rpfix::Table(44, 5, 80, Bytes(400, 0)));
    EXPECT_EQ(MessageOfLoad(five), "Данные повреждены");
    // A second block of another type.
    Bytes other = FileStart(Ver(1, 9, 5), 1);
    rpfix::Append(other, rpfix::Table(45, 1, 80, Bytes(80, 0)));
    EXPECT_EQ(MessageOfLoad(other), "Данные повреждены");
    // Nine totalisers do not fit band B even when both counts agree.
    Bytes nine = FileStart(Ver(2, 1, 60), 9);
    rpfix::Append(nine, rpfix::Table(44, 9, 200, Bytes(1800, 0)));
    EXPECT_EQ(MessageOfLoad(nine), "Данные повреждены");
}

TEST(ReportFile, NoTotalisersAndForeignRecordSizes) {
    // No totalisers: a bare block 44 head that the reader refuses.
    TRegistratorReport none;
    Fill(none, Bands[1], 0);
    const Bytes file = Save(none);
    const std::size_t at44 = 4 + 4 + 20 + 2;
    EXPECT_EQ(Bytes(file.begin() + at44, file.begin() + at44 + 4), (Bytes{44, 0, 0, 0}));
    EXPECT_EQ(MessageOfLoad(file), "Report: internal error 425");

    // The same report with two records of 100 bytes spliced in.
    TRegistratorReport two;
    Fill(two, Bands[1], 2);
    const Bytes good = Save(two);
    // Keeps the magic and header, puts in the new block 44, then resumes at the old block 50. The
    // count of two still agrees with the header, so only the record size of 100 is left to refuse.
    Bytes spliced(good.begin(), good.begin() + at44);
    rpfix::Append(spliced, rpfix::Table(44, 2, 100, Bytes(200, 1)));
    spliced.insert(spliced.end(), good.begin() + at44 + 4 + 2 * 200 + 2, good.end());
    EXPECT_EQ(MessageOfLoad(spliced), "Report: internal error 419");
}

TEST(ReportFile, FlippedBytesFailTheBlockChecks) {
    TRegistratorReport report;
    Fill(report, Bands[3], 3);
    const Bytes good = Save(report);
    const std::size_t at50 = 4 + 24 + 2 + 4 + 3 * 248 + 2;
    // The offsets hit one payload byte in each block: the third version byte, byte 17 of the first
    // totaliser record and byte 100 of the raw data.
    for (std::size_t at : {std::size_t(10), std::size_t(4 + 24 + 2 + 4 + 17), at50 + 4 + 100}) {
        SCOPED_TRACE(at);
        Bytes bad = good;
        bad[at] ^= 0x08;
        TRegistratorReport read;
        EXPECT_THROW(Load(read, bad), EMervaneReadError);
        EXPECT_FALSE(read.Valid);
    }
    Bytes truncated = good;
    // Cuts inside the raw block, leaving 996 of its 16668 bytes, so the stream runs out and raises
    // its own read error rather than a block check error.
    truncated.resize(at50 + 1000);
    TRegistratorReport read;
    EXPECT_THROW(Load(read, truncated), rtl::EReadError);
}

TEST(ReportFile, WriterRefusesBeforeWritingAnything) {
    // All the attempts share this stream, so one size check after several refusals proves that
    // none of them wrote even the magic.
    rtl::TMemoryStream stream;
    TRegistratorReport cleared;
    try {
        cleared.SaveToStream(stream);
        ADD_FAILURE() << "written";
    } catch (const ERegReportException& e) {
        EXPECT_EQ(e.Message(), "Report is empty");
    }

    TRegistratorReport noInfo;
    Fill(noInfo, Bands[1], 2, false);
    try {
        noInfo.SaveToStream(stream);
        ADD_FAILURE() << "written";
    } catch (const ERegReportException& e) {
        EXPECT_EQ(e.Message(), "Report: info is empty");
    }

    TRegistratorReport gap;
    Fill(gap, Bands[1], 2);
    // Only the version changes; the data still fits band B, so the refusal comes from 2.1.10 lying
    // between the supported ranges.
    gap.SetVersion(Ver(2, 1, 10));
    EXPECT_THROW(gap.SaveToStream(stream), ERegReportException);

    // A totaliser list that disagrees with the header would not read back.
    TRegistratorReport mismatch;
    Fill(mismatch, Bands[1], 2);
    mismatch.TTLConfigs.pop_back();
    EXPECT_THROW(mismatch.SaveToStream(stream), ERegReportException);
    EXPECT_EQ(stream.Size(), 0);

    // Versions outside the bands write nothing and raise nothing.
    TRegistratorReport outside;
    Fill(outside, Bands[1], 2);
    outside.SetVersion(Ver(2, 1, 161));
    outside.SaveToStream(stream);
    outside.SetVersion(Ver(1, 5, 0));
    outside.SaveToStream(stream);
    EXPECT_EQ(stream.Size(), 0);
}

TEST(ReportFile, TotalisersWithoutARecordAreEncodedFromTheirFields) {
    // Header and raw block from the device, totaliser settings set apart.
    TRegistratorReport report;
    report.SetVersion(Ver(2, 1, 140));
    report.SetInfo(*DeviceInfo(Ver(2, 1, 140)));
    const Bytes header = rpfix::Header(Ver(2, 1, 140), 1, 1, 2);
    report.SetHeader(header.data(), 20);
    // SetTTLRecord is never called here, so the saved records can only come from these fields. The
    // function is set before BuildTables, which needs it to compute the values.
    report.TTLConfigs[0].Function = 1;
    report.TTLConfigs[0].Units = "м3";
    report.TTLConfigs[1].Label = "Расход";
    const Bytes raw = rpfix::Raw(rpfix::BandC, {{0, Packed(2012, 1, 1, 0, 0), {{4, 8.0}, {1, 3.0}}}});
    report.SetReportData(raw.data(), int(raw.size()));
    report.BuildTables();
    const Bytes file = Save(report);
    TRegistratorReport read;
    Load(read, file);
    EXPECT_EQ(read.TTLConfigs[0].Function, 1);
    EXPECT_EQ(read.TTLConfigs[0].Units, "м3");
    EXPECT_EQ(read.TTLConfigs[1].Label, "Расход");
    // Function 1 divides the sum by the samples, 8.0 / 4 = 2.0, which shows that the encoded
    // function also drives the tables after loading.
    EXPECT_DOUBLE_EQ(read.Tables[ttlpCurrent].at(0).Values[0], 2.0);
    EXPECT_EQ(Save(read), file);
}
