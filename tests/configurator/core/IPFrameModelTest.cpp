// The power-supply frame: its layout by device, the event cells and
// editors, and row moves.

#include <gtest/gtest.h>

#include "ScriptedFrameHost.h"
#include "configurator/core/Configipframe.h"
#include "support/ConfigBuilder.h"

using namespace frametest;
using testsupport::ConfigBuilder;
using IPC = TIPFrameModel::TCol;

TEST(IPFrame, WithoutEventOptionsTheModeColumnsHideAndTheirBitsStay) {
    auto config = ConfigBuilder(RegVersion(2, 1, 60)).PowerSupplies(2).Make();
    config->IP[0].Event.Flags = 0xA0;  // logging 2, acknowledgement 2
    TScriptedFrameHost host;
    TIPFrameModel model(host);
    model.SetConfig(config.get());
    EXPECT_EQ(model.Layout().RowCount(), 3);
    EXPECT_EQ(model.Layout().ColWidth(IPC::colLogMode), 0);
    EXPECT_EQ(model.Layout().ColWidth(IPC::colAckMode), 0);
    rtl::TGridEditor e;
    EXPECT_FALSE(model.CreateEditor(IPC::colLogMode, 1, e));
    EXPECT_FALSE(model.CreateEditor(IPC::colAckMode, 1, e));
    rtl::TGridCellLook look;
    model.DescribeCell(IPC::colLogMode, 1, false, look);
    EXPECT_EQ(look.Background, rtl::TGridBackground::ButtonFace);
    EXPECT_EQ(config->IP[0].Event.Flags, 0xA0);

    auto recent = ConfigBuilder(RegVersion(2, 1, 140)).PowerSupplies(2).Make();
    model.SetConfig(recent.get());
    EXPECT_EQ(model.Layout().ColWidth(IPC::colLogMode), 70);
    EXPECT_EQ(model.Layout().ColWidth(IPC::colOffDelay), 112);
    ASSERT_TRUE(model.CreateEditor(IPC::colAckMode, 2, e));
    EXPECT_EQ(e.Items, (std::vector<std::string>{"нет", "авто", "ручн."}));
    e.ItemIndex = 2;
    model.StoreEditor(IPC::colAckMode, 2, e);
    EXPECT_EQ(recent->IP[1].Event.AckMode(), 2);
    EXPECT_EQ(host.Repainted, std::vector<int>{2});

    // A device without supplies leaves the former layout.
    auto none = ConfigBuilder(RegVersion(2, 1, 140)).Make();
    model.SetConfig(none.get());
    EXPECT_EQ(model.Layout().RowCount(), 3);
}

TEST(IPFrame, ARowMoveSwapsTheSourcesEvents) {
    auto config = ConfigBuilder(RegVersion(2, 1, 140)).PowerSupplies(3).Make();
    config->IP[0].Event.Flags = 0x10;
    config->IP[0].Event.OffDelay = 7;
    TScriptedFrameHost host;
    TIPFrameModel model(host);
    model.SetConfig(config.get());
    ASSERT_TRUE(model.CanMoveRow(1, 3));
    for (const auto& [a, b] : rtl::GridMoveExchanges(1, 3)) model.ExchangeRows(a, b);
    EXPECT_EQ(config->IP[2].Event.Flags, 0x10);
    EXPECT_EQ(config->IP[2].Event.OffDelay, 7);
    EXPECT_EQ(config->IP[0].Event.Flags, 0);
}

TEST(IPFrame, EventTypeAndActionButtons) {
    auto config = ConfigBuilder(RegVersion(2, 1, 140)).PowerSupplies(1).Make();
    config->IP[0].Event.Jobs[1] = 3;  // "запись"
    TScriptedFrameHost host;
    TIPFrameModel model(host);
    model.SetConfig(config.get());
    rtl::TGridCellLook look;
    model.DescribeCell(IPC::colEventType, 1, false, look);
    EXPECT_EQ(look.Text, "замыкание");
    EXPECT_TRUE(look.ButtonLook);
    const TMenuItem menu = model.EventTypeMenu(0);
    EXPECT_EQ(Captions(menu), std::vector<std::string>{"замыкание (Замыкание цепи ИП)"});
    EXPECT_TRUE(menu.Items[0].Checked);

    config->IP[0].Event.Flags = 0x42;
    model.DescribeCell(IPC::colEventType, 1, false, look = {});
    EXPECT_EQ(look.Text, "{2}");
    EXPECT_EQ(look.Background, rtl::TGridBackground::Red);
    host.MenuAnswers.push_back({"замыкание (Замыкание цепи ИП)"});
    rtl::TGridEditor e;
    model.EditorButtonClick(IPC::colEventType, 1, e);
    EXPECT_EQ(config->IP[0].Event.Flags, 0x40) << "the mode bits are kept";
    EXPECT_EQ(e.Text, "замыкание");

    host.MenuAnswers.push_back({"нет"});
    model.EditorButtonClick(IPC::colAction2, 1, e);
    EXPECT_EQ(config->IP[0].Event.Jobs[1], 0);
    EXPECT_EQ(e.Text, "нет");
}
