// Scheme page records through the page editor: read as the model reads
// them, opened on one of a few screens, edited by a handful of mouse and
// key steps, committed and read back. Every widget stays inside the
// screen; a refused commit leaves the page as it was; a picture the editor
// could not show goes back byte for byte; a picture it packs unpacks to
// what it showed; a committed page reads back as it was written.

#include <cstring>
#include <vector>

#include "configurator/core/Msbackground.h"
#include "configurator/core/Mspagedocument.h"
#include "fuzz/FuzzInput.h"
#include "model/Regconfig.h"
#include "model/Regrecordbytes.h"
#include "model/Regsection_programs.h"

using namespace Configurator;
using fuzz::Require;

namespace {

struct Screen {
    unsigned Width, Height;
} const Screens[] = {{320, 240}, {321, 240}, {480, 272}, {0, 0}, {40, 30}};

std::vector<std::uint8_t> Bytes(const TRegMSConfigPageItem& page) {
    rtl::TMemoryStream stream;
    page.Save(stream);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(stream.Size()));
    if (!out.empty()) std::memcpy(out.data(), stream.Memory(), out.size());
    return out;
}

void Step(TMSPageDocument& doc, fuzz::TCursor& in) {
    const std::uint8_t op = in.Byte();
    const int x = in.Byte() * 2 - 20, y = in.Byte() * 2 - 20;
    const TMSModifiers mods{(op & 0x10) != 0, (op & 0x20) != 0};
    switch (op % 8) {
        case 0: doc.MouseDown(x, y, mods); break;
        case 1: doc.MouseMove(x, y, (op & 0x40) != 0); break;
        case 2: doc.MouseUp(x, y); break;
        case 3: doc.KeyDown(static_cast<TMSKey>(x & 3), mods); break;
        case 4: doc.Undo(); break;
        case 5: doc.Redo(); break;
        case 6: doc.DeleteSelection(); break;
        case 7: doc.SelectAll(); break;
    }
}

void CheckInside(const TMSPageDocument& doc) {
    for (int i = 0; i < doc.Widgets().Count(); ++i) {
        const TMSRect& r = doc.Widgets().Items(i).BoundsRect;
        Require(r.Left >= 0 && r.Top >= 0 && r.Right <= doc.PageWidth() && r.Bottom <= doc.PageHeight() &&
                    r.Left <= r.Right && r.Top <= r.Bottom,
                "a widget left the screen");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TCursor in(data, size);
    const Screen screen = Screens[in.Byte() % 5];
    const unsigned steps = in.Byte() % 16;
    std::vector<std::uint8_t> ops;
    for (unsigned i = 0; i < steps * 3; ++i) ops.push_back(in.Byte());

    TRegMSConfigPageItem page;
    try {
        fuzz::TInputStream stream(in.Data(), in.Size());
        page.Load(stream);
    } catch (const rtl::Exception& e) {
        fuzz::TouchText(e.Message());
        return 0;
    }
    TRegConfig config;
    config.Info.Options |= 1u << 14;
    config.Info.SchemeWidth = screen.Width;
    config.Info.SchemeHeight = screen.Height;
    config.Info.MaxSchemeElements = 64;
    config.Info.DisplayPageCount = 4;

    TMSPageDocument doc;
    doc.LoadPage(config, page);
    fuzz::TouchText(doc.LoadWarning());
    CheckInside(doc);
    fuzz::TCursor script(ops.data(), ops.size());
    for (unsigned i = 0; i < steps; ++i) {
        Step(doc, script);
        CheckInside(doc);
    }
    const bool kept = !doc.LoadWarning().empty();
    const TRegMSConfigPageItem before = doc.Page();
    bool committed = false;
    try {
        committed = doc.CommitPage();
    } catch (const rtl::Exception& e) {
        fuzz::TouchText(e.Message());
        // Only a picture too large to store is refused after the widgets went in.
        const bool tooLarge = e.Message().rfind("Ошибка. Превышен максимальный объем памяти", 0) == 0;
        Require(tooLarge ? doc.HasBackgroundImage() : doc.Page() == before, "a refused commit changed the page");
        return 0;
    }
    const TRegMSConfigPageItem& out = doc.Page();
    if (kept) {
        Require(out.Picture == page.Picture, "a picture the editor could not show changed");
        Require(std::memcmp(out.Header.data() + 1, page.Header.data() + 1, 11) == 0,
                "the header of a kept picture changed");
    } else if (committed && doc.HasBackgroundImage()) {
        std::vector<std::uint8_t> pixels;
        Require(DecompressBackground(out.Picture, LoadU16(out.Header.data() + 4),
                                     LoadU16(out.Header.data() + 6), pixels),
                "a packed picture does not unpack");
        Require(pixels == doc.Background().Pixels(), "a packed picture unpacks to another");
    }
    if (!committed) return 0;
    const std::vector<std::uint8_t> written = Bytes(out);
    TRegMSConfigPageItem back;
    fuzz::TInputStream again(written.data(), written.size());
    back.Load(again);
    Require(back == out, "a committed page reads back otherwise");
    return 0;
}
