// The channel texts and table rows of the register and channel map pages.
#include "configurator/core/Regmappage.h"

#include "base/Htmlutils.h"
#include "confreport/Htmlwriter.h"
#include "model/Regconfig.h"
#include "platform/Format.h"
#include "platform/Numbers.h"

namespace Configurator {

namespace {

// A name of the device's list, "" beyond it.
std::string RegMapListName(const rtl::TStringList& list, std::uint32_t index) {
    // An index past the list is no error: the output counts include the extra outputs and are not
    // taken from the name lists.
    return index < static_cast<std::uint32_t>(list.Count()) ? list[static_cast<int>(index)] : std::string();
}

std::string RegMapNumber(float value) { return rtl::FloatToStrF(value, rtl::ffGeneral, 7, 3); }

// Starts with a blank so that it can be appended straight to a name: 0, 100 and "V" give " [0 ...
// 100 V]". Without units the blank before them goes too.
std::string RegMapRangeText(float low, float high, const std::string& units) {
    std::string text = " [" + RegMapNumber(low) + " ... " + RegMapNumber(high);
    if (!units.empty()) text += " " + units;
    return text + "]";
}

template <class T>
const T* RegMapRecord(const std::vector<T>& list, std::uint32_t index) {
    // Null past the end, which callers must test. The pointer goes into the configuration's own
    // vector and holds only while that vector is unchanged.
    return index < list.size() ? &list[index] : nullptr;
}

}  // namespace

TRegMapCounts RegMapCounts(const TRegConfig& config) {
    const TRegInfo& info = config.Info;
    // The values fill TRegMapCounts by position, so they must stay in the order AI, AO, DI, DO.
    // Inputs are counted by their lists, outputs as the regular ones plus the extra ones: 4 and 2
    // give 6.
    return {static_cast<std::uint32_t>(info.AIChannels.size()), info.AOCount + info.ExtraAOCount,
            static_cast<std::uint32_t>(info.DIChannels.size()), info.DOCount + info.ExtraDOCount};
}

// The label is put between the quotes as it is; escaping for HTML happens later, in the row
// methods.
std::string NamedDescText(const std::string& name, const std::string& label) {
    return label.empty() ? name : name + " \"" + label + "\"";
}

std::string ChannelDescText(const TRegConfig& config, std::uint32_t index) {
    std::string text = RegMapListName(config.Info.AINames, index);
    const auto* ai = RegMapRecord(config.AI, index);
    // Without a configuration record only the name is known, so neither a range nor the off mark
    // is claimed.
    if (!ai) return text;
    // A channel that is on gets its range if the scale can be obtained, and otherwise just its
    // name; one that is off gets the mark in place of a range.
    if (ai->IsOn()) {
        float low = 0, high = 0;
        int lowDecimals = 0, highDecimals = 0;
        if (config.GetAIScale(index, low, highDecimals, high, lowDecimals))
            text += RegMapRangeText(low, high, config.GetAIUnits(index));
    } else {
        text += " [выключен]";
    }
    return NamedDescText(text, ai->Label);
}

std::string AnalogOutputDescText(const TRegConfig& config, std::uint32_t index) {
    std::string text = RegMapListName(config.Info.AONames, index);
    const auto* ao = RegMapRecord(config.AO, index);
    if (!ao) return text;
    float low = 0, high = 0;
    int lowDigits = 0, highDigits = 0;
    // The digit counts come along with the range but are not used: RegMapNumber formats both
    // limits the same way as for the analog inputs.
    ao->GetRangeAndDigits(low, high, lowDigits, highDigits);
    return NamedDescText(text + RegMapRangeText(low, high, ao->GetUnitsText()), ao->Label);
}

std::string ChannelInputDescText(const TRegConfig& config, std::uint32_t index) {
    std::string text = RegMapListName(config.Info.DINames, index);
    const auto* di = RegMapRecord(config.DI, index);
    if (!di) return text;
    std::string input;
    // The physical input is named only if the lookup succeeds and gives a text, which avoids empty
    // brackets.
    if (di->GetPhysicalInputName(input) && !input.empty()) text += " (вход: " + input + ") ";
    if (!di->IsUsed()) text += " [выключен]";
    return NamedDescText(text, di->Label);
}

std::string DiscreteOutputDescText(const TRegConfig& config, std::uint32_t index) {
    const auto* d = RegMapRecord(config.DO, index);
    // A missing record acts as an empty label, so the result is the bare name, as in the other
    // description functions.
    return NamedDescText(RegMapListName(config.Info.DONames, index), d ? d->Label : std::string());
}

// ---- rows ----

std::string_view TRegMapTable::Background() { return (FRows++ & 1) ? "BGCOLOR=#f0f0f0" : ""; }

// The channel text is escaped but the value goes in as given, so a caller with special characters
// in it must escape them first. Background() advances the row count, so each data row has to call
// it exactly once: the first row is plain, the second grey.
void TRegMapTable::NumberRow(std::uint32_t address, const std::string& channel, std::string_view value) {
    FWriter.WriteLineFmt("<TR %s><TD ALIGN=left VALIGN=top>%u</TD><TD ALIGN=left VALIGN=top>%s</TD>"
                         "<TD ALIGN=left VALIGN=top>%s</TD></TR>",
                         Background(), address, HtmlEncodeText(channel), value);
}

void TRegMapTable::ListRow(std::uint32_t first, unsigned count, std::string_view type, const std::string& desc) {
    std::string addresses;
    // Builds the address cell: first 100 and count 4 give "100, 101, 102, 103". A count of 0
    // leaves the cell empty, but the row still takes its turn in the striping.
    for (unsigned k = 0; k < count; ++k) {
        if (k) addresses += ", ";
        addresses += std::to_string(first + k);
    }
    FWriter.WriteLineFmt("<TR %s><TD ALIGN=left VALIGN=top>%s</TD><TD ALIGN=center VALIGN=center>%s</TD>"
                         "<TD ALIGN=left VALIGN=top>%s</TD></TR>",
                         Background(), addresses, type, HtmlEncodeText(desc));
}

// The same layout as ListRow with a count of 1, without building an address list.
void TRegMapTable::TypedRow(std::uint32_t address, std::string_view type, const std::string& desc) {
    FWriter.WriteLineFmt("<TR %s><TD ALIGN=left VALIGN=top>%u</TD><TD ALIGN=center VALIGN=center>%s</TD>"
                         "<TD ALIGN=left VALIGN=top>%s</TD></TR>",
                         Background(), address, type, HtmlEncodeText(desc));
}

// Background() is not called, so the striping goes on across the gap. The non-breaking space gives
// the row content and so its height.
void TRegMapTable::Separator() { FWriter.WriteLine("<TR><TD COLSPAN=3>&nbsp;</TD></TR>"); }

void TRegMapTable::CaptionRow(std::string_view html) {
    FWriter.WriteLineFmt("<TR><TD COLSPAN=3>%s</TD></TR>", html);
}

// ---- page parts ----

void WriteRegMapHead(TTextWriter& writer, std::string_view title, std::string_view h2Margin,
                     std::string_view extraStyle) {
    writer.WriteLine("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">");
    writer.WriteLine("<HTML><HEAD>");
    // Stands ahead of the title so that a browser knows the encoding before the first non-ASCII
    // text; the writer's output has to be UTF-8 to match.
    writer.WriteLine("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=utf-8\">");
    // The title is written unescaped, here and in the H1 below, so it must already be valid
    // markup.
    writer.WriteLineFmt("<TITLE>%s</TITLE>", title);
    writer.WriteLine("<STYLE TYPE=\"text/css\">");
    writer.WriteLine("body { background-color: #ffffff; }");
    writer.WriteLine("h1 { font-size: x-large; font-weight: bold; margin: 3px 0px 2px 0px; }");
    // h2Margin is only the top margin and needs its unit, as in "12px"; the other three sides are
    // fixed.
    writer.WriteLineFmt("h2 { font-size: large; font-weight: bold; margin: %s 0px 2px 0px; }", h2Margin);
    writer.WriteLine("p { text-align: left; text-indent: 0px; margin-top: 1px; }");
    writer.WriteLine("table { font-family: Arial; font-size: 10pt; }");
    writer.WriteLine("th { font-weight: bold; }");
    // Placed after the common rules so that an extra rule of equal specificity overrides them.
    if (!extraStyle.empty()) writer.WriteLine(extraStyle);
    writer.WriteLine("</STYLE>");
    writer.WriteLine("</HEAD><BODY>");
    // BODY and HTML are left open; the caller adds the content and closes both.
    writer.WriteLineFmt("<H1>%s</H1>", title);
}

void WriteRegMapDeviceTable(TTextWriter& writer, const TRegConfig& config) {
    const TRegInfo& info = config.Info;
    writer.WriteLine("<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=2>");
    // The model, version and description are free text and are escaped; the factory number is
    // printed as an unsigned integer and needs no escaping.
    writer.WriteLineFmt("<TR><TD><B>Регистратор:</B></TD><TD>%s</TD></TR>", HtmlEncodeText(info.GetModelName()));
    writer.WriteLineFmt("<TR><TD><B>Номер:</B></TD><TD>%u</TD></TR>", info.FactoryNumber);
    writer.WriteLineFmt("<TR><TD><B>Версия ПО:</B></TD><TD>%s</TD></TR>",
                        HtmlEncodeText(VersionToText(info.FirmwareVersion)));
    writer.WriteLineFmt("<TR><TD><B>Описание:</B></TD><TD>%s</TD></TR>", HtmlEncodeText(config.DeviceDescription));
    writer.WriteLine("</TABLE>");
}

void WriteRegMapTableStart(TTextWriter& writer, std::string_view caption, std::string_view col1,
                           std::string_view col2, std::string_view col3) {
    // Goes through WriteLine, not WriteLineFmt, since the percent sign in the width would be taken
    // for a format specifier.
    writer.WriteLine("<TABLE BORDER=1 CELLSPACING=0 CELLPADDING=2 WIDTH=100%>");
    writer.WriteLineFmt("<CAPTION ALIGN=left><B>%s</B></CAPTION>", caption);
    // Three columns, matching the three cells of the data rows and the COLSPAN=3 of the separator
    // and caption rows. The headings are markup as given.
    writer.WriteLineFmt("<THEAD><TR><TH>%s</TH><TH>%s</TH><TH>%s</TH></TR></THEAD>", col1, col2, col3);
    // TBODY and TABLE stay open for the rows of TRegMapTable, which has no method to close them;
    // that is left to the caller.
    writer.WriteLine("<TBODY>");
}

}  // namespace Configurator
