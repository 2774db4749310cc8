// The HTML pane's reader and layout: arbitrary bytes read as a page (also
// in the strict mode, which must read the same) and laid out at a few
// widths, a slice at a time and at once, then asked what lies under points
// and where links, anchors and characters stand.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "ui/page/Htmlpagelayout.h"

using fuzz::Require;
using namespace HtmlPage;

namespace {

// Widths that grow with the text, as a window's fonts do; each font its own.
class TMetrics final : public TTextMetrics {
public:
    explicit TMetrics(const TPage& page) : P(page) {}
    double Width(std::uint16_t font, std::u16string_view text) override {
        Require(font < P.Fonts.size(), "a run names a font the page lacks");
        double w = 0;
        for (const char16_t c : text) w += c == u' ' ? 3 : 5 + (c % 7) + P.Fonts[font].SizePt / 4;
        return w;
    }
    double Ascent(std::uint16_t font) override { return P.Fonts.at(font).SizePt; }
    double Descent(std::uint16_t font) override { return P.Fonts.at(font).SizePt / 3; }

private:
    const TPage& P;
};

void CheckPage(const TPage& page) {
    for (const TRun& r : page.Runs) {
        Require(std::size_t(r.Start) + r.Length <= page.Text.size(), "a run past the text");
        Require(r.Link < std::int32_t(page.Links.size()), "a run names a link the page lacks");
    }
    for (const TFlow& f : page.Flows) {
        Require(std::size_t(f.FirstRun) + f.RunCount <= page.Runs.size(), "a flow past the runs");
        Require(std::size_t(f.TextStart) + f.TextLength <= page.Text.size(), "a flow past the text");
    }
    for (const TTable& t : page.Tables)
        for (const TCell& c : t.Cells) {
            Require(c.Flow < page.Flows.size(), "a cell names a flow the page lacks");
            Require(c.Row < t.Rows && c.Column < t.Columns, "a cell outside its table");
        }
    for (const auto& [name, at] : page.Anchors) Require(at <= page.Text.size(), "an anchor past the text");
}

void LayOut(const TPage& page, TMetrics& metrics, double width, std::size_t slice) {
    TPageLayout layout(page, metrics);
    layout.Begin(width);
    int steps = 0;
    while (!layout.Step(slice)) Require(++steps < 1'000'000, "the layout does not end");
    Require(std::isfinite(layout.Height()) && layout.Height() >= 0, "the page's height is no length");
    const double h = layout.Height();
    layout.ForLines(0, h + 1, [&](const TLine& l) {
        for (std::uint32_t k = l.FirstFragment; k < l.FirstFragment + l.FragmentCount; ++k)
            fuzz::TouchValue(layout.Fragment(k).Width);
    });
    layout.ForBoxes(0, h + 1, [&](const TBoxItem& b) { fuzz::TouchValue(b.Rect.W); });
    for (const double y : {0.0, h / 3, h / 2, h - 1})
        for (const double x : {0.0, width / 2, width - 1}) {
            if (const auto at = layout.IndexAt(x, y))
                Require(*at <= page.Text.size(), "a point names an index past the text");
            const std::int32_t link = layout.LinkAt(x, y);
            Require(link < std::int32_t(page.Links.size()), "a point names a link the page lacks");
        }
    for (const auto& [link, box] : layout.LinkBoxes()) fuzz::TouchValue(box.W);
    for (const auto& [name, at] : page.Anchors) fuzz::TouchValue(layout.TopOf(at));
    for (std::uint32_t i = 0; i < page.Text.size(); i += 1 + page.Text.size() / 16)
        if (const auto box = layout.CharBox(i)) Require(box->W >= 0 && std::isfinite(box->Y), "a character's box");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TCursor in(data, size);
    const std::uint8_t shape = in.Byte();
    const std::string html = in.Text(in.Size());
    const TPage page = ReadPage(html);
    CheckPage(page);
    // Naming what it skips changes nothing of what it reads.
    std::vector<std::string> unread;
    const TPage strict = ReadPage(html, {}, &unread);
    Require(strict.Text == page.Text && strict.Runs.size() == page.Runs.size() && strict.Anchors == page.Anchors,
            "the strict reading differs");
    for (const std::string& u : unread) fuzz::TouchText(u);
    fuzz::Touch(page.Text.data(), page.Text.size() * sizeof(char16_t));
    const std::u16string plain = PlainText(page);
    fuzz::Touch(plain.data(), plain.size() * sizeof(char16_t));
    if (!page.Text.empty()) {
        const auto from = std::uint32_t(shape % (page.Text.size() + 1));
        const std::u16string part = PlainText(page, from, std::uint32_t(page.Text.size()));
        fuzz::Touch(part.data(), part.size() * sizeof(char16_t));
        Require(FlowAt(page, from) < std::max<std::size_t>(page.Flows.size(), 1), "an index in no flow");
    }
    TMetrics metrics(page);
    // Narrower than a word, a pane's usual width, and a wide one; slices of
    // the pane's own size and of one cell at a time.
    LayOut(page, metrics, 1 + shape % 40, 1);
    LayOut(page, metrics, 600, 40);
    LayOut(page, metrics, 1900 + shape, 1000);
    return 0;
}
