// Flows broken into lines, blocks stacked down the page, and what lies
// where once laid out. Tables are in Htmlpagetables.cpp.

#include "ui/page/Htmlpagelayout.h"

#include <algorithm>
#include <cmath>

#include "ui/page/Htmlpagework.h"

namespace HtmlPage {

namespace {

bool BreaksAfter(char16_t c, char16_t next) {
    // After a hyphen or a slash between words, as UAX #14 allows; never
    // before a digit, so that "-5" and "1/2" stay whole, nor inside a run
    // of them ("//" of a link).
    return (c == u'-' || c == u'/') && next != u' ' && next != u'-' && next != u'/' &&
           !(next >= u'0' && next <= u'9');
}

constexpr TColor RuleColor = Opaque(0xA0A0A0);

}  // namespace

TPageLayout::TPageLayout(const TPage& page, TTextMetrics& metrics) : P(page), M(metrics) {
    FTokens.resize(P.Flows.size());
    FExtents.resize(P.Flows.size());
    FMeasured.assign(P.Flows.size(), false);
    FTableExtents.resize(P.Tables.size());
    FTotalCells = P.Blocks.size();
    for (const TTable& t : P.Tables)
        if (!t.Nested) FTotalCells += t.Cells.size();
}

TPageLayout::~TPageLayout() = default;

const std::vector<TPageLayout::TToken>& TPageLayout::Tokens(std::uint32_t flow) {
    std::vector<TToken>& out = FTokens[flow];
    if (FMeasured[flow]) return out;
    FMeasured[flow] = true;
    const TFlow& f = P.Flows[flow];
    for (std::uint32_t r = f.FirstRun; r < f.FirstRun + f.RunCount; ++r) {
        const TRun& run = P.Runs[r];
        if (run.Break) {
            out.push_back({r, run.Start, run.Length, 0, TToken::Break, false});
            continue;
        }
        const std::u16string_view text = P.RunText(run);
        std::size_t i = 0;
        while (i < text.size()) {
            if (text[i] == u' ') {
                out.push_back({r, run.Start + static_cast<std::uint32_t>(i), 1,
                               static_cast<float>(M.Width(run.Font, u" ")), TToken::Space, false, run.NoWrap});
                ++i;
                continue;
            }
            std::size_t j = i;
            bool breakAfter = false;
            while (j < text.size() && text[j] != u' ') {
                const char16_t c = text[j++];
                if (!run.NoWrap && j < text.size() && BreaksAfter(c, text[j])) {
                    breakAfter = true;
                    break;
                }
            }
            out.push_back({r, run.Start + static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j - i),
                           static_cast<float>(M.Width(run.Font, text.substr(i, j - i))), TToken::Word, breakAfter});
            i = j;
        }
    }
    // The widths the flow can take: its longest unbreakable stretch, and
    // its longest line when nothing breaks but its own line breaks.
    double narrow = 0, wide = 0, stretch = 0, line = 0;
    for (const TToken& p : out) {
        if (p.Kind == TToken::Break) {
            wide = std::max(wide, line);
            line = stretch = 0;
            continue;
        }
        line += p.Width;
        if (p.Kind == TToken::Space && !p.Glue) {
            stretch = 0;
            continue;
        }
        stretch += p.Width;
        narrow = std::max(narrow, stretch);
        if (p.Kind == TToken::Word && p.BreakAfter) stretch = 0;
    }
    FExtents[flow] = {narrow, std::max(wide, line)};
    return out;
}

std::pair<double, double> TPageLayout::FlowExtent(std::uint32_t flow) {
    Tokens(flow);
    return FExtents[flow];
}

