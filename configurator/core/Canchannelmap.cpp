// The CAN channel map page.
#include "configurator/core/Canchannelmap.h"

#include <algorithm>
#include <array>
#include <functional>

#include "confreport/Htmlwriter.h"
#include "configurator/core/Regmappage.h"
#include "model/Regconfig.h"
#include "platform/Format.h"

namespace Configurator {

namespace {

// Compared with the recorder's firmware to decide which channel tables appear. The same limits
// stand as text in the device rows and in the update notice, so a change here must be carried
// there too.
constexpr std::uint32_t CanV1Version = RegVersion(2, 0, 0, 0);
constexpr std::uint32_t CanV2Version = RegVersion(2, 1, 110, 0);

// The selector works through the t01 id that both table writers put on their TABLE tags.
constexpr const char* CanTableStyle =
    "table#t01 { border: 1px solid black; border-collapse: collapse; width: 100%; }\r\n"
    "table#t01 th, table#t01 td { border: 1px solid black; padding: 1px; }";

using CanTDescribe = std::function<std::string(const TRegConfig&, std::uint32_t)>;

// The text speaks of tables 2 to 7, whose numbers are fixed in the captions of CanWriteCanTables;
// renumbering one means editing the other.
void CanWriteCanPrinciple(TTextWriter& w) {
    w.WriteLine("<H2><A NAME=\"id_desc\"></A>Общий принцип работы сети CAN</H2>");
    w.WriteLine("<P>CAN - широковещательная сеть: каждое сообщение, переданное одним устройством, принимают все "
                "остальные. Физический и канальный уровни сети определены стандартом ISO 11898, прикладной уровень - "
                "протоколами «Варноко CAN&nbsp;v1» и «Варноко CAN&nbsp;v2».</P>");
    w.WriteLine("<P>Все устройства одной сети должны работать по одной версии протокола и на одной скорости обмена, "
                "а их адреса в сети - быть различными. Каждое устройство периодически передает значения своих "
                "каналов; периоды задаются параметрами «Период передачи АВ/АЕ» и «Период передачи ДВ/Р». Передаются "
                "только аналоговые входы и выходы, для которых включена передача «CAN Tx».</P>");
    // Written with WriteLine because the text holds bare percent signs, which WriteLineFmt would
    // take for format places.
    w.WriteLine("<P>Регистратор принимает значения через аналоговые и дискретные входы с типом сигнала «CAN». Для "
                "такого входа задаются адрес передающего устройства, тип канала (АВ или АЕ для аналоговых входов, "
                "ДВ или Р для дискретных) и логический номер канала из таблиц 2-7. Таймаут приема «CAN: таймаут "
                "приема» на вкладке связи следует задать равным 150&nbsp;% - 300&nbsp;% от наибольшего периода "
                "передачи в сети.</P>");
}

// The device models of the brand and the first firmware that speaks each
// protocol version.
void CanWriteDeviceSupportRows(TTextWriter& w, std::uint8_t brand) {
    // Adds rows to a table that the caller has already opened and closes itself; the heading spans
    // its three columns.
    w.WriteLine("<TR><TD COLSPAN=3><B>Поддержка протокола устройствами (версия внутреннего ПО)</B></TD></TR>");
    static constexpr std::array<std::array<const char*, 3>, 3> common{{
        {"Регистраторы серии 100", "с версии 1.8.0", "с версии 2.1.110"},
        {"Регистраторы серии 200", "с версии 2.0.0", "с версии 2.1.110"},
        {"Модули ввода-вывода", "с версии 1.2.0", "с версии 2.0.0"},
    }};
    static constexpr std::array<std::array<const char*, 3>, 3> second{{
        {"Регистраторы серии М", "с версии 1.9.0", "с версии 2.1.110"},
        {"Регистраторы серии МТ", "с версии 2.0.0", "с версии 2.1.110"},
        {"Модули ввода-вывода", "с версии 1.2.0", "с версии 2.0.0"},
    }};
    // Brand 1 takes the second list, any other value the common one. Both arrays need the same
    // number of rows, since the conditional needs a single array type.
    for (const auto& r : brand == 1 ? second : common)
        w.WriteLineFmt("<TR><TD>%s</TD><TD>%s</TD><TD>%s</TD></TR>", r[0], r[1], r[2]);
}

void CanWriteProtocolTable(TTextWriter& w, std::uint8_t brand) {
    w.WriteLine("<P><B>Таблица 1. Основные возможности протокола</B></P>");
    w.WriteLine("<TABLE ID=\"t01\" BORDER=1 CELLSPACING=0>");
    w.WriteLine("<THEAD><TR><TH>&nbsp;</TH><TH>«CAN&nbsp;v1»</TH><TH>«CAN&nbsp;v2»</TH></TR></THEAD>");
    w.WriteLine("<TBODY>");
    w.WriteLine("<TR><TD>Поддерживаемая версия протокола CAN</TD><TD>CAN v2.0B passive</TD>"
                "<TD>CAN v2.0B active</TD></TR>");
    w.WriteLine("<TR><TD>Формат кадра CAN</TD><TD>CAN 2.0B 11-бит Standard</TD><TD>CAN 2.0B 29-бит Extended</TD></TR>");
    w.WriteLine("<TR><TD>Скорость обмена</TD><TD COLSPAN=2 ALIGN=center>до 1 Мбит/сек</TD></TR>");
    CanWriteDeviceSupportRows(w, brand);
    // The 32 inputs given for v1 are the cap that CanWriteCanTables applies to tables 2 and 3.
    static constexpr std::array<std::array<const char*, 3>, 5> rows{{
        {"Количество адресуемых устройств в сети", "до 32-х", "до 128-ми"},
        {"Передача значений аналоговых входов", "до 32-х каналов", "до 64-х каналов"},
        {"Передача значений аналоговых выходов", "не поддерживается", "до 64-х каналов"},
        {"Передача значений дискретных входов", "до 32-х каналов", "до 64-х каналов"},
        {"Передача значений дискретных выходов", "не поддерживается", "до 64-х каналов"},
    }};
    for (const auto& r : rows) w.WriteLineFmt("<TR><TD>%s</TD><TD>%s</TD><TD>%s</TD></TR>", r[0], r[1], r[2]);
    w.WriteLine("</TBODY></TABLE>");
}

// Serves all six channel tables: describe turns a zero-based index into the text of the value
// column. The caller's count may be lower than the configuration's number of channels, as for v1,
// but not higher, because describe is called for each index below it.
void CanWriteChannelTable(TTextWriter& w, const TRegConfig& config, const char* caption, const char* type,
                       std::uint32_t count, const CanTDescribe& describe) {
    w.WriteLineFmt("<P><B>%s</B></P>", caption);
    w.WriteLine("<TABLE ID=\"t01\" BORDER=1 CELLSPACING=0>");
    w.WriteLine("<THEAD><TR><TH>№ канала</TH><TH>Тип канала</TH><TH>Значение</TH></TR></THEAD>");
    w.WriteLine("<TBODY>");
    TRegMapTable rows(w);
    for (std::uint32_t i = 0; i < count; ++i) rows.TypedRow(i, type, describe(config, i));
    // With no channels the loop writes nothing, so one dash across the three columns keeps the
    // table from being empty.
    if (count == 0) w.WriteLine("<TR><TD ALIGN=center COLSPAN=3>-</TD></TR>");
    w.WriteLine("</TBODY></TABLE>");
}

void CanWriteCanTables(TTextWriter& w, const TRegConfig& config) {
    const std::uint32_t fw = config.Info.FirmwareVersion;
    const TRegMapCounts n = RegMapCounts(config);
    // The firmware gives three outcomes. Below 2.0.0 there is just the v2 heading with the update
    // notice; 2.0.5, for one, gets tables 2 and 3 and then the notice; from 2.1.110 on, tables 2
    // to 7 are all written.
    if (fw >= CanV1Version) {
        w.WriteLine("<H2><A NAME=\"id_canv1\"></A>Карта каналов для протокола «CAN&nbsp;v1»</H2>");
        // A recorder with 40 analogue inputs lists 32 here and all 40 in table 4.
        CanWriteChannelTable(w, config, "Таблица 2. Аналоговые входы", "АВ", std::min<std::uint32_t>(n.AI, 32),
                          ChannelDescText);
        w.WriteLine("<BR>");
        CanWriteChannelTable(w, config, "Таблица 3. Дискретные входы", "ДВ", std::min<std::uint32_t>(n.DI, 32),
                          ChannelInputDescText);
    }
    w.WriteLine("<BR>");
    w.WriteLine("<H2><A NAME=\"id_canv2\"></A>Карта каналов для протокола «CAN&nbsp;v2»</H2>");
    if (fw < CanV2Version) {
        w.WriteLine("<P>Для поддержки протокола «CAN&nbsp;v2» требуется обновить ПО регистратора до версии 2.1.110 "
                    "или более свежей.</P>");
        return;
    }
    CanWriteChannelTable(w, config, "Таблица 4. Аналоговые входы", "АВ", n.AI, ChannelDescText);
    w.WriteLine("<BR>");
    CanWriteChannelTable(w, config, "Таблица 5. Аналоговые выходы", "АЕ", n.AO, AnalogOutputDescText);
    w.WriteLine("<BR>");
    CanWriteChannelTable(w, config, "Таблица 6. Дискретные входы", "ДВ", n.DI, ChannelInputDescText);
    w.WriteLine("<BR>");
    CanWriteChannelTable(w, config, "Таблица 7. Дискретные выходы", "Р", n.DO, DiscreteOutputDescText);
}

}  // namespace

void BuildCanChannelMapHtml(TTextWriter& writer, const TRegConfig& config) {
    const TRegInfo& info = config.Info;
    WriteRegMapHead(writer, CanChannelMapTitle, "6px", CanTableStyle);
    // With a zero firmware version the page is just its head and closing tags.
    if (info.FirmwareVersion != 0) {
        WriteRegMapDeviceTable(writer, config);
        writer.WriteLine("<hr>");
        CanWriteCanPrinciple(writer);
        CanWriteProtocolTable(writer, info.Brand);
        // Without the CAN option the general description and table 1 still appear; the recorder's
        // own channel tables are left out.
        if (info.HasCANOption()) CanWriteCanTables(writer, config);
    }
    // Outside the condition because the head is written in both cases; the opening tags are left
    // to WriteRegMapHead.
    writer.WriteLine("</BODY></HTML>");
}

// The factory number keeps the names of two recorders of one model apart.
std::string CanChannelMapFileName(const TRegConfig& config) {
    return rtl::Format("Карта каналов для протокола CAN %s №%u", config.Info.GetModelName(),
                       config.Info.FactoryNumber);
}

}  // namespace Configurator
