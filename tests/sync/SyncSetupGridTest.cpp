// The list editor's grid over a list: what each cell shows, which cells
// edit, what typing stores or refuses, the stored column widths and the
// .ncf round trip.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/IniFile.h"
#include "support/TempDir.h"
#include "sync/Synclist.h"
#include "sync/Syncsetupgrid.h"

using namespace RegSynchronizer;
using rtl::TGridBackground;
using rtl::TGridCellLook;
using rtl::TGridEditor;
using rtl::TGridEditorKind;

namespace {

std::unique_ptr<TSyncDeviceItem> Serial(const char* port, std::uint32_t address, std::uint32_t timeout) {
    auto e = std::make_unique<TSyncDeviceItem>();
    e->Host = port;
    e->Address = address;
    e->Timeout = timeout;
    e->Description = "котел " + std::to_string(address);
    return e;
}

std::unique_ptr<TSyncDeviceItem> Network(const char* host) {
    auto e = std::make_unique<TSyncDeviceItem>();
    e->Interface = 1;
    e->Host = host;
    e->Address = 5;
    e->Report = false;
    return e;
}

TGridCellLook Look(TSyncSetupGrid& grid, int col, int row, bool focused = false) {
    TGridCellLook look;
    grid.DescribeCell(col, row, focused, look);
    return look;
}

}  // namespace

TEST(SyncSetupGrid, EmptyListShowsOneGreyRow) {
    TSyncList list;
    TSyncSetupGrid grid(list);
    EXPECT_EQ(grid.RowCount(), 3);
    EXPECT_EQ(grid.EntryOf(2), -1);
    EXPECT_EQ(Look(grid, 3, 2).Background, TGridBackground::ButtonFace);
    EXPECT_EQ(Look(grid, 3, 2, true).Background, TGridBackground::Default);
    TGridEditor editor;
    EXPECT_FALSE(grid.CreateEditor(1, 2, editor));
    EXPECT_EQ(Look(grid, 6, 0).Text, "Загрузка");
    EXPECT_EQ(Look(grid, 8, 1).Text, "Сумматоры");
    EXPECT_EQ(Look(grid, 4, 0).Text, "Адрес Modbus");
    EXPECT_TRUE(Look(grid, 4, 0).WordWrap);
}

TEST(SyncSetupGrid, CellsAndEditorsOfSerialAndNetworkEntries) {
    TSyncList list;
    list.Add(Serial("/dev/ttyS1", 7, 1500));
    list.Add(Network("10.0.0.5"));
    TSyncSetupGrid grid(list);
    ASSERT_EQ(grid.RowCount(), 4);
    // Serial entries sort before network ones.
    EXPECT_EQ(Look(grid, 0, 2).Text, "1");
    EXPECT_EQ(Look(grid, 2, 2).Text, "RS-485");
    EXPECT_EQ(Look(grid, 3, 2).Text, "/dev/ttyS1 (115200 - нет - 1)");
    EXPECT_EQ(Look(grid, 4, 2).Text, "7");
    EXPECT_EQ(Look(grid, 5, 2).Text, "2");  // 1500 ms: a part of a second counts whole
    EXPECT_TRUE(Look(grid, 1, 2).CheckBox && Look(grid, 1, 2).Checked);
    EXPECT_EQ(Look(grid, 2, 3).Text, "Ethernet");
    EXPECT_EQ(Look(grid, 3, 3).Text, "10.0.0.5");
    EXPECT_EQ(Look(grid, 4, 3).Text, "");
    EXPECT_EQ(Look(grid, 4, 3).Background, TGridBackground::ButtonFace);
    EXPECT_FALSE(Look(grid, 8, 3).Checked);

    struct Case {
        int Col, Row;
        bool Edits;
        TGridEditorKind Kind;
        int MaxLength;
    };
    for (const Case& c : {Case{0, 2, false, TGridEditorKind::None, 0}, Case{2, 2, false, TGridEditorKind::None, 0},
                          Case{3, 2, false, TGridEditorKind::None, 0}, Case{3, 3, true, TGridEditorKind::Text, 255},
                          Case{4, 2, true, TGridEditorKind::Text, 3}, Case{4, 3, false, TGridEditorKind::None, 0},
                          Case{5, 3, true, TGridEditorKind::Text, 5}, Case{7, 3, true, TGridEditorKind::CheckBox, 0},
                          Case{10, 2, true, TGridEditorKind::Text, 0}}) {
        TGridEditor editor;
        const bool edits = grid.CreateEditor(c.Col, c.Row, editor);
        EXPECT_EQ(edits, c.Edits) << c.Col << "," << c.Row;
        if (!edits) continue;
        EXPECT_EQ(editor.Kind, c.Kind) << c.Col << "," << c.Row;
        EXPECT_EQ(editor.MaxLength, c.MaxLength) << c.Col << "," << c.Row;
        EXPECT_EQ(editor.DigitsOnly, c.Col == 4 || c.Col == 5) << c.Col << "," << c.Row;
    }
}

