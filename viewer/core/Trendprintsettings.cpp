#include "viewer/core/Trendprintsettings.h"

#include <array>
#include "base/Registratortime.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "platform/StringList.h"

namespace TrendView {

namespace {

constexpr std::array<std::pair<unsigned, const char*>, 4> StyleNames{
    {{fsBold, "fsBold"}, {fsItalic, "fsItalic"}, {fsUnderline, "fsUnderline"}, {fsStrikeOut, "fsStrikeOut"}}};

std::string DateText(double value) { return rtl::FormatDateTime(rtl::FormatSettings().ShortDateFormat, value); }
std::string TimeText(double value) { return rtl::FormatDateTime(rtl::FormatSettings().LongTimeFormat, value); }

}  // namespace

std::string FontToText(const TPrintFont& font) {
    rtl::TStringList styles;
    for (auto [bit, name] : StyleNames)
        if (font.Style & bit) styles.Add(name);
    rtl::TStringList items;
    items.Add(font.Name);
    items.Add(rtl::IntToStr(font.Size));
    items.Add(rtl::IntToStr(font.Color));
    items.Add(rtl::IntToStr(font.Charset));
    items.Add(styles.CommaText());
    return items.CommaText();
}

void ApplyFontText(const std::string& text, TPrintFont& font) {
    if (text.empty()) return;
    rtl::TStringList items;
    items.SetCommaText(text);
    const int n = items.Count();
    if (n > 0) font.Name = items[0];
    if (n > 1) font.Size = rtl::StrToInt(items[1]);
    if (n > 2) font.Color = rtl::StrToInt(items[2]);
    if (n > 3) font.Charset = rtl::StrToInt(items[3]);
    if (n > 4) {
        rtl::TStringList styles;
        styles.SetCommaText(items[4]);
        unsigned style = 0;
        for (int i = 0; i < styles.Count(); ++i)
            for (auto [bit, name] : StyleNames)
                if (styles[i] == name) style |= bit;
        font.Style = style;
    }
}

void ReadFontSetting(const rtl::TCustomIniFile& ini, const std::string& section, const std::string& key,
                     TPrintFont& font) {
    ApplyFontText(ini.ReadString(section, key, ""), font);
}

void WriteFontSetting(rtl::TCustomIniFile& ini, const std::string& section, const std::string& key,
                      const TPrintFont& font) {
    ini.WriteString(section, key, FontToText(font));
}

namespace {

// One table for both directions so that load and save cannot drift apart.
template <class Settings, class IntFn, class BoolFn, class StrFn, class FontFn>
void VisitKeys(Settings& s, IntFn i, BoolFn b, StrFn t, FontFn f) {
    t("TitleFmt", s.TitleFmt);
    b("ShowTags", s.ShowTags);
    i("TagsAreaSize", s.TagsAreaSize);
    i("ScaleMode", s.ScaleMode);
    i("ScaleValue", s.ScaleValue);
    i("ScaleUnits", s.ScaleUnits);
    i("PreviewDetail", s.PreviewDetail);
    i("PreviewTrendWidth", s.PreviewTrendWidth);
    i("LegendPosition", s.LegendPosition);
    b("PreviewGrayScale", s.PreviewGrayScale);
    i("MarginsLeft", s.MarginsLeft);
    i("MarginsTop", s.MarginsTop);
    i("MarginsRight", s.MarginsRight);
    i("MarginsBottom", s.MarginsBottom);
    i("TagColorInfo", s.TagColorInfo);
    i("TagColorWarning", s.TagColorWarning);
    i("TagColorError", s.TagColorError);
    f("TitleFont", s.TitleFont);
    f("ChannelNameFont", s.ChannelNameFont);
    f("SignalAxisLabelFont", s.SignalAxisLabelFont);
    f("TimeAxisLabelFont", s.TimeAxisLabelFont);
    f("LegendFont", s.LegendFont);
    f("TagsFont", s.TagsFont);
}

}  // namespace

void TTrendPrintSettings::Load(const rtl::TCustomIniFile& ini, const std::string& section) {
    VisitKeys(
        *this, [&](const char* k, auto& v) { v = ini.ReadInteger(section, k, v); },
        [&](const char* k, bool& v) { v = ini.ReadInteger(section, k, v ? 1 : 0) != 0; },
        [&](const char* k, std::string& v) { v = ini.ReadString(section, k, v); },
        [&](const char* k, TPrintFont& v) { ReadFontSetting(ini, section, k, v); });
}

void TTrendPrintSettings::Save(rtl::TCustomIniFile& ini, const std::string& section) const {
    VisitKeys(
        *this, [&](const char* k, const auto& v) { ini.WriteInteger(section, k, v); },
        [&](const char* k, const bool& v) { ini.WriteInteger(section, k, v ? 1 : 0); },
        [&](const char* k, const std::string& v) { ini.WriteString(section, k, v); },
        [&](const char* k, const TPrintFont& v) { WriteFontSetting(ini, section, k, v); });
}

std::string FormatTitle(const std::string& format, const TTitleContext& c) {
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        if (++i == format.size()) break;
        switch (format[i]) {
            case 'v': out += c.ViewName; break;
            case 't': out += TimeText(c.RangeStart); break;
            case 'd': out += DateText(c.RangeStart); break;
            case 'T': out += TimeText(c.RangeEnd); break;
            case 'D': out += DateText(c.RangeEnd); break;
            case 's': out += TimeText(c.PrintTime); break;
            case 'S': out += DateText(c.PrintTime); break;
            case 'p': out += std::to_string(c.PageIndex + 1); break;
            default: out += format[i]; break;
        }
    }
    return out;
}

