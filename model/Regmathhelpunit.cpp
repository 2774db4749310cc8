// The expression help page. The sections and their gates follow the
// symbol table of the check, so every link on the page names something
// the check accepts for the same device.

#include "model/Regmathhelpunit.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "base/Htmlutils.h"
#include "base/cp1251.h"
#include "model/Qeuri.h"
#include "model/Regconfig.h"
#include "platform/Format.h"
#include "platform/Text.h"

void TMathHelpWriter::Write(std::string_view utf8) { FText += rtl::Utf8ToUtf16(std::string(utf8)); }

void TMathHelpWriter::WriteLine(std::string_view utf8) {
    Write(utf8);
    FText += u"\r\n";
}

namespace {


std::string VarLink(const std::string& name) {
    TQeURI uri;
    uri.Scheme = "app";
    uri.Path = "var";
    uri.AddQueryParam("name", name);
    return HtmlEncodeText(uri.ToString());
}

std::string FuncLink(const std::string& name, unsigned argc) {
    TQeURI uri;
    uri.Scheme = "app";
    uri.Path = "func";
    uri.AddQueryParam("name", name);
    uri.AddQueryParam("argc", rtl::Format("%u", argc));
    return HtmlEncodeText(uri.ToString());
}

std::string Anchor(const std::string& href, const std::string& text) {
    return "<a href=\"" + href + "\">" + text + "</a>";
}

std::string LabelText(const std::string& deviceLabel, const std::string& userLabel) {
    std::string s = HtmlEncodeText(deviceLabel);
    if (!userLabel.empty()) s += " (" + HtmlEncodeText(userLabel) + ")";
    return s;
}

const TExprVariableRow* FindVarRow(TExprVarSource source, std::string_view prefix = {}) {
    for (const TExprVariableRow& row : ExprVariableRows()) {
        if (row.Source != source) continue;
        if (prefix.empty()) return &row;
        for (const char* n : row.Names)
            if (prefix == n) return &row;
    }
    return nullptr;
}

bool VarRowPresent(const TRegInfo& info, TExprVarSource source, std::string_view prefix = {}) {
    const TExprVariableRow* row = FindVarRow(source, prefix);
    return row && row->Present(info);
}

// Members of a numbered row that this device has, in the order asked for.
std::vector<std::string> PresentMembers(const TRegInfo& info, std::string_view prefix,
                                        std::initializer_list<const char*> order) {
    std::vector<std::string> out;
    const TExprVariableRow* row = FindVarRow(TExprVarSource::Numbered, prefix);
    if (!row) return out;
    for (const char* wanted : order)
        for (const TExprMemberRow& m : row->Members)
            if (std::strcmp(m.Name, wanted) == 0 && (!m.Present || m.Present(info)))
                out.emplace_back(wanted);
    return out;
}

// The user table's name: the zero-ended code page 1251 text in its header.
std::string UserTableName(const TRegUserTable& table) {
    const auto begin = table.Header.begin() + 4;
    const auto end = std::find(begin, table.Header.end(), std::uint8_t(0));
    return cp1251_full_to_utf8(std::string(begin, end));
}

constexpr const char* NameValueHead = "<TR><TH WIDTH=50>Имя</TH><TH>Описание</TH></TR>";
constexpr const char* VariableValueHead =
    "<TR><TH WIDTH=90>Переменная</TH><TH>Значение</TH></TR>";

class TPage {
public:
    TPage(TMathHelpWriter& w, const TRegConfig& c, int kind, int strings, std::string channel)
        : W(w), C(c), I(c.Info), Kind(kind), Strings(strings), Channel(std::move(channel)) {}

    void Make();

private:
    TMathHelpWriter& W;
    const TRegConfig& C;
    const TRegInfo& I;
    int Kind;
    int Strings;
    std::string Channel;
    unsigned Row = 0;

    static std::string Text(int id) { return LoadResourceText(id); }

    void TableBegin(const std::string& caption, const std::string& head) {
        W.Write(
            "<TABLE WIDTH=100% BORDER=1 FRAME=border CELLSPACING=1 CELLPADDING=1><CAPTION "
            "ALIGN=left>");
        W.Write(caption);
        W.WriteLine("</CAPTION><THEAD>");
        W.WriteLine(head);
        W.WriteLine("</THEAD><TBODY>");
        Row = 0;
    }
    void TableEnd() { W.WriteLine("</TBODY></TABLE>"); }