TPageLayout::TFlowLines TPageLayout::LayOutFlow(std::uint32_t flow, double width) {
    TFlowLines out;
    const std::vector<TToken>& tokens = Tokens(flow);
    const TFlow& f = P.Flows[flow];
    const std::size_t n = tokens.size();
    std::size_t i = 0;
    double y = 0;
    while (i < n) {
        const std::size_t region = i;
        std::size_t first = i, end = i, next = n, breakAt = n;
        double x = 0;
        bool hard = false;
        while (i < n) {
            const TToken& p = tokens[i];
            if (p.Kind == TToken::Break) {
                end = i;
                next = i + 1;
                hard = true;
                break;
            }
            if (p.Kind == TToken::Space && x == 0 && end == first) {
                first = end = ++i;
                continue;
            }
            if (p.Kind == TToken::Word && x > 0 && x + p.Width > width + 1e-6 && breakAt != n) {
                end = next = breakAt;
                break;
            }
            x += p.Width;
            end = ++i;
            if ((p.Kind == TToken::Space && !p.Glue) || (p.Kind == TToken::Word && p.BreakAfter)) breakAt = i;
        }
        if (!hard && next == n) next = n;
        std::size_t last = end;
        while (last > first && tokens[last - 1].Kind == TToken::Space) --last;

        TLine line;
        line.Flow = flow;
        line.FirstFragment = static_cast<std::uint32_t>(out.Fragments.size());
        line.TextStart = tokens[region].Start;
        line.TextEnd = next < n ? tokens[next].Start : f.TextStart + f.TextLength;
        double ascent = 0, descent = 0, lineWidth = 0;
        const auto fit = [&](std::uint16_t font) {
            ascent = std::max(ascent, M.Ascent(font));
            descent = std::max(descent, M.Descent(font));
        };
        for (std::size_t k = first; k < last; ++k) {
            const TToken& p = tokens[k];
            TFragment* back = out.Fragments.size() > line.FirstFragment ? &out.Fragments.back() : nullptr;
            if (back && back->Run == p.Run && back->Start + back->Length == p.Start) {
                back->Length += p.Length;
                back->Width += p.Width;
            } else {
                out.Fragments.push_back({p.Run, p.Start, p.Length, lineWidth, p.Width});
                fit(P.Runs[p.Run].Font);
            }
            lineWidth += p.Width;
        }
        if (ascent == 0 && descent == 0) {
            const std::size_t at = hard ? end : std::min(first, n - 1);
            fit(P.Runs[tokens[at].Run].Font);
        }
        line.FragmentCount = static_cast<std::uint32_t>(out.Fragments.size()) - line.FirstFragment;
        const double shift = f.Align == TAlign::Center  ? std::max(0.0, (width - lineWidth) / 2)
                             : f.Align == TAlign::Right ? std::max(0.0, width - lineWidth)
                                                        : 0.0;
        for (std::uint32_t k = line.FirstFragment; k < out.Fragments.size(); ++k) out.Fragments[k].X += shift;
        line.Y = y;
        line.W = width;
        line.Baseline = std::ceil(ascent);
        line.Height = std::ceil(ascent) + std::ceil(descent);
        y += line.Height;
        out.Lines.push_back(line);
        i = next;
        // A line break at the very end opens no line of its own.
    }
    out.Height = y;
    out.Tops.push_back({flow, 0});
    return out;
}

void TPageLayout::Append(TFlowLines& into, TFlowLines&& from, double x, double y) {
    const auto base = static_cast<std::uint32_t>(into.Fragments.size());
    for (TFragment& fr : from.Fragments) {
        fr.X += x;
        into.Fragments.push_back(fr);
    }
    for (TLine& l : from.Lines) {
        l.FirstFragment += base;
        l.X += x;
        l.Y += y;
        into.Lines.push_back(l);
    }
    for (TBoxItem& b : from.Boxes) {
        b.Rect.X += x;
        b.Rect.Y += y;
        into.Boxes.push_back(b);
    }
    for (auto& [flow, top] : from.Tops) into.Tops.push_back({flow, top + y});
    into.Height = std::max(into.Height, y + from.Height);
}

void TPageLayout::Commit(TFlowLines&& lines, double x, double y, double key, bool spanning) {
    for (TBoxItem& b : lines.Boxes) {
        b.Rect.X += x;
        b.Rect.Y += y;
        b.Key = key;
        AddBox(b, spanning);
    }
    for (const auto& [flow, top] : lines.Tops) FFlowPlace[flow] = {y + top, true};
    std::vector<TLine>& target = spanning ? FSpanLines : FLines;
    const auto base = static_cast<std::uint32_t>(FFragments.size());
    for (TFragment& fr : lines.Fragments) {
        fr.X += x;
        FFragments.push_back(fr);
    }
    for (TLine& l : lines.Lines) {
        l.FirstFragment += base;
        l.X += x;
        l.Y += y;
        l.Key = key;
        double right = x;
        for (std::uint32_t k = l.FirstFragment; k < l.FirstFragment + l.FragmentCount; ++k)
            right = std::max(right, FFragments[k].X + FFragments[k].Width);
        FWidth = std::max(FWidth, right + P.Margin);
        if (!spanning) FLineReach.push_back(std::max(FLineReach.empty() ? 0.0 : FLineReach.back(), l.Y + l.Height));
        target.push_back(l);
    }
}

