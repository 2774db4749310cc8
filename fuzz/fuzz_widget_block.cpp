// Widget blocks from the clipboard pasted onto a page, then aligned and
// reordered. A paste either adds at most the block's count of widgets, all
// inside the screen, as one step that takes them away again, or fails and
// leaves the widgets, the selection and the steps as they were. Alignment
// and reordering keep every widget inside and undo to the same page.

#include <vector>

#include "configurator/core/Mspagedocument.h"
#include "configurator/core/Msclipboard.h"
#include "fuzz/FuzzInput.h"
#include "model/Regconfig.h"
#include "model/Regsection_programs.h"

using namespace Configurator;
using fuzz::Require;

namespace {

std::vector<TRegMSWidgetItem> Records(const TMSPageDocument& doc) {
    std::vector<TRegMSWidgetItem> out;
    for (int i = 0; i < doc.Widgets().Count(); ++i) out.push_back(doc.Widgets().Items(i).Widget);
    return out;
}

void RequireInside(const TMSPageDocument& doc) {
    for (int i = 0; i < doc.Widgets().Count(); ++i) {
        const TMSRect& r = doc.Widgets().Items(i).BoundsRect;
        Require(r.Left >= 0 && r.Top >= 0 && r.Right <= doc.PageWidth() && r.Bottom <= doc.PageHeight(),
                "a widget left the screen");
    }
}

TRegMSWidgetItem Widget(std::int32_t type, int left, int top, int width, int height) {
    TRegMSWidgetItem w;
    w.Init(type);
    SetWidgetGeometry(w, left, top, width, height);
    return w;
}

void Command(TMSPageDocument& doc, std::uint8_t op) {
    switch (op % 8) {
        case 0: doc.AlignLeftEdges(); break;
        case 1: doc.AlignRightEdges(); break;
        case 2: doc.AlignTopEdges(); break;
        case 3: doc.AlignBottomEdges(); break;
        case 4: doc.AlignHorizontalCenters(); break;
        case 5: doc.AlignVerticalCenters(); break;
        case 6: doc.BringSelectionToFront(); break;
        case 7: doc.SendSelectionToBack(); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TCursor in(data, size);
    const std::uint8_t selection = in.Byte(), commands = in.Byte();
    const std::vector<std::uint8_t> block(in.Data(), in.Data() + in.Size());

    TRegConfig config;
    config.Info.Options |= 1u << 14;
    config.Info.SchemeWidth = 320;
    config.Info.SchemeHeight = 240;
    config.Info.MaxSchemeElements = 64;
    config.Info.AIChannels.resize(2);
    TRegMSConfigPageItem page;
    page.Widgets = {Widget(mswPushButton, 10, 10, 40, 20), Widget(mswTrend, 100, 60, 120, 60),
                    Widget(mswDial, 260, 180, 60, 60)};
    page.Header[0] = 3;
    TMSPageDocument doc;
    doc.LoadPage(config, page);
    for (int i = 0; i < 3; ++i)
        if (selection >> i & 1) doc.SelectWidget((i + (selection >> 4)) % 3);

    const std::vector<TRegMSWidgetItem> before = Records(doc);
    const std::vector<int> selectedBefore = doc.SelectedIndices();
    try {
        doc.PasteWidgets(block);
    } catch (const rtl::Exception& e) {
        fuzz::TouchText(e.Message());
        Require(Records(doc) == before, "a failed paste left widgets behind");
        Require(doc.SelectedIndices() == selectedBefore, "a failed paste changed the selection");
        Require(!doc.CanUndo() && !doc.Modified(), "a failed paste recorded a step");
        return 0;
    }
    RequireInside(doc);
    const std::uint32_t count = WidgetBlockCount(block);
    const auto added = static_cast<std::uint32_t>(doc.Widgets().Count() - 3);
    Require(added <= count, "a paste added more widgets than its block holds");
    Require(doc.CanUndo() == (count > 0), "a paste recorded no step, or an ignored one did");
    Require(doc.SelectedIndices().size() == (count > 0 ? added : selectedBefore.size()),
            "the pasted widgets are not the selection");

    for (int bit = 0; bit < 8; bit += 4) {
        Command(doc, static_cast<std::uint8_t>(commands >> bit));
        RequireInside(doc);
    }
    while (doc.CanUndo()) doc.Undo();
    Require(Records(doc) == before, "undoing everything does not give the page back");
    return 0;
}