int TitleLineCount(const std::string& format) {
    if (format.empty()) return 0;
    int lines = 1;
    for (char ch : format) lines += ch == '\n';
    return lines;
}

std::string TagKindName(int type) {
    switch (type) {
        case 1: return "Инфо";
        case 2: return "Предупреждение";
        case 3: return "Ошибка";
        default: return "";
    }
}

namespace {

std::string TagField(char letter, int item, const rtl::TStringList& items,
                     const RegArchive::TRegLabelItem& tag) {
    auto itemText = [&](bool name) -> std::string {
        if (item <= 0 || item > items.Count()) return "";
        const std::string& s = items[item - 1];
        const auto eq = s.find('=');
        if (name) return eq == std::string::npos ? "" : s.substr(0, eq);
        return eq == std::string::npos ? s : s.substr(eq + 1);
    };
    auto localTime = [&] { return AddDaylightSaving(RegArchive::ArchiveTimeToDateTime(tag.Time)); };
    switch (letter) {
        case 'i': return tag.TagId >= 0 ? std::to_string(tag.TagId + 1) : "";
        case 'p': return TagKindName(tag.Type);
        case 's': return tag.DevSerial >= 0 ? std::to_string(tag.DevSerial) : "";
        case 'r': return tag.DevName;
        case 'c': return tag.ChannelKind;
        case 'n': return tag.ChannelName;
        case 'u': return tag.UserName;
        case 'e': return tag.Description;
        case 'd': return DateText(localTime());
        case 't': return TimeText(localTime());
        case 'f': return itemText(true);
        case 'v': return itemText(false);
        default: return std::string(1, letter);
    }
}

}  // namespace

std::vector<std::string> FormatTagText(const std::string& format, const RegArchive::TRegLabelItem& tag) {
    rtl::TStringList items;
    items.SetDelimiter(';');
    items.SetQuoteChar('"');
    items.SetStrictDelimiter(true);
    items.SetDelimitedText(tag.Description);

    std::vector<std::string> lines;
    std::string line;
    auto endLine = [&] {
        if (!line.empty()) lines.push_back(line);
        line.clear();
    };
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char ch = format[i];
        if (ch == '\r') continue;
        if (ch == '\n') {
            endLine();
            continue;
        }
        if (ch != '%') {
            line += ch;
            continue;
        }
        if (++i == format.size()) break;
        int item = 0;
        if (format[i] >= '1' && format[i] <= '9') {
            item = format[i] - '0';
            if (++i == format.size()) break;
        }
        line += TagField(format[i], item, items, tag);
    }
    endLine();
    return lines;
}

}  // namespace TrendView