void TPageLayout::AddBox(const TBoxItem& box, bool spanning) {
    if (spanning) {
        FSpanBoxes.push_back(box);
        return;
    }
    FBoxes.push_back(box);
    FBoxReach.push_back(std::max(FBoxReach.empty() ? 0.0 : FBoxReach.back(), box.Rect.Bottom()));
}

void TPageLayout::Begin(double width) {
    FViewWidth = std::max(width, 2 * P.Margin + 1);
    FY = FLaidY = P.Margin;
    FWidth = FViewWidth;
    FPendingMargin = 0;
    FBlock = 0;
    FDoneCells = 0;
    FTable.reset();
    FFrames.clear();
    FBoxes.clear();
    FSpanBoxes.clear();
    FLines.clear();
    FSpanLines.clear();
    FFragments.clear();
    FBoxReach.clear();
    FLineReach.clear();
    FFlowPlace.assign(P.Flows.size(), {});
    FFinished = false;
}

bool TPageLayout::Done() const { return FFinished; }

double TPageLayout::Height() const {
    if (FFinished || FDoneCells == 0) return FLaidY;
    return std::max(FLaidY, FLaidY * static_cast<double>(FTotalCells) / static_cast<double>(FDoneCells));
}

void TPageLayout::StartBlock() {
    const TBlock& b = P.Blocks[FBlock++];
    ++FDoneCells;
    FY += std::max(FPendingMargin, b.MarginTop);
    FPendingMargin = b.MarginBottom;
    const double width = FViewWidth - 2 * P.Margin;
    switch (b.Kind) {
        case TBlock::Flow: {
            TFlowLines lines = LayOutFlow(b.Index, width);
            const double height = lines.Height;
            if (b.Background != NoColor) FFrames.push_back({{P.Margin, FY, width, height}, b.Background, {}, FY});
            FFlowPlace[b.Index] = {FY, true};
            Commit(std::move(lines), P.Margin, FY, FY, false);
            FY += height;
            break;
        }
        case TBlock::Rule: {
            TBoxItem rule{{P.Margin, FY, width, 2}, NoColor, {}, FY};
            rule.Border[Top] = {1, RuleColor};
            rule.Border[Bottom] = {1, Opaque(0xE0E0E0)};
            FFrames.push_back(rule);
            FY += 2;
            break;
        }
        case TBlock::Table: PrepareTable(P.Tables[b.Index]); break;
    }
}

bool TPageLayout::Step(std::size_t cells) {
    while (cells > 0 && !FFinished) {
        if (FTable) {
            if (!StepTable(cells)) return false;
            continue;
        }
        if (FBlock >= P.Blocks.size()) {
            FY += FPendingMargin + P.Margin;
            FPendingMargin = 0;
            FFinished = true;
            break;
        }
        StartBlock();
        FLaidY = std::max(FLaidY, FY);
        --cells;
    }
    if (FFinished) FLaidY = FY;
    return FFinished;
}

void TPageLayout::LayOutTo(double y) {
    while (!FFinished && FLaidY < y) Step(64);
}

std::optional<std::uint32_t> TPageLayout::IndexAt(double x, double y) const {
    const TLine* best = nullptr;
    double bestScore = 0;
    const auto consider = [&](const TLine& l) {
        const double dy = y < l.Y ? l.Y - y : y >= l.Y + l.Height ? y - (l.Y + l.Height) + 1 : 0;
        const double dx = x < l.X ? l.X - x : x > l.X + l.W ? x - (l.X + l.W) : 0;
        const double score = dy * 10000 + dx;
        if (!best || score < bestScore) {
            best = &l;
            bestScore = score;
        }
    };
    ForLines(y - 400, y + 400, consider);
    if (!best) {
        ForLines(-1e300, 1e300, consider);
        if (!best) return std::nullopt;
    }
    const TLine& l = *best;
    if (l.FragmentCount == 0) return l.TextStart;
    const TFragment& first = FFragments[l.FirstFragment];
    if (x <= first.X) return first.Start;
    for (std::uint32_t k = l.FirstFragment; k < l.FirstFragment + l.FragmentCount; ++k) {
        const TFragment& fr = FFragments[k];
        if (x >= fr.X + fr.Width) continue;
        const TRun& run = P.Runs[fr.Run];
        double at = fr.X;
        for (std::uint32_t c = 0; c < fr.Length; ++c) {
            const double w = M.Width(run.Font, std::u16string_view(P.Text).substr(fr.Start + c, 1));
            if (x < at + w / 2) return fr.Start + c;
            at += w;
        }
        return fr.Start + fr.Length;
    }
    const TFragment& last = FFragments[l.FirstFragment + l.FragmentCount - 1];
    return last.Start + last.Length;
}