    // A variable table of numbered objects, left out where the device has
    // none or its variables do not take the prefix.
    template <class Row>
    void NumberedTable(unsigned count, const char* prefix, const char* caption, Row row) {
        if (count == 0 || !VarRowPresent(I, TExprVarSource::Numbered, prefix)) return;
        TableBegin(caption, VariableValueHead);
        for (unsigned i = 0; i < count; ++i) row(i);
        TableEnd();
        W.WriteLine("<br>");
    }

    std::string RowOpen() { return Row++ % 2 == 0 ? "<TR>" : "<TR BGCOLOR=#f0f0f0>"; }

    void VariableRow(const std::string& name, const std::string& text) {
        W.Write(RowOpen() + "<TD ALIGN=left>");
        W.Write(Anchor(VarLink(name), name));
        W.Write("</TD><TD>");
        W.Write(text);
        W.WriteLine("</TD></TR>");
    }
    void TwoVariableRow(const std::string& first, const std::string& second,
                        const std::string& text) {
        W.Write(RowOpen() + "<TD ALIGN=left>");
        if (!first.empty()) W.Write(Anchor(VarLink(first), first));
        W.Write("</TD><TD ALIGN=left>");
        if (!second.empty()) W.Write(Anchor(VarLink(second), second));
        W.Write("</TD><TD>");
        W.Write(text);
        W.WriteLine("</TD></TR>");
    }
    void NamedRow(const std::string& label, const std::vector<std::string>& names) {
        W.Write(RowOpen());
        W.Write("<TD ALIGN=left>");
        W.Write(label);
        W.Write("</TD>");
        for (const std::string& n : names) {
            W.Write("<TD ALIGN=left>");
            W.Write(Anchor(VarLink(n), n));
            W.Write("</TD>");
        }
        W.WriteLine("</TR>");
    }
    void FunctionRow(const std::string& name, const std::string& pattern, unsigned argc,
                     const std::string& description) {
        W.Write("<TR><TD ALIGN=center>");
        W.Write(rtl::Format("<a href=\"%s\">%s</a>%s", FuncLink(name, argc), name, pattern));
        W.Write("</TD><TD>");
        W.Write(description);
        W.WriteLine("</TD></TR>");
    }
    void OperatorRow(unsigned priority, const std::string& symbol, const std::string& syntax,
                     int text) {
        W.Write("<TR><TD ALIGN=center>");
        W.Write(rtl::Format("%u", priority));
        W.Write("</TD><TD ALIGN=center>");
        W.Write(rtl::Format("<a href=\"%s\">%s</a>", VarLink(symbol), HtmlEncodeText(symbol)));
        W.Write("</TD><TD ALIGN=center>");
        W.Write(HtmlEncodeText(syntax));
        W.Write("</TD><TD>");
        W.Write(Text(text));
        W.WriteLine("</TD></TR>");
    }

