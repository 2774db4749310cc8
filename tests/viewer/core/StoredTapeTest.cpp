// A tape as the archive writer stores it, read back by the tape page's set
// through a view made with the data module.

#include <gtest/gtest.h>

#include <memory>

#include "ViewerArchiveFixture.h"
#include "archive/Regsyncdb.h"
#include "archive/Regsyncobj.h"
#include "archive/Tapechannelmap.h"
#include "archive/Tapedataspl.h"
#include "model/Regconfig.h"
#include "operations/Regconfigop.h"
#include "platform/Stream.h"
#include "records/Regtape.h"
#include "support/ConfigBuilder.h"
#include "support/DstOffset.h"
#include "support/TapeForge.h"

namespace {

using namespace viewertest;

constexpr std::uint32_t Fw = 0x02019D00;

forge::Stamp May6(unsigned hours) {
    forge::Stamp s;
    s.Year = 2024;
    s.Month = 5;
    s.Day = 6;
    s.Hours = hours;
    return s;
}

TEST(StoredTape, TheWritersTapeShowsInTheViewsTapeList) {
    testsupport::DstOffset off(0);
    archivemodeltest::TTempDataHome home;
    testsupport::TempDir dir;
    const std::string path = dir.File("stored.vtq");
    std::int64_t device = -1;
    {
        Db::TConnection c;
        c.SetProviderName("SQLite");
        c.SetDatabase(path);
        RegArchive::CreateDatabase(c);
        RegSync::TRegSyncDB db;
        db.SetConnection(&c);
        TRegConfig cfg;
        testsupport::ConfigBuilder builder(Fw);
        builder.AI(2).Pages(4, 16);
        builder.Device().Signals({0, 1, 2, 3});  // signal 0 is "off"
        builder.Build(cfg);
        for (auto& ch : cfg.AI) {
            ch.ArchivePeriod = 0;
            ch.Signal = 1;
        }
        RegSync::TChannelMap map;
        ASSERT_TRUE(db.AddDevice(0, 4660, "M", device));
        db.AddChannels(cfg.Info, &map, device);
        map.DeviceId = device;
        // An hour of samples at the device's base period.
        const std::uint32_t samples = 3600u * 1000u / cfg.Info.TimeStepMs;
        const forge::Bytes file = forge::WholeTapeV2(cfg, Fw, 0, 4660, 0x2A, samples, May6(10), May6(11));
        rtl::TMemoryStream s;
        s.Write(file.data(), static_cast<std::int32_t>(file.size()));
        s.SetPosition(0);
        Registrator::TTapeRec rec;
        rec.Tape = 0x2A;
        rec.Size = static_cast<std::uint32_t>(file.size());
        RegSync::TRegTape tape(rec, map, false, &s, device);
        RegSync::TRegSyncObjWin lock;
        TRegViewTape view;
        TRegTapeData data;
        RegSync::TRegTapeDataSpl splitter;
        ASSERT_TRUE(db.AddTape(lock, view, data, splitter, tape));
        db.SetConnection(nullptr);
    }

    TManualClock clock;
    Viewer::TDataModule1 m(clock.Clock());
    m.InitSQLiteConnection();
    m.Connection1.SetDatabase(path);
    m.Connection1.Connect();
    m.qView.Open();
    m.dsView.Insert();
    m.dsView.FieldByName("name").SetTextValue("v");
    m.dsView.Post();
    m.QueryAnCh.Open();
    m.dsAnCh.Insert();
    m.dsAnCh.FieldByName("chinfo_id").SetIntValue(1);
    m.dsAnCh.Post();

    m.qTapeList.ParamByName("history_id").SetLargeInt(m.dsView.LastKey());
    m.qTapeList.ParamByName("tbegin").SetLargeInt(At(2024, 5, 6));
    m.qTapeList.ParamByName("tend").SetLargeInt(At(2024, 5, 7));
    m.qTapeList.Open();
    ASSERT_EQ(m.qTapeList.RecordCount(), 1u);
    const auto text = [&](const char* f) {
        return m.dsTapeList.CellText(0, static_cast<std::size_t>(m.qTapeList.FieldIndex(f)));
    };
    EXPECT_EQ(text("tape_id"), "0000002A");
    EXPECT_EQ(text("StartTimeStr"), "2024.05.06 10:00:00");
    EXPECT_EQ(text("StopTimeStr"), "2024.05.06 11:00:00");
    EXPECT_EQ(text("name"), "№4660 M");
    EXPECT_EQ(m.qTapeList.FieldByName("ID_1").AsLargeInt(), device);
    // Another day holds nothing.
    m.qTapeList.ParamByName("tbegin").SetLargeInt(At(2024, 5, 7));
    m.qTapeList.ParamByName("tend").SetLargeInt(At(2024, 5, 8));
    m.qTapeList.Open();
    EXPECT_TRUE(m.qTapeList.IsEmpty());
}

}  // namespace
