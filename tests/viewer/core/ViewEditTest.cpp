/*
 * Checks the logic behind the view and recorder dialogs without showing them: naming a view,
 * building a recorder connection, ordering by column clicks, and inserting and refreshing views.
 * The first tests work on plain values. Those on NewView use a fixture archive with two stored
 * views, and they depend on the current row, because the values for a new view are read from
 * wherever the view query stands.
 */
#include <gtest/gtest.h>

#include <string>

#include "ModbusMaster/ModbusMaster.h"
#include "ModbusMaster/ModbusRTU.h"
#include "ViewerArchiveFixture.h"
#include "model/Regconfig.h"
#include "support/ConfigBuilder.h"
#include "viewer/core/Viewedit.h"

namespace {

using namespace viewertest;
using Viewer::TSortMarker;

TEST(ViewEdit, ViewNameIsTheDescriptionElseSerialAndModel) {
    auto c = testsupport::ConfigBuilder(RegVersion(2, 1, 140)).Make();
    c->Info.FactoryNumber = 1234;
    c->DeviceDescription = "Boiler 1";
    // The description wins even though a serial number is set. The number and model are used only
    // once it is empty.
    EXPECT_EQ(Viewer::BuildViewName(*c), "Boiler 1");
    c->DeviceDescription.clear();
    ASSERT_FALSE(c->Info.GetModelName().empty());
    EXPECT_EQ(Viewer::BuildViewName(*c), "№1234 (" + c->Info.GetModelName() + ")");
}

TEST(ViewEdit, RecorderLinkByInterfaceKind) {
    const struct {
        int Kind;
        std::int32_t TimeoutSeconds;
        bool Serial;
        std::uint8_t Unit;
        std::uint32_t ReplyTimeoutMs;
    } cases[] = {
        {0, 0, true, 17, 1000},
        {0, 30, true, 17, 30000},
        {1, 0, false, 1, 1000},  // Ethernet reads address 1 whatever the dialog says
        {1, 599, false, 1, 599000},
    };
    for (const auto& k : cases) {
        // The label combines kind and timeout into one number, so a failure marked 1599 belongs to
        // kind 1 with 599 s.
        SCOPED_TRACE(k.Kind * 1000 + k.TimeoutSeconds);
        // The same settings serve both kinds, so the unit 17 is present for Ethernet too and has
        // to be ignored there. In serial mode the codes 2 and 1 select even parity and two stop
        // bits.
        Viewer::TRecorderSettings s{k.Kind, "/dev/ttyS7", 19200, 2, 1, 17, "mbtcp://127.0.0.1:1502"};
        Viewer::TRecorderLink link = Viewer::MakeRecorderLink(s, k.TimeoutSeconds);
        ASSERT_TRUE(link.Transport);
        // A timeout of 0 s becomes 1000 ms; other values are multiplied by 1000.
        EXPECT_EQ(link.Unit, k.Unit);
        EXPECT_EQ(link.Transport->GetReplyTimeout(), k.ReplyTimeoutMs);
        if (k.Serial) {
            auto* rtu = dynamic_cast<ModbusMaster::CModbusRTU*>(link.Transport.get());
            // The cast shows which transport class was chosen. The assertion after it stops the
            // test before a null pointer is used.
            ASSERT_TRUE(rtu);
            EXPECT_EQ(rtu->Name(), "/dev/ttyS7");
            EXPECT_EQ(rtu->BaudRate(), 19200u);
            EXPECT_EQ(rtu->Parity(), ModbusMaster::mbpEven);
            EXPECT_EQ(rtu->StopBits(), ModbusMaster::mbsTwo);
        } else {
            auto* eth = dynamic_cast<ModbusMaster::CModbusEth*>(link.Transport.get());
            ASSERT_TRUE(eth);
            EXPECT_EQ(eth->Host(), "127.0.0.1");
        }
    }
    // An interface kind other than 0 and 1 gives a link without transport, which callers have to
    // test for.
    EXPECT_FALSE(Viewer::MakeRecorderLink({2}, 30).Transport);
}

TEST(ViewEdit, SortMarkersFollowTheClicksInMarkingOrder) {
    std::vector<TSortMarker> m;
    // The last argument says whether existing markers are kept. A new column starts ascending, and
    // a further click on it reverses its direction without changing its place in the order.
    Viewer::ClickSortMarker(m, "StartTimeStr", false);
    Viewer::ClickSortMarker(m, "StartTimeStr", false);  // turned round: descending
    Viewer::ClickSortMarker(m, "devname", true);
    EXPECT_EQ(Viewer::SortIndexText(m), "StartTimeStr DESC;devname ASC;");
    Viewer::ClickSortMarker(m, "devname", true);
    EXPECT_EQ(Viewer::SortIndexText(m), "StartTimeStr DESC;devname DESC;");
    // A plain click on a marked column keeps it alone, turned round.
    Viewer::ClickSortMarker(m, "devname", false);
    EXPECT_EQ(Viewer::SortIndexText(m), "devname ASC;");
    // A column without a field of its own is never part of the order.
    Viewer::ClickSortMarker(m, "", true);
    // Even without the keep flag, a click on such a column must not clear the markers already set.
    Viewer::ClickSortMarker(m, "", false);
    EXPECT_EQ(Viewer::SortIndexText(m), "devname ASC;");
    // A plain click on an unmarked column drops the other markers and starts ascending.
    Viewer::ClickSortMarker(m, "tstart", false);
    EXPECT_EQ(Viewer::SortIndexText(m), "tstart ASC;");
}

class NewView : public ::testing::Test {
protected:
    void SetUp() override { A.OpenViews(); }
    // Declared before M, which refers to a part of it.
    TViewerArchive A;
    Viewer::TDataModule1& M = A.Module;
};

TEST_F(NewView, ValuesCopyTheCurrentViewAndDefaultNullFormats) {
    // Moves the current row, from which the calls below take their values. The assertion matters
    // because a failed search would leave the test reading another view.
    ASSERT_TRUE(M.dsView.Locate({{"name", Viewer::TLocateValue{std::string("Первый")}}}));
    auto v = Viewer::NewViewValues(M.qView, "Первый");
    EXPECT_EQ(v.Name, "Первый");
    EXPECT_EQ(std::tie(v.TrendDirection, v.TimeDirection, v.TrendMode), std::make_tuple(0, 0, 0));
    EXPECT_EQ(std::tie(v.TagFormat, v.AnAxisFormat, v.DnAxisFormat), std::make_tuple("a", "b", "c"));
    EXPECT_EQ(Viewer::NewViewName(M.qView), "Первый");

    // The second view stores no formats: NULL becomes each default.
    ASSERT_TRUE(M.dsView.Locate({{"name", Viewer::TLocateValue{std::string("Второй")}}}));
    // The name comes from the argument, not from the row, so "x" may differ from the view it
    // copies.
    v = Viewer::NewViewValues(M.qView, "x");
    EXPECT_EQ(std::tie(v.TrendDirection, v.TimeDirection, v.TrendMode), std::make_tuple(1, 1, 1));
    EXPECT_EQ(v.TagFormat, "%i %t %d\r\n%e");
    EXPECT_EQ(v.AnAxisFormat, "%r / %c %n, %u %k");
    EXPECT_EQ(v.DnAxisFormat, "%r / %c %n %k");

    // An empty list gives the defaults and the name "view".
    A.Module.Connection1.ExecSQL("DELETE FROM history");
    // The rows were deleted directly in the database, so the open query still holds them until it
    // is refreshed.
    M.qView.Refresh();
    v = Viewer::NewViewValues(M.qView, Viewer::NewViewName(M.qView));
    EXPECT_EQ(v.Name, "view");
    EXPECT_EQ(std::tie(v.TrendDirection, v.TimeDirection, v.TrendMode), std::make_tuple(0, 0, 0));
    EXPECT_EQ(v.TagFormat, "%i %t %d\r\n%e");
}

TEST_F(NewView, StatementAndIdOnEachProvider) {
    // This connection is never opened: choosing the SQL text needs just the provider name.
    Db::TConnection server;
    server.SetProviderName(std::string(Db::SQLServerProviderName));
    EXPECT_EQ(Viewer::NewViewStatementText(server),
              "INSERT INTO history\n"
              "  (name, trenddirection, timedirection, trendmode, tagfmt, anaxisfmt, dnaxisfmt)\n"
              "VALUES\n"
              "  (:name, :trenddirection, :timedirection, :trendmode, :tagfmt, :anaxisfmt, :dnaxisfmt)\n"
              "SET :id = SCOPE_IDENTITY()");
    EXPECT_EQ(Viewer::NewViewStatementText(M.Connection1).find("SCOPE_IDENTITY"), std::string::npos);

    Db::TQuery q(&server);
    // The conditional part is kept only for SQL Server, and the id parameter exists only in that
    // part.
    q.SetSQL("INSERT INTO history (name, trenddirection, timedirection, trendmode, tagfmt, anaxisfmt, dnaxisfmt) "
             "VALUES (:name, :trenddirection, :timedirection, :trendmode, :tagfmt, :anaxisfmt, :dnaxisfmt) "
             "{if SQLServer}SET :id = SCOPE_IDENTITY(){endif}");
    Viewer::TNewViewValues values;
    values.Name = "n";
    values.TrendMode = 2;
    Viewer::BindNewView(q, values);
    // Here the new id comes back through the statement itself, so the parameter must be an output,
    // and 64 bits wide to hold any key.
    EXPECT_EQ(q.ParamByName("id").Direction(), Db::TParamDirection::Output);
    EXPECT_EQ(q.ParamByName("id").DataType(), Db::TFieldType::LargeInt);
    EXPECT_EQ(q.ParamByName("trendmode").AsInteger(), 2);
    EXPECT_EQ(q.ParamByName("tagfmt").AsString(), "%i %t %d\r\n%e");

    // Ids past 32 bits come back whole.
    M.Connection1.ExecSQL("UPDATE sqlite_sequence SET seq = 4294967299 WHERE name = 'history'");
    const std::int64_t id = Viewer::InsertNewView(M.Connection1, values);
    EXPECT_EQ(id, 4294967300);
    EXPECT_EQ(archivemodeltest::QueryText(M.Connection1, "SELECT name, trendmode FROM history WHERE id=4294967300"),
              "n|2\n");
}

TEST_F(NewView, RefreshKeepsTheCurrentRow) {
    ASSERT_TRUE(M.dsView.Locate({{"name", Viewer::TLocateValue{std::string("Второй")}}}));
    // Changed behind the open query's back. As the name is different afterwards, the row cannot be
    // found again by name.
    M.Connection1.ExecSQL("UPDATE history SET name = 'Другой' WHERE id = 2");
    Viewer::RefreshKeepingRow(M.dsView);
    EXPECT_EQ(M.qView.FieldByName("name").AsString(), "Другой");
    // The channel lists that were open follow the view again.
    ASSERT_TRUE(M.qChannel.Active());
    EXPECT_EQ(M.qChannel.RecordCount(), 1u);
    // Gone: the first row in order.
    M.Connection1.ExecSQL("DELETE FROM history WHERE id = 2");
    // The row to return to no longer exists, so the cursor falls back to the first view instead of
    // failing.
    Viewer::RefreshKeepingRow(M.dsView);
    EXPECT_EQ(M.qView.FieldByName("id").AsLargeInt(), 1);
    M.qView.Close();
    // A closed query is left closed: refreshing must not open it.
    Viewer::RefreshKeepingRow(M.dsView);
    EXPECT_FALSE(M.qView.Active());
}

}  // namespace
