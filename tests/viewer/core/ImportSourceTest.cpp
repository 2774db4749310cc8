// The archive copy's source side: the version it accepts and the snapshot
// of the window's two lists.

#include <gtest/gtest.h>

#include "ImportFixture.h"
#include "viewer/core/Importsource.h"
#include "viewer/core/Rowsetedit.h"

using namespace Viewer;
using namespace importtest;

TEST(ImportSourceTest, OnlyVersionSixIsAccepted) {
    testsupport::TempDir dir;
    Db::TConnection c;
    OpenSQLite(c, dir.File("source.vtq"));
    EXPECT_EQ(CheckImportSourceVersion(c), "");
    for (const auto& k : RefusedVersions) {
        Exec(c, k.Sql);
        EXPECT_EQ(CheckImportSourceVersion(c), k.Message) << k.Sql;
    }
}

TEST(ImportSourceTest, SnapshotTakesTickedRowsInListOrderOrEveryRow) {
    testsupport::TempDir dir;
    Db::TConnection c;
    OpenSQLite(c, dir.File("source.vtq"));
    FillSource(c);
    Exec(c, "INSERT INTO history (name) VALUES ('Ясный')");
    RegArchive::TRegDataSet views("ViewQuery"), devices("DevQuery");
    views.SetConnection(&c);
    views.SetSQL("select id, name, trenddirection,timedirection,trendmode,tagfmt,anaxisfmt,dnaxisfmt from history");
    devices.SetConnection(&c);
    devices.SetSQL("select id, vendor, serial, model, chinfo, name from device");
    TRowSetEditor viewList(views, "id", {}, true), deviceList(devices, "id", {}, true);
    viewList.SetIndexFieldNames("name DESC");
    deviceList.SetIndexFieldNames("serial DESC");
    views.Open();
    devices.Open();

    const auto names = [](const TImportSnapshot& s) {
        std::vector<std::string> out;
        for (const auto& v : s.Views) out.push_back(v.Name);
        for (const auto& d : s.Devices) out.push_back(std::to_string(d.Serial) + "/" + d.Model);
        return out;
    };
    const struct {
        std::set<std::int64_t> Views, Devices;
        std::vector<std::string> Expected;
    } cases[] = {
        {{}, {}, {"Ясный", "Общий", "Есть", "300/M3", "200/M2", "100/M1"}},
        {{1}, {1, 3}, {"Общий", "300/M3", "100/M1"}},
        {{2, 3}, {}, {"Ясный", "Есть", "300/M3", "200/M2", "100/M1"}},
        {{99}, {2, 99}, {"Ясный", "Общий", "Есть", "200/M2"}},  // a tick whose row is gone counts for nothing
    };
    for (const auto& k : cases) EXPECT_EQ(names(SelectedImportSnapshot(viewList, k.Views, deviceList, k.Devices)), k.Expected);

    // The view's columns go along as stored, NULLs kept.
    const TImportSnapshot one = SelectedImportSnapshot(viewList, {1}, deviceList, {1});
    ASSERT_EQ(one.Views.size(), 1u);
    EXPECT_EQ(one.Views[0].Id, 1);
    EXPECT_EQ(one.Views[0].Columns[1].AsLargeInt(), 1);
    EXPECT_EQ(one.Views[0].Columns[6].AsString(), "d");
    EXPECT_EQ(one.Devices[0].Vendor, 1);
    const TImportSnapshot bare = SelectedImportSnapshot(viewList, {2}, deviceList, {1});
    EXPECT_TRUE(bare.Views[0].Columns[4].IsNull());
}