TEST(SyncSetupGrid, TypedValuesAreStoredOrRefused) {
    TSyncList list;
    list.Add(Serial("/dev/ttyS1", 7, 1500));
    TSyncSetupGrid grid(list);
    auto store = [&](int col, std::string text) {
        TGridEditor editor;
        grid.CreateEditor(col, 2, editor);
        editor.Text = std::move(text);
        grid.StoreEditor(col, 2, editor);
    };
    TSyncDeviceItem& e = list.Item(0);
    store(5, "3");
    EXPECT_EQ(e.Timeout, 3000u);
    EXPECT_TRUE(list.Modified);
    store(4, "247");
    EXPECT_EQ(e.Address, 247u);
    for (auto [col, text] : {std::pair{4, "0"}, std::pair{4, "248"}, std::pair{4, ""}, std::pair{5, "0"},
                             std::pair{5, "201"}, std::pair{5, "99999"}}) {
        list.Modified = false;
        try {
            store(col, text);
            ADD_FAILURE() << col << " took " << text;
        } catch (const ESyncSetupValue& refused) {
            EXPECT_EQ(std::string(refused.what()),
                      col == 4 ? "Ошибка. Введите значение от 1 до 247" : "Ошибка. Введите значение от 1 до 200");
        }
        EXPECT_FALSE(list.Modified);
    }
    EXPECT_EQ(e.Address, 247u);
    EXPECT_EQ(e.Timeout, 3000u);
    TGridEditor box;
    grid.CreateEditor(9, 2, box);
    box.Checked = false;
    grid.StoreEditor(9, 2, box);
    EXPECT_FALSE(e.Tags);
    store(10, "Котельная");
    EXPECT_EQ(e.Description, "Котельная");
}

TEST(SyncSetupGrid, DraggedRowsSwapWithoutMarkingTheList) {
    TSyncList list;
    list.Add(Serial("/dev/ttyS1", 1, 1000));
    list.Add(Serial("/dev/ttyS1", 2, 1000));
    list.Modified = false;
    TSyncSetupGrid grid(list);
    EXPECT_FALSE(grid.CanMoveRow(1, 3));
    ASSERT_TRUE(grid.CanMoveRow(2, 3));
    grid.ExchangeRows(2, 3);
    EXPECT_EQ(list.Item(0).Address, 2u);
    EXPECT_EQ(list.Item(1).Address, 1u);
    EXPECT_FALSE(list.Modified);
}

TEST(SyncSetupGrid, StoredColumnWidths) {
    struct Case {
        const char* Stored;
        int First, Second, Third;
    };
    for (const Case& c : {Case{"", 19, 64, 80}, Case{"30,x,90", 30, 64, 80}, Case{"30,70,90", 30, 70, 90},
                          Case{"30, 70,90", 30, 64, 80}, Case{"30,10,90", 30, 64, 80}, Case{"x", 19, 64, 80}}) {
        auto widths = SetupGridWidths;
        ApplyColumnWidths(c.Stored, widths, 25);
        EXPECT_EQ(widths[0], c.First) << c.Stored;
        EXPECT_EQ(widths[1], c.Second) << c.Stored;
        EXPECT_EQ(widths[2], c.Third) << c.Stored;
    }
    EXPECT_EQ(ColumnWidthsText(SetupGridWidths), "19,64,80,112,52,53,48,51,54,51,64");
}

TEST(SyncSetupGrid, ExportThenImportGivesTheSortedEntries) {
    testsupport::TempDir dir;
    TSyncList list;
    list.Add(Network("10.0.0.5"));
    list.Add(Serial("/dev/ttyS2", 3, 2000));
    list.Add(Serial("/dev/ttyS1", 9, 1000));
    list.Exchange(0, 2);  // dragged out of order
    const std::string file = dir.File("list.ncf");
    list.Modified = false;
    ExportSyncList(list, file);
    EXPECT_FALSE(list.Modified);
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    EXPECT_NE(bytes.find(std::string("\r\0\n\0", 4)), std::string::npos);

    TSyncList back;
    ImportSyncList(back, file);
    EXPECT_TRUE(back.Modified);
    ASSERT_EQ(back.Count(), 3);
    EXPECT_EQ(back.Item(0).Host, "/dev/ttyS1");
    EXPECT_EQ(back.Item(1).Host, "/dev/ttyS2");
    EXPECT_EQ(back.Item(1).Timeout, 2000u);
    EXPECT_EQ(back.Item(1).Description, "котел 3");
    EXPECT_EQ(back.Item(2).Host, "10.0.0.5");
    EXPECT_FALSE(back.Item(2).Report);

    // A file that cannot be read leaves the list as it was.
    back.Modified = false;
    EXPECT_ANY_THROW(ImportSyncList(back, dir.File("missing.ncf")));
    EXPECT_EQ(back.Count(), 3);
    EXPECT_FALSE(back.Modified);
}
