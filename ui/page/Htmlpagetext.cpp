#include <algorithm>

#include "ui/page/Htmlpage.h"

namespace HtmlPage {

std::uint32_t FlowAt(const TPage& page, std::uint32_t index) {
    const auto after = std::upper_bound(page.Flows.begin(), page.Flows.end(), index,
                                        [](std::uint32_t i, const TFlow& f) { return i < f.TextStart; });
    return after == page.Flows.begin() ? 0 : static_cast<std::uint32_t>(after - page.Flows.begin() - 1);
}

std::u16string PlainText(const TPage& page, std::uint32_t from, std::uint32_t to) {
    std::u16string out;
    if (page.Flows.empty() || from >= to) return out;
    const std::uint32_t first = FlowAt(page, from), last = FlowAt(page, to - 1);
    for (std::uint32_t i = first; i <= last; ++i) {
        const TFlow& f = page.Flows[i];
        if (i > first) {
            // Cells of one row stand apart by a tab, everything else on lines.
            const TFlow& before = page.Flows[i - 1];
            const bool sameRow = f.Table >= 0 && f.Table == before.Table && f.Row == before.Row;
            out.push_back(sameRow ? u'\t' : u'\n');
        }
        const std::uint32_t start = std::max(from, f.TextStart), end = std::min(to, f.TextStart + f.TextLength);
        if (end > start) out.append(page.Text, start, end - start);
    }
    return out;
}

std::u16string PlainText(const TPage& page) {
    return PlainText(page, 0, static_cast<std::uint32_t>(page.Text.size()));
}

}  // namespace HtmlPage
