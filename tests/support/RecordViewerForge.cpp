#include "support/RecordViewerForge.h"

#include "records/FixtureTags.h"
#include "model/Regconfig.h"
#include "records/FixtureReport.h"
#include "records/Regreport.h"
#include "support/ConfigBuilder.h"
#include "support/FolderForge.h"
#include "support/StreamBytes.h"

namespace viewerforge {

Bytes TagsFile() {
    tagfix::Header h;
    h.Serial = TagsSerial;
    h.FieldCount = 5;
    h.Capacity = 4;
    h.Count = 2;
    h.LastId = 2;
    // "П", "М" and "С" lead the code page 1251 names.
    const std::vector<Bytes> fields = {tagfix::Field(1, "\xCF\xE0\xF0\xF2\xE8\xFF"), tagfix::Field(0, "spare"),
                                       tagfix::Field(1, "\xCC\xE0\xF1\xF1\xE0"), tagfix::Field(0, ""),
                                       tagfix::Field(1, "\xD1\xEE\xF0\xF2")};
    const Bytes ring = tagfix::Ring(4, {{1, tagfix::Slot(tagfix::TagTime(24, 5, 6, 10, 0, 5), {"P-1", "x", "12,5", "y"}, 0)},
                                        {0, tagfix::Slot(tagfix::TagTime(24, 5, 6, 11, 0, 0), {"P-2", "", "7", ""}, 1)}});
    return tagfix::File(h.Make(), fields, ring);
}

Bytes ReportFile() {
    const std::uint32_t firmware = folderforge::Firmware;
    TRegConfig cfg;
    testsupport::ConfigBuilder builder(firmware);
    builder.AI(2).DI(1).Totalisers(2).Pages(4, 16);
    builder.Device().Signals({0, 1, 2, 3});
    builder.Build(cfg);
    TRegistratorReport report;
    report.SetVersion(firmware);
    report.SetInfo(cfg.Info);
    const Bytes header = rpfix::Header(firmware, ReportSerial, 0, 2);
    report.SetHeader(header.data(), int(header.size()));
    const std::size_t size = TTLRecordSize(firmware);
    const Bytes records[2] = {rpfix::TTLRecord(size, false, 1, "GJ", "\xD2\xE5\xEF\xEB\xEE"),
                              rpfix::TTLRecord(size, false, 2, "m3", "flow")};
    for (int k = 0; k < 2; ++k) report.SetTTLRecord(k, records[k].data(), int(records[k].size()));
    const Bytes raw = rpfix::Raw(rpfix::BandC, {{1, rpfix::Packed(2024, 5, 6, 10, 0), {{6, 2.25}, {6, 0.125}}},
                                                {2, rpfix::Packed(2024, 5, 6, 9, 0), {{6, 1.5}, {6, 0.1}}},
                                                {73, rpfix::Packed(2024, 5, 5, 0, 0), {{144, 36.0}, {0, 0}}}});
    report.SetReportData(raw.data(), int(raw.size()));
    report.BuildTables();
    return testsupport::SaveToBytes(report);
}

}  // namespace viewerforge
