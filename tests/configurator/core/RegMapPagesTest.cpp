// The register and channel map pages: whole pages against committed copies
// and the rows of each table at the firmware bounds where the maps change.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/Crc16.h"
#include "configurator/core/Canchannelmap.h"
#include "configurator/core/Modbusregmap.h"
#include "configurator/core/Regmappage.h"
#include "confreport/Htmlwriter.h"
#include "support/ConfigBuilder.h"
#include "support/TestData.h"

namespace {

using namespace Configurator;
using testsupport::ConfigBuilder;

// One table line of a generated page. Rows whose TR tag carries attributes are split into Cells
// (address first, type second, description or value third); a bare TR tag leaves Cells empty, so
// tests use Cells.empty() to recognise rows that hold no data and fall back on Whole to compare
// them.
struct TMapRow {
    bool Shaded = false;
    std::vector<std::string> Cells;  // empty for a separator or caption row
    std::string Whole;
};

std::string ModbusPage(const TRegConfig& config) {
    TStringWriter w;
    BuildModbusRegMapHtml(w, config);
    return w.Text();
}

std::string CanPage(const TRegConfig& config) {
    TStringWriter w;
    BuildCanChannelMapHtml(w, config);
    return w.Text();
}

std::vector<std::string> PageLines(const std::string& page) {
    std::vector<std::string> out;
    std::istringstream in(page);
    for (std::string line; std::getline(in, line);) {
        // The pages end their lines with CR LF and getline removes just the LF, so the CR is
        // dropped here; otherwise it would stay in Whole and break exact comparisons.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

// The rows of the table that follows `marker`, up to its end.
std::vector<TMapRow> TableRows(const std::string& page, const std::string& marker) {
    std::vector<TMapRow> rows;
    const std::size_t at = page.find(marker);
    // An absent marker yields an empty list, the same result as a table without rows.
    if (at == std::string::npos) return rows;
    const std::size_t end = page.find("</TBODY></TABLE>", at);
    // When no closing tag follows, end is npos and the length still exceeds what is left, so
    // substr simply takes the rest of the page.
    for (const std::string& line : PageLines(page.substr(at, end - at))) {
        // This depends on the page writing each table row on a line of its own that starts with
        // the TR tag.
        if (line.rfind("<TR", 0) != 0 || line.rfind("<THEAD>", 0) == 0) continue;
        TMapRow row;
        row.Whole = line;
        row.Shaded = line.find("BGCOLOR=#f0f0f0") != std::string::npos;
        if (line.rfind("<TR ", 0) == 0)
            for (std::size_t p = line.find("<TD"); p != std::string::npos; p = line.find("<TD", p + 1)) {
                // The cell text starts after the bracket that closes the TD tag, so cell
                // attributes are skipped. Entities are left as they are, which is why tests look
                // for &quot; and &lt; rather than the plain characters.
                const std::size_t open = line.find('>', p) + 1;
                row.Cells.push_back(line.substr(open, line.find("</TD>", open) - open));
            }
        rows.push_back(row);
    }
    return rows;
}

// The first cells of data rows, "" for rows across the table.
std::vector<std::string> FirstCells(const std::vector<TMapRow>& rows) {
    std::vector<std::string> out;
    // Rows without cells still take a place in the result, so its indexes match those of the rows
    // and the expected lists show where the separators stand.
    for (const auto& r : rows) out.push_back(r.Cells.empty() ? "" : r.Cells[0]);
    return out;
}

// Address text of a value that takes two registers: Pair(60) is "60, 61".
std::string Pair(unsigned a) { return std::to_string(a) + ", " + std::to_string(a + 1); }

// Anchor names of the four tables in the Modbus page; TableRows starts from them and reads up to
// the end of the table that follows.
const std::string InputTable = "NAME=\"id_inputreg\"";
const std::string HoldingTable = "NAME=\"id_holdingreg\"";
const std::string DiscreteTable = "NAME=\"id_discreteinputs\"";
const std::string CoilTable = "NAME=\"id_coils\"";

// Returns everything from the first match to the end of the table, later blocks and separators
// included. A size check on the result is therefore a check of one block just when that block is
// the last in its table. An address that is not listed gives an empty vector.
std::vector<TMapRow> RowsFrom(const std::vector<TMapRow>& rows, const std::string& first) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!rows[i].Cells.empty() && rows[i].Cells[0] == first) return {rows.begin() + long(i), rows.end()};
    return {};
}

// ---- whole pages ----

void ExpectGolden(const std::string& page, const std::string& name) {
    const auto path = testsupport::TestDataFolder() / "regmap" / name;
    // With RS_UPDATE_GOLDEN set the copy is rewritten before it is compared. The temporary stream
    // is destroyed at the end of this statement, which flushes and closes the file before it is
    // opened for reading below. Binary mode keeps the CR LF line ends untouched.
    if (std::getenv("RS_UPDATE_GOLDEN")) std::ofstream(path, std::ios::binary) << page;
    std::ifstream in(path, std::ios::binary);
    // A fatal assertion leaves just this helper, so the calling test goes on with its next page.
    ASSERT_TRUE(in) << path;
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(page, expected) << name;
}

std::unique_ptr<TRegConfig> PlantConfig() {
    ConfigBuilder b(RegVersion(2, 1, 28, 0));
    b.AI(8).AO(4).DI(3).DO(2);
    auto c = b.Make();
    // The description and labels contain angle brackets, an ampersand and quotes, so the committed
    // copies also fix how such text is escaped.
    c->DeviceDescription = "Котельная <№2> & насосная";
    c->AI[1].Label = "Давление \"P1\"";
    c->DO[0].Label = "Насос";
    return c;
}

// A first-line recorder with totalisers: their floats and doubles.
std::unique_ptr<TRegConfig> LegacyTotaliserConfig() {
    // The lowest 1.x version for which the doubles test below expects float64 rows.
    ConfigBuilder b(RegVersion(1, 10, 13, 0));
    b.AI(4).DI(2).DO(1).Totalisers(2);
    auto c = b.Make();
    c->TTL[0].Label = "Расход за смену";
    return c;
}

TEST(RegMapPages, WholePagesMatchTheirCommittedCopies) {
    ExpectGolden(ModbusPage(*PlantConfig()), "modbus-2.1.28.htm");
    ExpectGolden(ModbusPage(*LegacyTotaliserConfig()), "modbus-1.10.13-totalisers.htm");
    ExpectGolden(CanPage(*PlantConfig()), "can-no-interface.htm");
    {
        ConfigBuilder b(RegVersion(2, 1, 140, 0));
        // Option bit 7 is the one CanConfig sets too; PlantConfig sets no options, and its CAN
        // page is the copy without an interface.
        b.AI(3).AO(1).DI(2).DO(1).Device().Options(1u << 7).Model(21, 1);
        auto c = b.Make();
        c->AI[2].Label = "Уровень <верх>";
        ExpectGolden(CanPage(*c), "can-2.1.140-brand1.htm");
    }
    TRegConfig empty;
    ExpectGolden(ModbusPage(empty), "modbus-no-device.htm");
}

TEST(RegMapPages, WithoutDeviceOnlyTheHeadingAndTheRule) {
    TRegConfig empty;
    const std::string page = ModbusPage(empty);
    EXPECT_NE(page.find("<H1>Карта регистров для протокола Modbus</H1>\r\n<hr></hr>\r\n</BODY></HTML>"),
              std::string::npos);
    EXPECT_EQ(page.find("<TABLE"), std::string::npos);
    EXPECT_EQ(CanPage(empty).find("<TABLE"), std::string::npos);
}

// ---- input registers ----

TEST(RegMapPages, TenInputsKeepTheSecondBlockForPositionsAbove21) {
    const auto rows = TableRows(ModbusPage(*ConfigBuilder(RegVersion(2, 1, 0, 0)).AI(10).Make()), InputTable);
    std::vector<std::string> expected;
    // The first block has 22 positions of two registers: i = 21 gives "42, 43". The address then
    // jumps to 60, with a separator row between.
    for (unsigned i = 0; i < 22; ++i) expected.push_back(Pair(2 * i));
    expected.insert(expected.end(), {"", Pair(60), Pair(62), ""});
    for (unsigned a = 80; a <= 85; ++a) expected.push_back(std::to_string(a));
    expected.push_back("");
    for (unsigned a = 120; a < 140; a += 2) expected.push_back(Pair(a));
    EXPECT_EQ(FirstCells(rows), expected);
    // Index 9 is the tenth and last input in use, so it has a description; positions 10 to 21
    // exist on the map but show "0.0".
    EXPECT_NE(rows[9].Cells[2], "0.0");
    for (unsigned i = 10; i < 22; ++i) EXPECT_EQ(rows[i].Cells[2], "0.0") << i;
    // The last ten rows are the block at 120, which serves inputs from the 23rd on. With ten
    // inputs it is listed but unused.
    for (std::size_t i = rows.size() - 10; i < rows.size(); ++i) EXPECT_EQ(rows[i].Cells[2], "0.0");
}

TEST(RegMapPages, TwentySixInputsFillTheSecondBlockFirst) {
    const auto rows = TableRows(ModbusPage(*ConfigBuilder(RegVersion(2, 1, 0, 0)).AI(26).Make()), InputTable);
    const auto second = RowsFrom(rows, Pair(120));
    // The block at 120 closes the table at this firmware, so RowsFrom returns just its ten rows.
    ASSERT_EQ(second.size(), 10u);
    for (unsigned k = 0; k < 10; ++k) {
        EXPECT_EQ(second[k].Cells[0], Pair(120 + 2 * k));
        // 26 inputs less the 22 of the first block leave four, so k = 0 to 3 are described and k =
        // 4 to 9 show "0.0".
        EXPECT_EQ(second[k].Cells[2] == "0.0", k >= 4) << k;
    }
    for (unsigned i = 0; i < 22; ++i) EXPECT_NE(rows[i].Cells[2], "0.0") << i;
    EXPECT_EQ(rows[22].Cells.size(), 0u);  // the separator before the serial number
}

TEST(RegMapPages, TheBlockFrom318ListsInputsThenOutputs) {
    struct Case {
        std::uint32_t Fw;
        std::string Last;
        std::size_t Count;
    };
    // Count follows from the last address: 318 + 2 * 11 = 340 for 12 rows, 318 + 2 * 63 = 444 for
    // 64 rows. The build number 255 stands just below 2.1.114, so the change is pinned from both
    // sides.
    for (const Case& c : {Case{RegVersion(2, 1, 28, 0), Pair(340), 12}, Case{RegVersion(2, 1, 113, 255), Pair(340), 12},
                          Case{RegVersion(2, 1, 114, 0), Pair(444), 64}}) {
        const auto rows = TableRows(ModbusPage(*ConfigBuilder(c.Fw).AI(8).AO(4).Make()), InputTable);
        const auto block = RowsFrom(rows, Pair(318));
        ASSERT_EQ(block.size(), c.Count) << std::hex << c.Fw;
        EXPECT_EQ(block.back().Cells[0], c.Last);
        // The eight inputs take rows 0 to 7, ending at 318 + 14 = 332, and the four outputs
        // continue at 334 without a gap.
        EXPECT_EQ(block[7].Cells[0], Pair(332));
        EXPECT_EQ(block[8].Cells[0], Pair(334));
        // Row 11 is the fourth output. In the longer block, row 12 is the first one with no
        // channel behind it.
        EXPECT_NE(block[11].Cells[2], "0.0");
        if (c.Count > 12) {
            EXPECT_EQ(block[12].Cells[2], "0.0");
        }
    }
    // One step below 2.1.28 the block does not exist at all.
    const auto before = TableRows(ModbusPage(*ConfigBuilder(RegVersion(2, 1, 27, 255)).AI(8).AO(4).Make()), InputTable);
    EXPECT_TRUE(RowsFrom(before, Pair(318)).empty());
}

TEST(RegMapPages, DoublesOnlyOnTheFirmwareThatHasThem) {
    // The first element fixes the type of the list as std::pair; the braced ones after it convert
    // to that type. Each change has a version on both sides, and 2.0.0 shows that a higher version
    // number alone does not bring the doubles.
    for (auto [fw, has] : {std::pair{RegVersion(1, 10, 12, 255), false}, {RegVersion(1, 10, 13, 0), true},
                          {RegVersion(1, 99, 0, 0), true}, {RegVersion(2, 0, 0, 0), false},
                          {RegVersion(2, 1, 24, 255), false}, {RegVersion(2, 1, 25, 0), true}}) {
        const std::string page = ModbusPage(*ConfigBuilder(fw).AI(2).Make());
        // The brackets in the search text demand a cell that consists of the type name alone, so
        // the word in running text would not count.
        EXPECT_EQ(page.find(">float64<") != std::string::npos, has) << std::hex << fw;
    }
}

TEST(RegMapPages, TotaliserDoublesFollowTheFirmwareLimit) {
    for (auto [fw, limit] : {std::pair{RegVersion(2, 1, 89, 0), 8u}, {RegVersion(2, 1, 90, 0), 16u}}) {
        const auto rows = TableRows(ModbusPage(*ConfigBuilder(fw).AI(2).Totalisers(3).Make()), InputTable);
        const auto doubles = RowsFrom(rows, "140, 141, 142, 143");
        // Counts the float64 rows from address 140 up to a separator or another type, which gives
        // the block length even when more blocks follow it.
        std::size_t run = 0;
        while (run < doubles.size() && !doubles[run].Cells.empty() && doubles[run].Cells[1] == "float64") ++run;
        EXPECT_EQ(run, limit) << std::hex << fw;
        ASSERT_GE(doubles.size(), 4u);
        // Three totalisers are configured: row 2 is the last described one and row 3 already shows
        // "0.0".
        EXPECT_NE(doubles[2].Cells[2], "0.0");
        EXPECT_EQ(doubles[3].Cells[2], "0.0");
    }
}

TEST(RegMapPages, SummatorsAndCountersShareTheTotaliserArea) {
    ConfigBuilder b(RegVersion(2, 1, 25, 0));
    b.AI(2).Summators(2).Counters(1);
    auto c = b.Make();
    c->SM[1].Label = "Итог";
    const auto rows = TableRows(ModbusPage(*c), InputTable);
    const auto sm = RowsFrom(rows, Pair(100));
    ASSERT_GE(sm.size(), 8u);
    // Four positions are reserved for summators, two of them in use here. They occupy 100 to 107,
    // so the counters begin at 108.
    EXPECT_NE(sm[0].Cells[2], "0.0");
    // The quotes around a label are escaped along with it, hence the entities.
    EXPECT_NE(sm[1].Cells[2].find("&quot;Итог&quot;"), std::string::npos);
    EXPECT_EQ(sm[2].Cells[2], "0.0");
    EXPECT_EQ(sm[3].Cells[2], "0.0");
    // The counters follow without a separator.
    EXPECT_EQ(sm[4].Cells[0], Pair(108));
    EXPECT_NE(sm[4].Cells[2], "0.0");
    EXPECT_EQ(sm[5].Cells[2], "0.0");
    EXPECT_EQ(sm[7].Cells[0], Pair(114));
    // After four counter rows, 108 to 114, a separator ends the area.
    EXPECT_TRUE(sm[8].Cells.empty());
    // Before 2.1.25 they are not on the map.
    ConfigBuilder older(RegVersion(2, 1, 24, 0));
    older.AI(2).Summators(2).Counters(1);
    EXPECT_TRUE(RowsFrom(TableRows(ModbusPage(*older.Make()), InputTable), Pair(100)).empty());
}

// ---- texts and rows ----

TEST(RegMapPages, ChannelTextsAreEscapedAndMarkWhatIsOff) {
    ConfigBuilder b(RegVersion(2, 1, 140, 0));
    b.AI(3).DI(2).Device().Signals({0, 1});
    auto c = b.Make();
    // The inputs are all switched on first, so that the third one, set to signal 0 below, is the
    // only one that is off.
    for (auto& ai : c->AI) ai.Signal = 1;
    c->AI[0].Label = "T<1> & T2";
    c->AI[2].Signal = 0;
    ASSERT_FALSE(c->AI[2].IsOn());
    const auto rows = TableRows(ModbusPage(*c), InputTable);
    EXPECT_NE(rows[0].Cells[2].find(" &quot;T&lt;1&gt; &amp; T2&quot;"), std::string::npos) << rows[0].Cells[2];
    EXPECT_EQ(rows[0].Cells[2].find("<1>"), std::string::npos);
    // ChannelDescText returns plain text; the escaping seen in the rows above belongs to the page.
    EXPECT_EQ(ChannelDescText(*c, 2), c->Info.AINames[2] + " [выключен]");
    EXPECT_NE(rows[2].Cells[2].find(" [выключен]"), std::string::npos);
    EXPECT_EQ(NamedDescText("DO1", ""), "DO1");
    // The quotes appear just when there is a label, as the empty label in the line before shows.
    EXPECT_EQ(NamedDescText("DO1", "Насос"), "DO1 \"Насос\"");
}

TEST(RegMapPages, BackgroundsRestartPerTableAndIgnoreSeparators) {
    const std::string page = ModbusPage(*ConfigBuilder(RegVersion(2, 1, 0, 0)).AI(3).AO(1).DI(1).Make());
    for (const std::string& table : {InputTable, HoldingTable, DiscreteTable, CoilTable}) {
        const auto rows = TableRows(page, table);
        ASSERT_GT(rows.size(), 2u) << table;
        // Starting from zero for each table checks that the first data row is plain however the
        // previous table ended.
        unsigned dataRows = 0;
        for (const auto& r : rows) {
            // Separators are plain and do not advance the counter, so the alternation carries on
            // across them.
            if (r.Cells.empty()) {
                EXPECT_FALSE(r.Shaded);
                continue;
            }
            EXPECT_EQ(r.Shaded, dataRows % 2 == 1) << table << " " << r.Whole;
            ++dataRows;
        }
    }
}

TEST(RegMapPages, FortyInputsGiveSixtyFourThreeBitGroups) {
    const auto rows = TableRows(ModbusPage(*ConfigBuilder(RegVersion(2, 1, 160, 3)).DI(40).Make()), DiscreteTable);
    const auto groups = RowsFrom(rows, "100");
    // Three rows for each of 64 groups make 192, which run from address 100 to 100 + 191 = 291.
    ASSERT_EQ(groups.size(), 192u);
    EXPECT_EQ(groups.back().Cells[0], "291");
    for (std::size_t k = 0; k < groups.size(); ++k) {
        // Forty inputs fill 40 * 3 = 120 rows; from k = 120, address 220, the groups are reserve
        // and have "-" in the second cell.
        const bool reserve = k >= 40 * 3;
        EXPECT_EQ(groups[k].Cells[1] == "-", reserve) << k;
        // The first row of a used group holds the state description; the other two show "0", as
        // reserve rows do.
        const bool stateRow = !reserve && k % 3 == 0;
        EXPECT_EQ(groups[k].Cells[2] != "0", stateRow) << k;
    }
    const auto older = TableRows(ModbusPage(*ConfigBuilder(RegVersion(2, 1, 160, 2)).DI(40).Make()), DiscreteTable);
    EXPECT_TRUE(RowsFrom(older, "100").empty());
    // Up to 32 inputs the block has 32 groups.
    const auto few = TableRows(ModbusPage(*ConfigBuilder(RegVersion(2, 1, 160, 3)).DI(5).Make()), DiscreteTable);
    // 32 groups of three rows; the step to 64 groups comes from the number of inputs, since the
    // firmware is the same.
    EXPECT_EQ(RowsFrom(few, "100").size(), 96u);
}

TEST(RegMapPages, ChannelStateControlSections) {
    const std::uint32_t fw = RegVersion(2, 1, 140, 0);
    // The option bit that puts the state control sections on the page; the last check of this test
    // shows them missing without it.
    const std::uint32_t enabled = 1u << 21;
    {
        ConfigBuilder b(fw);
        b.AI(3).DI(2);
        b.Device().Options(enabled).Signals({1, 11});
        auto c = b.Make();
        c->AI[1].Signal = 1;
        c->AI[1].ManualControl = 1;
        // Guards the setup: the section lists an input just when it is configured for manual
        // control, and a wrong signal or mode would otherwise show up as a confusing row count.
        ASSERT_TRUE(c->AI[1].IsManualWithDefault());
        c->Info.DIChannels[1].ModeCodes = {0, 5};
        // Selects the second of the mode codes assigned above, 5.
        c->DI[1].ModeIndex = 1;
        c->DI[1].ManualControl = 1;
        ASSERT_TRUE(c->DI[1].IsManualSet());
        const std::string page = ModbusPage(*c);
        // The controlled channels both have index 1, and the addresses reflect it: coil 1001, the
        // pair at 1002 because values there take two registers, then 1301 and 1501.
        const auto coils = RowsFrom(TableRows(page, CoilTable), "1001");
        ASSERT_EQ(coils.size(), 1u);
        EXPECT_EQ(coils[0].Cells[2], "состояние: 0 - разомкнут; 1 - замкнут");
        EXPECT_EQ(page.find("Нет дискретных входов"), std::string::npos);
        const auto holding = TableRows(page, HoldingTable);
        const auto control = RowsFrom(holding, Pair(1002));
        // Three rows up to the end of the table mean that the inputs without manual control are
        // left out.
        ASSERT_EQ(control.size(), 3u);
        EXPECT_EQ(control[1].Cells[0], "1301");
        EXPECT_EQ(control[1].Cells[1], "uint16");
        EXPECT_EQ(control[2].Cells[0], "1501");
        EXPECT_EQ(control[2].Cells[1], "int16");
        EXPECT_EQ(page.find("Нет аналоговых входов"), std::string::npos);
    }
    {
        ConfigBuilder b(fw);
        b.AI(3).DI(2).Device().Options(enabled);
        const std::string page = ModbusPage(*b.Make());
        // With the option on but no channel configured, each section keeps its place and shows a
        // single row of text. That row has a bare TR tag, so it is searched for in the page rather
        // than through Cells.
        EXPECT_NE(page.find("<TR><TD COLSPAN=3>Нет аналоговых входов, настроенных на управление через Modbus "
                            "Slave</TD></TR>"),
                  std::string::npos);
        EXPECT_NE(page.find("<TR><TD COLSPAN=3>Нет дискретных входов, настроенных на управление через Modbus "
                            "Slave</TD></TR>"),
                  std::string::npos);
    }
    const std::string off = ModbusPage(*ConfigBuilder(fw).AI(3).DI(2).Make());
    EXPECT_EQ(off.find("Управление состоянием"), std::string::npos);
}

TEST(RegMapPages, TheFloatExampleCarriesTheComputedChecks) {
    const std::string page = ModbusPage(*ConfigBuilder(RegVersion(2, 1, 0, 0)).AI(1).Make());
    // The value travels low word first: 1D F1 then 43 89 is the float 0x43891DF1, about 274.2339.
    const std::uint8_t reply[] = {0x0A, 0x04, 0x04, 0x1D, 0xF1, 0x43, 0x89};
    // The checksum is sent low byte first, so 0x4DE6 appears in the reply as E6 4D.
    EXPECT_EQ(ModbusMaster::CalcCRC16(reply, sizeof reply), 0x4DE6);
    EXPECT_NE(page.find("Запрос: 0A 04 00 06 00 02 90 B1"), std::string::npos);
    EXPECT_NE(page.find("Ответ: 0A 04 04 1D F1 43 89 E6 4D"), std::string::npos);
    EXPECT_NE(page.find("Значение: 274,233917"), std::string::npos);
}

// ---- CAN ----

std::unique_ptr<TRegConfig> CanConfig(std::uint32_t fw, unsigned ai, unsigned ao) {
    ConfigBuilder b(fw);
    b.AI(ai).AO(ao).DI(2).DO(1).Device().Options(1u << 7);
    return b.Make();
}

TEST(RegMapPages, CanPageFollowsInterfaceAndFirmware) {
    const std::string none = CanPage(*ConfigBuilder(RegVersion(2, 1, 110, 0)).AI(2).Make());
    const std::size_t table1 = none.find("Таблица 1.");
    ASSERT_NE(table1, std::string::npos);
    // Comparing the whole remainder proves that nothing but the page end follows table 1 when
    // there is no CAN interface.
    EXPECT_EQ(none.substr(none.find("</TBODY></TABLE>", table1)), "</TBODY></TABLE>\r\n</BODY></HTML>\r\n");

    const std::string old = CanPage(*CanConfig(RegVersion(1, 10, 13, 0), 4, 0));
    EXPECT_EQ(old.find("id_canv1"), std::string::npos);
    EXPECT_NE(old.find("id_canv2"), std::string::npos);
    EXPECT_NE(old.find("требуется обновить ПО регистратора до версии 2.1.110"), std::string::npos);
    EXPECT_EQ(old.find("Таблица 4."), std::string::npos);

    // The last build before 2.1.110 still carries the request to update, although table 2 is
    // already listed.
    const std::string between = CanPage(*CanConfig(RegVersion(2, 1, 109, 255), 4, 0));
    EXPECT_NE(between.find("Таблица 2."), std::string::npos);
    EXPECT_NE(between.find("требуется обновить"), std::string::npos);
}

TEST(RegMapPages, CanTablesListTheirChannels) {
    const std::string page = CanPage(*CanConfig(RegVersion(2, 1, 110, 0), 40, 0));
    const auto t2 = TableRows(page, "Таблица 2.");
    // Table 2 stops at 32 channels, 0 to 31, even with 40 inputs; table 4 lists all 40.
    ASSERT_EQ(t2.size(), 32u);
    EXPECT_EQ(t2.back().Cells[0], "31");
    EXPECT_EQ(t2.back().Cells[1], "АВ");
    const auto t4 = TableRows(page, "Таблица 4.");
    ASSERT_EQ(t4.size(), 40u);
    EXPECT_EQ(t4.back().Cells[0], "39");
    EXPECT_FALSE(t4[0].Shaded);
    EXPECT_TRUE(t4[1].Shaded);
    const auto t5 = TableRows(page, "Таблица 5.");
    ASSERT_EQ(t5.size(), 1u);
    // Without analog outputs the table keeps one placeholder row. Its TR tag has no attributes, so
    // Cells is empty and Whole is compared.
    EXPECT_EQ(t5[0].Whole, "<TR><TD ALIGN=center COLSPAN=3>-</TD></TR>");
    const auto t7 = TableRows(page, "Таблица 7.");
    ASSERT_EQ(t7.size(), 1u);
    EXPECT_EQ(t7[0].Cells[1], "Р");
    EXPECT_FALSE(t7[0].Shaded);
}

}  // namespace