std::int32_t TPageLayout::LinkAt(double x, double y) const {
    std::int32_t link = -1;
    ForLines(y, y + 1, [&](const TLine& l) {
        if (y < l.Y || y >= l.Y + l.Height) return;
        for (std::uint32_t k = l.FirstFragment; k < l.FirstFragment + l.FragmentCount; ++k) {
            const TFragment& fr = FFragments[k];
            if (x >= fr.X && x < fr.X + fr.Width && P.Runs[fr.Run].Link >= 0) link = P.Runs[fr.Run].Link;
        }
    });
    return link;
}

double TPageLayout::XOf(const TLine& line, std::uint32_t index) const {
    if (line.FragmentCount == 0) return line.X;
    for (std::uint32_t k = line.FirstFragment; k < line.FirstFragment + line.FragmentCount; ++k) {
        const TFragment& fr = FFragments[k];
        if (index < fr.Start) return fr.X;
        if (index <= fr.Start + fr.Length)
            return fr.X + M.Width(P.Runs[fr.Run].Font, std::u16string_view(P.Text).substr(fr.Start, index - fr.Start));
    }
    const TFragment& last = FFragments[line.FirstFragment + line.FragmentCount - 1];
    return last.X + last.Width;
}

const TLine* TPageLayout::LineOf(std::uint32_t flow, std::uint32_t index) const {
    const TLine* found = nullptr;
    for (const std::vector<TLine>* lines : {&FLines, &FSpanLines})
        for (const TLine& l : *lines)
            if (l.Flow == flow && l.TextStart <= index && (!found || l.Y > found->Y)) found = &l;
    return found;
}

std::optional<double> TPageLayout::TopOf(std::uint32_t index) {
    if (P.Flows.empty()) return std::nullopt;
    const std::uint32_t flow = FlowAt(P, index);
    while (!FFlowPlace[flow].Laid && !FFinished) Step(256);
    if (!FFlowPlace[flow].Laid) return std::nullopt;
    const TLine* line = LineOf(flow, index);
    return line ? line->Y : FFlowPlace[flow].Top;
}

std::optional<TRect> TPageLayout::CharBox(std::uint32_t index) {
    const std::optional<double> top = TopOf(index);
    if (!top) return std::nullopt;
    const TLine* line = LineOf(FlowAt(P, index), index);
    if (!line) return TRect{0, *top, 0, 0};
    const double x = XOf(*line, index);
    const double right = index < line->TextEnd ? XOf(*line, index + 1) : x;
    return TRect{x, line->Y, std::max(right - x, 0.0), line->Height};
}

std::vector<std::pair<std::int32_t, TRect>> TPageLayout::LinkBoxes() {
    Finish();
    std::vector<std::pair<std::uint32_t, std::pair<std::int32_t, TRect>>> found;
    for (const std::vector<TLine>* lines : {&FLines, &FSpanLines})
        for (const TLine& l : *lines)
            for (std::uint32_t k = l.FirstFragment; k < l.FirstFragment + l.FragmentCount; ++k) {
                const TFragment& fr = FFragments[k];
                const std::int32_t link = P.Runs[fr.Run].Link;
                if (link < 0) continue;
                const TRect box{fr.X, l.Y, fr.Width, l.Height};
                if (!found.empty() && found.back().second.first == link && found.back().second.second.Y == l.Y &&
                    std::abs(found.back().second.second.Right() - fr.X) < 0.5)
                    found.back().second.second.W += fr.Width;
                else
                    found.push_back({fr.Start, {link, box}});
            }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<std::int32_t, TRect>> out;
    out.reserve(found.size());
    for (auto& f : found) out.push_back(f.second);
    return out;
}

}  // namespace HtmlPage
