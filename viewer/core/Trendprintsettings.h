#pragma once
// The trend print's stored settings, its fonts as one text each, and the
// two text expanders of a printed page: the title and the tag texts.
#include <cstdint>
#include <string>
#include <vector>
#include "archivemodel/Regarchive.h"
#include "platform/IniFile.h"
#include "viewer/core/Trendcanvas.h"

namespace TrendView {

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// Size in points; a negative size is the height of the character cell.
// The character set has no use here and is only carried through.
struct TPrintFont {
    std::string Name = "Arial";
    int Size = -8;
    TColor Color = 0;
    int Charset = 1;
    unsigned Style = 0;
    friend bool operator==(const TPrintFont&, const TPrintFont&) = default;
};

// "face,size,colour,charset,style", the style as "fsBold,fsItalic" (quoted
// when it holds a comma).
std::string FontToText(const TPrintFont& font);
// Applies the items present, in order; an empty text changes nothing. A
// size, colour or character set that is no decimal number raises
// rtl::EConvertError.
void ApplyFontText(const std::string& text, TPrintFont& font);

void ReadFontSetting(const rtl::TCustomIniFile& ini, const std::string& section, const std::string& key,
                     TPrintFont& font);
void WriteFontSetting(rtl::TCustomIniFile& ini, const std::string& section, const std::string& key,
                      const TPrintFont& font);

// Page units are hundredths of a millimetre.
struct TTrendPrintSettings {
    std::string TitleFmt = "%v\n%t %d - %T %D";
    bool ShowTags = true;
    int TagsAreaSize = 30;  // mm
    int ScaleMode = 0;      // 0 one page, 1 fixed time scale
    int ScaleValue = 1;
    int ScaleUnits = 2;  // 0 s, 1 min, 2 h
    int PreviewDetail = 5;
    int PreviewTrendWidth = 0;
    int LegendPosition = 0;  // 0 every page, 1 first page, 2 none
    bool PreviewGrayScale = false;
    int MarginsLeft = 0, MarginsTop = 0, MarginsRight = 0, MarginsBottom = 0;
    TColor TagColorInfo = 0;
    TColor TagColorWarning = 0xffff;
    TColor TagColorError = 0xff;
    TPrintFont TitleFont{"Arial", -12};
    TPrintFont ChannelNameFont, SignalAxisLabelFont, TimeAxisLabelFont, LegendFont, TagsFont;

    // Each key's default is the field's current value.
    void Load(const rtl::TCustomIniFile& ini, const std::string& section);
    void Save(rtl::TCustomIniFile& ini, const std::string& section) const;
    friend bool operator==(const TTrendPrintSettings&, const TTrendPrintSettings&) = default;
};

// What the title refers to.
struct TTitleContext {
    std::string ViewName;
    double RangeStart = 0, RangeEnd = 0, PrintTime = 0;
    int PageIndex = 0;
};

// "%s" is the print time, "%S" the print date; "%%" a percent sign, any
// other letter itself; a trailing "%" is dropped.
std::string FormatTitle(const std::string& format, const TTitleContext& context);
// "\n" count + 1; an empty format has no lines.
int TitleLineCount(const std::string& format);

// "", "Инфо", "Предупреждение", "Ошибка" by tag type; other types none.
std::string TagKindName(int type);
// The tag's lines; empty lines are dropped and "\r" is skipped.
std::vector<std::string> FormatTagText(const std::string& format, const RegArchive::TRegLabelItem& tag);

}  // namespace TrendView
