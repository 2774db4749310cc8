#include "archivemodel/Channelitems.h"

#include "archivemodel/Exportctx.h"
#include "platform/Numbers.h"

namespace RegArchive {

// ---- axis ----

std::string TAnAxis::FormatValue(double v) const { return rtl::FloatToStrF(v, rtl::ffFixed, 7, Prec); }

std::string TAnAxis::FormatValueUnits(double v) const {
    std::string text = FormatValue(v);
    if (!Units.empty()) text.append(" ").append(Units);
    return text;
}

void TAnAxis::UpdateTexts() {
    LowText = FormatValue(Low);
    HighText = FormatValue(High);
}

bool TAnAxis::operator==(const TAnAxis& o) const {
    return Low == o.Low && High == o.High && Prec == o.Prec && Units == o.Units && GridMode == o.GridMode &&
           UpperOffset == o.UpperOffset && LowerOffset == o.LowerOffset &&
           (GridMode == 0 || GridParam == o.GridParam);
}

// ---- title ----

// The text between two fields separates them: after a field that came out
// empty it would stand alone ("/ АВ1 ,"), so it goes with that field.
std::string ExpandAxisFormat(const TRegChannelItem& item, const TAnAxis* axis, std::string_view format) {
    std::string title;
    title.reserve(64);
    bool afterEmptyField = false;
    const auto literal = [&](char c) {
        if (!afterEmptyField) title += c;
    };
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c != '%') {
            literal(c);
            continue;
        }
        if (++i == format.size()) break;
        const std::string* field = nullptr;
        std::string own;
        switch (const char letter = format[i]) {
            case 'c': field = &item.ShortName; break;
            case 'n': field = &item.Name; break;
            case 'k': field = &item.Description; break;
            case 'r': field = &item.DevName; break;
            case 's': own = std::to_string(item.DevSerial); break;
            case 'u': own = axis ? axis->Units : "u"; break;
            case 'l': own = axis ? axis->LowText : "l"; break;
            case 'h': own = axis ? axis->HighText : "h"; break;
            default: literal(letter); continue;  // "%%" among them
        }
        const std::string& text = field ? *field : own;
        title += text;
        afterEmptyField = text.empty();
    }
    return title;
}

// ---- pieces and cursor ----

TRegChannelDataPtr TRegChannelItem::FindPiece(ArchiveTime t) const {
    for (const TRegChannelDataPtr& p : Pieces)
        if (p->TStart <= t && t <= p->TStop) return p;
    return nullptr;
}

const TRegChannelData* TRegChannelItem::PieceCovering(ArchiveTime t) const {
    const TRegChannelData* ending = nullptr;
    for (const TRegChannelDataPtr& p : Pieces) {
        if (p->TStart <= t && t < p->TStop) return p.get();
        // A tape whose last sample lies at its stop answers there where no next tape begins.
        if (t == p->TStop && !ending && p->SampleIndex(t) >= 0) ending = p.get();
    }
    return ending;
}

void TRegChannelItem::SetCursorTime(ArchiveTime t) {
    CursorTime = t;
    CurrentPiece = FindPiece(t);
}

bool TRegChannelItem::MoveCursor(std::int32_t tenths) {
    CursorTime = ArchiveTimeAddTenths(CursorTime, tenths);
    if (CurrentPiece && CurrentPiece->TStart <= CursorTime && CursorTime <= CurrentPiece->TStop) return true;
    if (CurrentPiece) CurrentPiece->Clear();
    CurrentPiece = FindPiece(CursorTime);
    return !CurrentPiece || CurrentPiece->Loaded;
}

std::string TRegChannelItem::CursorText(const TExportCtx& texts) const {
    std::string text;
    AppendCursorText(texts, text);
    return text;
}

void TRegChannelItem::AppendCursorText(const TExportCtx& texts, std::string& out) const {
    if (CurrentPiece && CurrentPiece->Loaded)
        CurrentPiece->AppendTextAt(texts, CursorTime, out);
    else
        out += texts.NoDataStr;
}

bool TRegChannelItem::StateAt(ArchiveTime t, ValueState& state) const {
    const TRegChannelData* p = PieceCovering(t);
    return p && p->StateAt(t, state);
}

std::string TRegChannelItem::TextAt(const TExportCtx& texts, ArchiveTime t) const {
    const TRegChannelData* p = PieceCovering(t);
    return p ? p->TextAt(texts, t) : std::string();
}

// ---- per kind ----

void TRegAnChannelItem::ApplyFormat(std::string_view format) {
    Axis.UpdateTexts();
    Title = ExpandAxisFormat(*this, &Axis, format);
    Axis.Title = Title;
}

std::string TRegAnChannelItem::StateText(const TExportCtx& texts, const ValueState& state, bool withUnits) const {
    switch (state.State) {
        case vsNoData: return texts.NoDataStr;
        case vsBreak: return texts.BreakStr;
        case vsPosOverload: return texts.PosOverloadStr;
        case vsNegOverload: return texts.NegOverloadStr;
        case vsValue: return withUnits ? Axis.FormatValueUnits(state.Value) : FormatValue(state.Value);
        default: return {};
    }
}

void TRegDnChannelItem::ApplyFormat(std::string_view format) { Title = ExpandAxisFormat(*this, nullptr, format); }

std::string TRegDnChannelItem::StateText(const TExportCtx& texts, const ValueState& state, bool) const {
    switch (state.State) {
        case vsNoData: return texts.NoDataStr;
        case vsBreak: return texts.BreakStr;
        case vsOff: return texts.Discrete0Str;
        case vsOn: return texts.Discrete1Str;
        default: return {};
    }
}

}  // namespace RegArchive