    void Head();
    void Constants();
    void AnalogInputs();
    void AnalogOutputs();
    void DiscreteInputs();
    void DiscreteOutputs();
    void PowerSupplies();
    void Totalisers();
    void Regulators();
    void Timers();
    void Schedule();
    void Functions();
    void Operators();
    bool FunctionPresent(const char* name, unsigned maxArgs) const;
};

void TPage::Head() {
    W.WriteLine(
        "<!DOCTYPE html><HTML lang=ru-ru><HEAD><meta http-equiv=\"Content-Type\" "
        "content=\"text/html; charset=utf-8\" /><style type=\"text/css\"> body { background: "
        "#FFFFFF; } h1 { background: transparent; font-size: x-large; font-weight: bold; "
        "margin: 3px 0px 2px 0px; } h2 { background: transparent; font-size: large; "
        "font-weight: bold; margin: 3px 0px 2px 0px; } p { text-align: left; text-indent: 0px; "
        "padding: 0px 0px 0px 0px; margin: 1px 0px 0px 0px;} table, tr, th { font-size: 10pt; "
        "font-family: Arial; font-style: normal; font-weight: normal; color: #000000; "
        "text-decoration: none;} th { font-weight: bold;} ul { margin: 1px 0px 0px 0px;} "
        "span.f_Math { font-style: italic; }</style></HEAD><BODY>");
}

void TPage::Constants() {
    W.WriteLine("<a name=\"id_num\"></a><H2>Числовые константы</H2>");
    W.Write(Text(2737));
    if (Strings == 1) {
        W.WriteLine("<a name=\"id_str\"></a><H2>Строковые константы</H2>");
        W.Write(Text(2738));
    }
    W.WriteLine("<a name=\"id_const\"></a><H2>Символьные константы</H2>");
    TableBegin("Константы", NameValueHead);
    VariableRow("pi", Text(2740));
    TableEnd();
    W.WriteLine("<br>");
    W.WriteLine("<a name=\"id_vars\"></a><H2>Переменные</H2>");
}

void TPage::AnalogInputs() {
    if (I.AIChannels.empty()) return;
    TableBegin("Общие переменные", NameValueHead);
    VariableRow("tc", Text(2739));
    TableEnd();
    W.WriteLine("<br>");
    TableBegin("Аналоговые входы",
               "<TR><TH WIDTH=90>Переменная&nbsp;1&nbsp;<a href=\"app:desc#id_vars_1\">*<a> "
               "</TH><TH WIDTH=90>Переменная&nbsp;2&nbsp;<a "
               "href=\"app:desc#id_vars_2\">**<a></TH><TH>Значение</TH></TR>");
    if (Kind == 0) TwoVariableRow("", "a", rtl::Format(Text(2730), HtmlEncodeText(Channel)));
    const bool second = VarRowPresent(I, TExprVarSource::AISecond);
    for (std::size_t i = 0; i < I.AIChannels.size(); ++i) {
        const auto& ai = I.AIChannels[i];
        TwoVariableRow(ai.ExprName, second ? ai.ExprName2 : std::string(),
                       LabelText(ai.Name, C.GetChannelLabel({ckAI, std::uint32_t(i)})));
    }
    TableEnd();
    W.Write(Text(2830));
    W.WriteLine("<br>");
}

void TPage::AnalogOutputs() {
    const std::uint64_t count = std::uint64_t(I.AOCount) + I.ExtraAOCount;
    if (count == 0) return;
    TableBegin("Аналоговые выходы", VariableValueHead);
    if (VarRowPresent(I, TExprVarSource::AOChannels)) {
        if (Kind == 1) VariableRow("a", rtl::Format(Text(2732), HtmlEncodeText(Channel)));
        const std::size_t n = std::min<std::uint64_t>(count, I.AOChannels.size());
        for (std::size_t i = 0; i < n; ++i)
            VariableRow(I.AOChannels[i].ExprName,
                        LabelText(I.AOChannels[i].Name, C.GetChannelLabel({ckAO, std::uint32_t(i)})));
    }
    TableEnd();
}

void TPage::DiscreteInputs() {
    if (I.DIChannels.empty()) return;
    TableBegin("Дискретные входы", VariableValueHead);
    if (Kind == 2) VariableRow("a", Text(2731));
    for (std::size_t i = 0; i < I.DIChannels.size(); ++i)
        VariableRow(I.DIChannels[i].ExprName,
                    LabelText(I.DIChannels[i].Name, C.GetChannelLabel({ckDI, std::uint32_t(i)})));
    TableEnd();
    W.WriteLine("<br>");
}

void TPage::DiscreteOutputs() {
    const std::uint64_t count = std::uint64_t(I.DOCount) + I.ExtraDOCount;
    if (count == 0 || !VarRowPresent(I, TExprVarSource::DOChannels)) return;
    TableBegin("Дискретные выходы", VariableValueHead);
    if (Kind == 3) VariableRow("a", Text(2733));
    const std::size_t n = std::min<std::uint64_t>(count, I.DOChannels.size());
    for (std::size_t i = 0; i < n; ++i)
        VariableRow(I.DOChannels[i].ExprName,
                    LabelText(I.DOChannels[i].Name, C.GetChannelLabel({ckDO, std::uint32_t(i)})));
    TableEnd();
    W.WriteLine("<br>");
}

void TPage::PowerSupplies() {
    NumberedTable(I.PowerSupplyCount, "ip", "Источники питания (ИП)", [this](unsigned i) {
        const std::string device = i < I.PowerSupplyChannels.size()
                                       ? I.PowerSupplyChannels[i].Name
                                       : ListText(int(i), I.PowerSupplyNames);
        VariableRow(rtl::Format("ip%u", i + 1),
                    LabelText(device, i < C.IP.size() ? C.IP[i].Label : std::string()));
    });
}

void TPage::Totalisers() {
    if (I.TotaliserCount == 0 || !VarRowPresent(I, TExprVarSource::Numbered, "sm")) return;
    const std::vector<std::string> members = PresentMembers(I, "sm", {"m", "sum", "cnt", "avg"});
    const bool state = !members.empty() && members.front() == "m";
    std::string head = "<TR><TH WIDTH=90 ROWSPAN=2>Сумматор</TH>";
    head += rtl::Format("<TH COLSPAN=%u>Переменная</TH></TR><TR>", unsigned(members.size()));
    if (state) head += "<TH>Состояние:<br>0 - не активен;<br>1 - активен.</TH>";
    head += "<TH>Сумма</TH><TH>Количество</TH><TH>Среднее</TH></TR>";
    TableBegin("Сумматоры (СМ)", head);
    for (unsigned n = 1; n <= I.TotaliserCount; ++n) {
        std::vector<std::string> names;
        for (const std::string& m : members) names.push_back(rtl::Format("%s%u.%s", "sm", n, m));
        NamedRow(LabelText(ListText(int(n - 1), I.TotaliserNames),
                           C.GetChannelLabel({ckTTL, n - 1})),
                 names);
    }
    TableEnd();
    W.WriteLine("<br>");
}

void TPage::Regulators() {
    if (!((I.Options >> 25) & 1u) || I.RegulatorCount == 0) return;
    // The member form comes in with the release the check knows it from.
    const bool members = VarRowPresent(I, TExprVarSource::Numbered, "ctl");
    std::string head = "<TR><TH WIDTH=90 ROWSPAN=2>Регулятор</TH>";
    head += rtl::Format("<TH COLSPAN=%u>Переменная</TH>", members ? 4u : 3u);
    head += "</TR><TR>";
    if (members)
        head += "<TH ALIGN=left><a href=\"app:desc#id_ctl_m\">Состояние<a> регулятора</TH>";
    head +=
        "<TH ALIGN=left>Значение уставки</TH><TH ALIGN=left>Обратная связь</TH><TH "
        "ALIGN=left><a href=\"app:desc#id_ctl_ru\">Выход<a> регулятора</TH></TR>";
    TableBegin("Регуляторы", head);
    const bool old = VarRowPresent(I, TExprVarSource::Numbered, "sps");
    for (unsigned n = 1; n <= I.RegulatorCount; ++n) {
        std::vector<std::string> names;
        if (members) {
            for (const char* m : {"m", "sp", "pv", "ru"})
                names.push_back(rtl::Format("%s%u.%s", "ctl", n, m));
        } else if (old) {
            for (const char* p : {"sps", "pv", "ru"}) names.push_back(rtl::Format("%s%u", p, n));
        }
        NamedRow(LabelText(ListText(int(n - 1), I.RegulatorNames),
                           C.GetChannelLabel({ckCtl, n - 1})),
                 names);
    }
    TableEnd();
    W.WriteLine("<br>");
    W.WriteLine("<a name=\"id_ctl_m\"></a>");
    TableBegin("Значения переменной <code>ctlX.m</code> (cостояние регулятора №X)",
               "<TR><TH WIDTH=50>Значение</TH><TH WIDTH=90>Управление</TH><TH>Описание</TH></TR>");
    static const char* const States[][3] = {
        {"0", "местное", "регулятор не настроен"},
        {"1", "местное", "регулятор настроен, один из параметров недопустим"},
        {"2", "местное", "регулятор выключен"},
        {"3", "местное", "автоматический режим"},
        {"4", "местное", "ручной режим"},
        {"5", "местное", "автонастройка"},
        {"6", "местное", "автонастройка завершена"},
        {"7; 8", "дистанционное", "дистанционное управление, автоматический режим"},
        {"9; 10", "дистанционное", "дистанционное управление, ручной режим"},
    };
    for (const auto& s : States)
        W.WriteLine(rtl::Format("<TR><TD ALIGN=center>%s</TD><TD>%s</TD><TD>%s</TD></TR>", s[0],
                                s[1], s[2]));
    TableEnd();
    W.WriteLine("<br>");
    W.WriteLine("<a name=\"id_ctl_ru\"></a>");
    TableBegin("Диапазон переменной <code>ctlX.ru</code> (выход регулятора №X)",
               "<TR><TH WIDTH=90>Тип регулятора</TH><TH>Диапазон значений</TH></TR>");
    W.WriteLine("<TR><TD ALIGN=center>ПИД</TD><TD>-1,0 ... +1,0</TD></TR>");
    W.WriteLine("<TR><TD ALIGN=center>ПДД</TD><TD>-999999,9 ... +999999,9</TD></TR>");
    TableEnd();
    W.WriteLine("<br>");
}

void TPage::Timers() {
    NumberedTable(I.TimerCount, "tmr", "Таймеры", [this](unsigned i) {
        VariableRow(TRegInfo::GetTimerVarName(i),
                    LabelText(ListText(int(i), I.TimerNames),
                              i < C.TMR.size() ? C.TMR[i].Label : std::string()));
    });
}

void TPage::Schedule() {
    NumberedTable(I.ScheduleItemCount, "sch", "Расписание", [this](unsigned i) {
        VariableRow(TRegInfo::GetScheduleVarName(i), HtmlEncodeText(TRegInfo::GetScheduleName(i)));
    });
}

// A function of the check's table by name and widest argument count.
bool TPage::FunctionPresent(const char* name, unsigned maxArgs) const {
    for (const TExprFunctionRow& row : ExprFunctionRows())
        if (std::strcmp(row.Name, name) == 0 && row.MaxArgs == maxArgs)
            return IsExprFunctionPresent(row, I) && Strings >= row.Level;
    return false;
}

struct TFunctionEntry {
    const char* Name;
    const char* Pattern;
    unsigned Argc;
    int Text;
    unsigned MaxArgs;  // picks the row of the check's table
};

constexpr const char* Xn = "(x<SUB>1</SUB>,x<SUB>2</SUB>,...,x<SUB>n</SUB>)";

bool Before2_1_51(std::uint32_t fw) { return fw < RegVersion(2, 1, 51); }

// Conversion texts carry a table of their type constants.
struct TConstant {
    const char* Name;
    const char* Label;
};
constexpr TConstant ThermocoupleTypes[] = {
    {"tr", "ТПП13 (R)"}, {"ts", "ТПП10 (S)"}, {"tb", "ТПР (B)"},    {"tj", "ТЖК (J)"},
    {"tt", "ТМК (T)"},   {"te", "ТХКн (E)"},  {"tk", "ТХА (K)"},    {"tn", "ТНН (N)"},
    {"ta1", "ТВР (A1)"}, {"ta2", "ТВР (A2)"}, {"ta3", "ТВР (A3)"}, {"tl", "ТХК (L)"},
    {"tm", "ТМК (M)"}};
constexpr TConstant ResistanceTypes[] = {{"pt1391", "Pt 1.391 (П)"},
                                         {"pt1385", "Pt 1.385"},
                                         {"cu1428", "Cu 1.428 (М)"},
                                         {"cu1426", "Cu 1.426"},
                                         {"ni1617", "Ni 1.617 (Н)"}};
constexpr TConstant PyrometerTypes[] = {
    {"rk15", "РК-15"}, {"rk20", "РК-20"}, {"rs15", "РС-20"}, {"rs20", "РС-25"}};

template <std::size_t N>
std::string ConversionText(int first, const TConstant (&constants)[N]) {
    std::string s = LoadResourceText(first);
    const std::string row = LoadResourceText(first + 1);
    for (const TConstant& c : constants) s += rtl::Format(row, VarLink(c.Name), c.Name, c.Label);
    return s + LoadResourceText(first + 2);
}

void TPage::Functions() {
    W.WriteLine("<a name=\"id_func\"></a><H2>Функции</H2>");
    W.Write(Text(2831));
    TableBegin("Функции", "<TR><TH WIDTH=100>Функция</TH><TH>Описание</TH></TR>");
    static const TFunctionEntry Leading[] = {
        {"sin", "(x)", 1, 2741, 1},      {"cos", "(x)", 1, 2742, 1},
        {"tg", "(x)", 1, 2743, 1},       {"asin", "(x)", 1, 2744, 1},
        {"acos", "(x)", 1, 2745, 1},     {"atg", "(x)", 1, 2746, 1},
        {"exp", "(x)", 1, 2747, 1},      {"sqrt", "(x)", 1, 2748, 1},
        {"sqrtn", "(x)", 1, 2749, 1},    {"sq", "(x)", 1, 2750, 1},
        {"ln", "(x)", 1, 2751, 1},       {"log10", "(x)", 1, 2752, 1},
        {"log", "(x)", 1, 2752, 1},      {"abs", "(x)", 1, 2753, 1},
        {"inv", "(x)", 1, 2754, 1},      {"round", "(x)", 1, 2755, 1},
        {"sign", "(x)", 1, 2756, 1},     {"min", "(x,y)", 2, 2757, 2},
        {"max", "(x,y)", 2, 2759, 2},    {"break", "(x)", 1, 2761, 1},
        {"min", Xn, 2, 2758, 10},        {"max", Xn, 2, 2760, 10},
        {"break", Xn, 1, 2762, 10},      {"valid", Xn, 1, 2809, 10},
        {"bits", "(x,index,count)", 3, 2810, 3},
        {"cut", "(x,low,high)", 3, 2763, 3},
        {"in", "(x,low,high)", 3, 2764, 9},
        {"sor", Xn, 2, 2765, 10},
        // At least two arguments: the value and one argument to watch.
        {"sand", "(v,x<SUB>1</SUB>,...,x<SUB>n</SUB>)", 2, 2766, 10},
        {"and", "(x,y)", 2, 2767, 2},    {"or", "(x,y)", 2, 2769, 2},
        {"and", Xn, 2, 2768, 10},        {"or", Xn, 2, 2770, 10},
        {"not", "(x)", 1, 2771, 1},      {"if", "(e,x,y)", 3, 2772, 3},
    };
    for (const TFunctionEntry& f : Leading)
        if (FunctionPresent(f.Name, f.MaxArgs))
            FunctionRow(f.Name, f.Pattern, f.Argc, Text(f.Text));

    for (unsigned n = 2; n <= 8; ++n) {
        const std::string name = rtl::Format("p%u", n);
        if (!Before2_1_51(I.FirmwareVersion) || !FunctionPresent(name.c_str(), n + 2)) continue;
        std::string pattern = "(x";
        for (unsigned k = 0; k <= n; ++k) pattern += rtl::Format(",k<SUB>%u</SUB>", k);
        FunctionRow(name, pattern + ")", n + 2, Text(2772 + int(n)));
    }
    if (FunctionPresent("p", 10))
        FunctionRow("p", "(x,k<SUB>0</SUB>,k<SUB>1</SUB>,...,k<SUB>n</SUB>)", 2, Text(2773));
    if (FunctionPresent("tcm", 2))
        FunctionRow("tcm", "(type,v)", 2, ConversionText(2781, ThermocoupleTypes));
    if (FunctionPresent("tcg", 2))
        FunctionRow("tcg", "(type,t)", 2, ConversionText(2784, ThermocoupleTypes));
    if (FunctionPresent("trm", 2))
        FunctionRow("trm", "(type,w)", 2, ConversionText(2787, ResistanceTypes));
    if (FunctionPresent("pm", 2))
        FunctionRow("pm", "(type,v)", 2, ConversionText(2790, PyrometerTypes));
    if (FunctionPresent("rms", 1)) FunctionRow("rms", "(x)", 1, Text(2793));
    if (FunctionPresent("vlg", 5)) FunctionRow("vlg", "(ts,tv,A,a,p)", 5, Text(2794));

    for (const TExprFunctionRow& row : ExprFunctionRows()) {
        if (row.UserTable == 0 || row.UserTable > C.UserTables.Tables.size()) continue;
        if (!IsExprFunctionPresent(row, I)) continue;
        const std::string name = UserTableName(C.UserTables.Tables[row.UserTable - 1]);
        const std::string text =
            name.empty() ? rtl::Format(Text(2795), int(row.UserTable))
                         : rtl::Format(Text(2796), int(row.UserTable), HtmlEncodeText(name));
        FunctionRow(row.Name, "(x)", 1, text);
    }

    if (FunctionPresent("rtp", 2)) {
        W.Write("<TR><TD ALIGN=center COLSPAN=2>");
        W.Write(Text(2797));
        W.WriteLine("</TD></TR>");
        static const TFunctionEntry Water[] = {
            {"rtp", "(T,p)", 2, 2798, 2}, {"htp", "(T,p)", 2, 2799, 2},
            {"rpq", "(p,Q)", 2, 2800, 2}, {"hpq", "(p,Q)", 2, 2801, 2},
            {"ps97", "(T)", 1, 2802, 1},  {"ts97", "(p)", 1, 2803, 1},
        };
        for (const TFunctionEntry& f : Water)
            if (FunctionPresent(f.Name, f.MaxArgs))
                FunctionRow(f.Name, f.Pattern, f.Argc, Text(f.Text));
    }
    static const TFunctionEntry StringsRows[] = {
        {"f2s", "(n)", 1, 2804, 1},          {"fse", "(n,prec,dec)", 3, 2805, 3},
        {"fsf", "(n,prec,dec)", 3, 2806, 3}, {"fsg", "(n,prec,dec)", 3, 2807, 3},
        {"fsn", "(n,prec,dec)", 3, 2808, 3},
    };
    if (Strings == 1)
        for (const TFunctionEntry& f : StringsRows)
            if (FunctionPresent(f.Name, f.MaxArgs))
                FunctionRow(f.Name, f.Pattern, f.Argc, Text(f.Text));
    TableEnd();
}

void TPage::Operators() {
    static constexpr const char* OperatorHead =
        "<TR><TH>Приоритет</TH><TH>Оператор</TH><TH>Синтаксис</TH><TH>Результат (возвращаемое "
        "значение)</TH></TR>";
    struct TOperatorEntry {
        unsigned Priority;
        const char* Symbol;
        const char* Syntax;
        int Text;
    };
    const auto table = [this](const char* caption, std::initializer_list<TOperatorEntry> rows) {
        TableBegin(caption, OperatorHead);
        for (const TOperatorEntry& op : rows) OperatorRow(op.Priority, op.Symbol, op.Syntax, op.Text);
        TableEnd();
    };
    W.WriteLine("<a name=\"id_oper\"></a>");
    W.Write(Text(2832));
    W.WriteLine("<H3>Арифметические операторы</H3>");
    table("Арифметические операторы", {{9, "()", "(x)", 2828},
                                       {8, "-", "-x", 2811},
                                       {7, "^", "x^y", 2813},
                                       {6, "*", "x*y", 2814},
                                       {6, "/", "x/y", 2815},
                                       {6, "%", "x%y", 2816},
                                       {5, "+", "x+y", 2817},
                                       {5, "-", "x-y", 2818}});
    W.WriteLine("<H3>Логические операторы</H3>");
    W.Write(Text(2833));
    // The compiler knows "!=", "&&", "||" and "?:" on every firmware and
    // no "<>", so the page offers what the check accepts.
    table("Логические операторы", {{8, "!", "!x", 2812},
                                   {4, "<", "x<y", 2819},
                                   {4, ">", "x>y", 2820},
                                   {4, "<=", "x<=y", 2821},
                                   {4, ">=", "x>=y", 2822},
                                   {3, "=", "x=y", 2823},
                                   {3, "!=", "x!=y", 2824},
                                   {2, "&&", "x&&y", 2825},
                                   {1, "||", "x||y", 2826},
                                   {0, "?:", "c?x:y", 2827}});
}

void TPage::Make() {
    Head();
    W.Write(Text(2829));
    Constants();
    AnalogInputs();
    AnalogOutputs();
    DiscreteInputs();
    DiscreteOutputs();
    PowerSupplies();
    Totalisers();
    Regulators();
    Timers();
    Schedule();
    Functions();
    Operators();
    W.WriteLine("</BODY></HTML>");
}

}  // namespace

void MakeMathHelpPage(TMathHelpWriter& writer, const TRegConfig& config, int kind, int strings,
                      const std::u16string& channelName) {
    TPage(writer, config, kind, strings, rtl::Utf16ToUtf8(channelName)).Make();
}
