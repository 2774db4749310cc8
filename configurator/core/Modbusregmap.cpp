// The Modbus register map page. Addresses are the 0-based ones a request
// carries, the same the live measurement polls.
#include "configurator/core/Modbusregmap.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/Crc16.h"
#include "confreport/Htmlwriter.h"
#include "configurator/core/Regmappage.h"
#include "model/Regconfig.h"
#include "platform/Format.h"
#include "platform/Numbers.h"

namespace Configurator {

namespace {

// Firmware versions at which the map changes, compared as plain numbers with the device's version.
// A limit is the first version with the new layout; as an upper bound it is exclusive.
constexpr std::uint32_t MapV1_0 = RegVersion(1, 0, 0, 0);
constexpr std::uint32_t MapV1_6_8 = RegVersion(1, 6, 8, 0);
constexpr std::uint32_t MapV1_10_13 = RegVersion(1, 10, 13, 0);
constexpr std::uint32_t MapV2_0 = RegVersion(2, 0, 0, 0);
constexpr std::uint32_t MapV2_0_15 = RegVersion(2, 0, 15, 0);
constexpr std::uint32_t MapV2_1_25 = RegVersion(2, 1, 25, 0);
constexpr std::uint32_t MapV2_1_28 = RegVersion(2, 1, 28, 0);
constexpr std::uint32_t MapV2_1_90 = RegVersion(2, 1, 90, 0);
constexpr std::uint32_t MapV2_1_114 = RegVersion(2, 1, 114, 0);
constexpr std::uint32_t MapV2_1_160_3 = RegVersion(2, 1, 160, 3);

constexpr const char* ModbusSiteLink = "https://modbus.org/";
constexpr const char* Ieee754Link = "https://ru.wikipedia.org/wiki/IEEE_754-2008";
constexpr const char* SingleLink = "https://ru.wikipedia.org/wiki/Число_одинарной_точности";
constexpr const char* DoubleLink = "https://ru.wikipedia.org/wiki/Число_двойной_точности";
constexpr const char* MapStateText = "состояние: 0 - разомкнут; 1 - замкнут";

// What the section writers share for one page. It holds references, so it must not outlive the
// writer or the configuration; the version and the channel counts are taken once, so the sections
// agree with each other.
struct TMapContext {
    TTextWriter& W;
    const TRegConfig& Config;
    std::uint32_t Fw;
    TRegMapCounts N;
};

// Two separate ranges: 1.10.13 up to but not including 2.0, and again from 2.1.25. Versions
// between them, such as 2.0.15, have no float64 registers. MapTotaliserDoubleRows tests the same
// ranges, so a change here must be made there too, or the type table and the rows disagree.
bool MapHasDoubles(std::uint32_t fw) { return (fw >= MapV1_10_13 && fw < MapV2_0) || fw >= MapV2_1_25; }

// Two upper-case digits a byte with a space between bytes and none in front: 0x0A, 0x04 gives "0A
// 04". No bytes give an empty string.
std::string MapHexBytes(const std::uint8_t* bytes, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += rtl::Format(i ? " %.2X" : "%.2X", unsigned(bytes[i]));
    return text;
}

// A frame's text with its CRC appended low byte first, as it goes on the wire.
std::string MapFrameText(const std::uint8_t* bytes, std::size_t count) {
    const std::uint16_t crc = ModbusMaster::CalcCRC16(bytes, count);
    // A CRC of 0x1234 is shown as "34 12".
    const std::uint8_t tail[2] = {std::uint8_t(crc & 0xFF), std::uint8_t(crc >> 8)};
    return MapHexBytes(bytes, count) + " " + MapHexBytes(tail, 2);
}

// The worked example of the float32c type: function 04 reading two
// registers from address 6 of unit 0x0A.
std::string MapFloat32cExample() {
    // Unit, function, start address 0x0006 and register count 0x0002, the 16-bit fields high byte
    // first. The CRC is left out here because MapFrameText computes it.
    static constexpr std::uint8_t request[] = {0x0A, 0x04, 0x00, 0x06, 0x00, 0x02};
    // Unit, function, the byte count 4, then the two registers 0x1DF1 and 0x4389.
    static constexpr std::uint8_t reply[] = {0x0A, 0x04, 0x04, 0x1D, 0xF1, 0x43, 0x89};
    // Register 1 carries bits 0-15, register 2 bits 16-31, each high byte first.
    const std::uint32_t bits = std::uint32_t(reply[5]) << 24 | std::uint32_t(reply[6]) << 16 |
                               std::uint32_t(reply[3]) << 8 | reply[4];
    // With the reply above bits is 0x43891DF1: sign 0, exponent 135 - 127 = 8, which makes the
    // value about 274.233917.
    float value = 0;
    // Copying the bytes reads the bit pattern as a float without breaking the aliasing rules,
    // which a pointer cast would do.
    std::memcpy(&value, &bits, sizeof value);
    return rtl::Format("Пример: чтение функцией 04 двух регистров с адреса 6 устройства с адресом 0x0A.<BR>"
                       "Запрос: %s<BR>Ответ: %s<BR>Значение: %s",
                       MapFrameText(request, sizeof request), MapFrameText(reply, sizeof reply),
                       rtl::FloatToStrF(value, rtl::ffFixed, 15, 6));
}

// The serial line part is the same for all versions. The TCP/IP document and the Ethernet table
// both depend on firmware 2.0, so the two tests have to change together.
void MapWriteConformance(const TMapContext& c) {
    TTextWriter& w = c.W;
    w.WriteLine("<H2><A NAME=\"id_conformance\"></A>Соответствие спецификации протокола Modbus</H2>");
    w.WriteLineFmt("<P>Регистратор поддерживает протокол <A HREF=\"%s\">Modbus</A> в соответствии с "
                   "документами организации Modbus: «MODBUS Application Protocol V1.1», «MODBUS over Serial "
                   "Line V1.0»%s.</P>",
                   ModbusSiteLink, c.Fw >= MapV2_0 ? ", «MODBUS Messaging on TCP/IP Implementation Guide V1.0b»" : "");
    w.WriteLine("<TABLE BORDER=1 CELLSPACING=0 CELLPADDING=2>");
    w.WriteLine("<CAPTION ALIGN=left><B>Интерфейс связи: RS-485</B></CAPTION>");
    static constexpr std::array<std::pair<const char*, const char*>, 6> serial{{
        {"Протокол передачи", "Modbus RTU"},
        {"Адресация", "конфигурируемый адрес от 1 до 247"},
        {"Поддержка широковещательных сообщений", "да"},
        {"Скорость передачи", "1200 - 115200 бод"},
        {"Контроль четности", "нет, нечетный, четный"},
        {"Количество стоп бит", "1, 2"},
    }};
    for (const auto& [name, value] : serial) w.WriteLineFmt("<TR><TD>%s</TD><TD>%s</TD></TR>", name, value);
    w.WriteLine("</TABLE>");
    if (c.Fw >= MapV2_0) {
        w.WriteLine("<BR><TABLE BORDER=1 CELLSPACING=0 CELLPADDING=2>");
        w.WriteLine("<CAPTION ALIGN=left><B>Интерфейс связи: Ethernet</B></CAPTION>");
        w.WriteLine("<TR><TD>Протокол передачи</TD><TD>Modbus/TCP</TD></TR>");
        w.WriteLine("<TR><TD>Порт</TD><TD>502 (TCP)</TD></TR>");
        w.WriteLine("</TABLE>");
    }
}

void MapWriteDataTypes(const TMapContext& c) {
    TTextWriter& w = c.W;
    w.WriteLine("<H2><A NAME=\"id_datatypes\"></A>Организация данных</H2>");
    w.WriteLine("<P>Спецификация Modbus делит данные устройства на четыре вида регистров: дискретные входы и "
                "флаги (coils) по одному биту, входные регистры и регистры хранения по 16 бит. Регистратор "
                "отображает на них свои каналы так, как показано в таблицах ниже.</P>");
    w.WriteLine("<TABLE BORDER=1 CELLSPACING=0 CELLPADDING=2>");
    w.WriteLine("<CAPTION ALIGN=left><B>Типы регистров по спецификации Modbus</B></CAPTION>");
    w.WriteLine("<THEAD><TR><TH>Тип регистра</TH><TH>Размер</TH><TH>Доступ</TH><TH>Данные</TH></TR></THEAD>");
    // The first column holds link targets: the part after # must equal the anchor its section
    // passes to MapWriteSectionStart, or the link leads nowhere.
    static constexpr std::array<std::array<const char*, 5>, 4> kinds{{
        {"#id_discreteinputs", "Discrete Input", "1 бит", "только чтение", "дискретные входы"},
        {"#id_coils", "Coil", "1 бит", "чтение и запись", "дискретные выходы"},
        {"#id_inputreg", "Input Register", "16 бит", "только чтение", "аналоговые входы"},
        {"#id_holdingreg", "Holding Register", "16 бит", "чтение и запись", "аналоговые выходы"},
    }};
    for (const auto& k : kinds)
        w.WriteLineFmt("<TR><TD><A HREF=\"%s\">%s</A></TD><TD>%s</TD><TD>%s</TD><TD>%s</TD></TR>", k[0], k[1], k[2],
                       k[3], k[4]);
    w.WriteLine("</TABLE>");
    w.WriteLine("<p>Данные в регистрах могут иметь следующие типы:</p>");
    // The bare percent sign is why this line does not go through WriteLineFmt, where it would
    // start a conversion.
    w.WriteLine("<TABLE BORDER=1 CELLSPACING=0 CELLPADDING=2 WIDTH=100%>");
    w.WriteLine("<CAPTION ALIGN=left><B>Типы данных</B></CAPTION>");
    w.WriteLine("<THEAD><TR><TH>Тип</TH><TH>Описание</TH></TR></THEAD>");
    w.WriteLine("<TR><TD ALIGN=center VALIGN=top>bit</TD><TD>Один бит: 0 - «Разомкнуто», 1 - «Замкнуто».</TD></TR>");
    w.WriteLine("<TR><TD ALIGN=center VALIGN=top>uint16</TD><TD>Целое без знака в одном регистре, от 0 до "
                "65535.</TD></TR>");
    w.WriteLine("<TR><TD ALIGN=center VALIGN=top>int16</TD><TD>Целое со знаком в одном регистре, от -32768 до "
                "32767, в дополнительном коде.</TD></TR>");
    w.WriteLine("<TR><TD ALIGN=center VALIGN=top>uint32</TD><TD>Целое без знака в двух последовательных "
                "регистрах.</TD></TR>");
    w.WriteLineFmt("<TR><TD ALIGN=center VALIGN=top>float32c</TD><TD>Число с плавающей точкой "
                   "<A HREF=\"%s\">IEEE-754</A> <A HREF=\"%s\">одинарной точности</A> в двух последовательных "
                   "регистрах: регистр 1 содержит биты 8-15, затем 0-7; регистр 2 - знак и порядок (биты 24-31), "
                   "затем биты 16-23. Некоторые устройства называют такой порядок байтов «1-0-3-2». Обрыв датчика "
                   "передается как NaN (0x7FC00000).<BR>%s</TD></TR>",
                   Ieee754Link, SingleLink, MapFloat32cExample());
    // The float64 type is described only for firmware whose map can contain such rows.
    if (MapHasDoubles(c.Fw))
        w.WriteLineFmt("<TR><TD ALIGN=center VALIGN=top>float64</TD><TD>Число с плавающей точкой "
                       "<A HREF=\"%s\">IEEE-754</A> <A HREF=\"%s\">двойной точности</A> в четырех последовательных "
                       "регистрах; байты регистров по порядку: биты 8-15 и 0-7, 24-31 и 16-23, 40-47 и 32-39, "
                       "56-63 и 48-55.</TD></TR>",
                       Ieee754Link, DoubleLink);
    w.WriteLine("</TABLE>");
}

// A section's heading, its commands and the start of its table.
void MapWriteSectionStart(const TMapContext& c, const char* anchor, const char* name, const char* commands,
                       const char* col2) {
    c.W.WriteLineFmt("<H2><A NAME=\"%s\"></A>%s</H2>", anchor, name);
    c.W.WriteLineFmt("<P>Поддерживаемые команды: %s.</P>", commands);
    // The table is left open: the caller adds its rows through a TRegMapTable and then writes the
    // closing TBODY and TABLE tags itself.
    WriteRegMapTableStart(c.W, rtl::Format("Карта регистров &quot;%s&quot;", name), "Адрес регистра", col2,
                          "Значение");
}

// Six registers from address 80 to 85, in the order of the texts: hours at 80, the year at 85. The
// input registers and the holding registers both use this block at the same addresses, so an edit
// here changes both sections.
void MapClockRows(TRegMapTable& t) {
    static constexpr const char* texts[] = {
        "Время регистратора: часы (0 - 23)",  "Время регистратора: минуты (0 - 59)",
        "Время регистратора: секунды (0 - 59)", "Время регистратора: день (1 - 31)",
        "Время регистратора: месяц (1 - 12)", "Время регистратора: год (2000 - 2064)",
    };
    for (std::uint32_t k = 0; k < 6; ++k) t.TypedRow(80 + k, "uint16", texts[k]);
}

// The totaliser count comes from the device information and the records from the configuration. An
// index past the records gives an empty text instead of reading beyond the vector.
std::string MapTotaliserDesc(const TRegConfig& config, std::uint32_t c) {
    return c < config.TTL.size() ? NamedDescText(config.TTL[c].NameText(), config.TTL[c].Label) : std::string();
}

template <class T>
std::string MapBlockDesc(const rtl::TStringList& names, const std::vector<T>& records, std::uint32_t c) {
    // Names come from the device information and labels from the configuration's records. The two
    // lists can differ in length, so each is checked on its own and a missing half is passed on as
    // an empty string.
    const std::string name = c < std::uint32_t(names.Count()) ? names[int(c)] : std::string();
    return NamedDescText(name, c < records.size() ? records[c].Label : std::string());
}

// Named rows for the first min(count, limit) items, reserves up to the limit.
template <class Describe>
void MapBlockRows(TRegMapTable& t, std::uint32_t base, std::uint32_t step, std::uint32_t count, std::uint32_t limit,
               bool doubles, Describe describe) {
    // Base 100, step 2, count 3 and limit 4 give named rows at 100, 102 and 104 and a reserve at
    // 106. Items beyond the limit get no row. The step has to match the type's width in registers:
    // 2 for a float, 4 for a double.
    for (std::uint32_t c = 0; c < limit; ++c) {
        const std::uint32_t a = base + step * c;
        if (c < count)
            doubles ? t.DoubleRow(a, describe(c)) : t.FloatRow(a, describe(c));
        else
            doubles ? t.ReserveDoubleRow(a) : t.ReserveRow(a);
    }
}

// Float values of totalisers, summators and counters from address 100 on. Firmware from 1.10.13 to
// below 2.0 has room for four totalisers; from 2.1.25 there is room for eight, and the other two
// kinds appear. Versions between these ranges get no rows here.
void MapTotaliserFloatRows(const TMapContext& c, TRegMapTable& t) {
    const TRegInfo& info = c.Config.Info;
    auto ttl = [&c](std::uint32_t k) { return MapTotaliserDesc(c.Config, k); };
    if (c.Fw >= MapV1_10_13 && c.Fw < MapV2_0 && info.TotaliserCount != 0) {
        t.Separator();
        MapBlockRows(t, 100, 2, info.TotaliserCount, 4, false, ttl);
    }
    if (c.Fw < MapV2_1_25) return;
    if (info.TotaliserCount != 0) {
        t.Separator();
        // Eight floats fill addresses 100 to 115.
        MapBlockRows(t, 100, 2, info.TotaliserCount, 8, false, ttl);
    }
    if (info.SummatorCount != 0) {
        t.Separator();
        // Four summators take 100 to 107 and four counters 108 to 115, the same span as the eight
        // totalisers. A block is written only when the device information gives it a count.
        MapBlockRows(t, 100, 2, info.SummatorCount, 4, false,
                  [&c](std::uint32_t k) { return MapBlockDesc(c.Config.Info.SummatorNames, c.Config.SM, k); });
    }
    if (info.CounterCount != 0)
        MapBlockRows(t, 108, 2, info.CounterCount, 4, false,
                  [&c](std::uint32_t k) { return MapBlockDesc(c.Config.Info.CounterNames, c.Config.CT, k); });
}

void MapTotaliserDoubleRows(const TMapContext& c, TRegMapTable& t) {
    const std::uint32_t n = c.Config.Info.TotaliserCount;
    if (n == 0) return;
    // Zero stands for firmware without double registers and ends the method before a separator is
    // written.
    std::uint32_t limit = 0;
    if (c.Fw >= MapV1_10_13 && c.Fw < MapV2_0)
        limit = 4;
    else if (c.Fw >= MapV2_1_25)
        limit = c.Fw >= MapV2_1_90 ? 16 : 8;
    if (limit == 0) return;
    t.Separator();
    // Four registers a value: a limit of 4 ends at address 155, 8 at 171 and 16 at 203.
    MapBlockRows(t, 140, 4, n, limit, true, [&c](std::uint32_t k) { return MapTotaliserDesc(c.Config, k); });
}

// Writes the blocks in rising address order: inputs from 0, device data at 60, the clock at 80,
// floats at 100, further inputs at 120, doubles at 140 and the joint block at 318. The fixed bases
// leave no slack in places, for example 120 to 139 ends right before the doubles, so a block
// cannot grow without checking its neighbour.
void MapInputRegisters(const TMapContext& c) {
    MapWriteSectionStart(c, "id_inputreg", "Input registers", "04 (Read Input Registers)", "Тип данных");
    TRegMapTable t(c.W);
    const std::uint32_t nAI = c.N.AI;
    // Only the first 22 inputs fit here, at addresses 0 to 43; later ones follow at 120.
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(nAI, 22); ++i) t.FloatRow(2 * i, ChannelDescText(c.Config, i));
    // Does nothing when there are 22 inputs or more, as the loop then starts at or past its end.
    if (c.Fw >= MapV2_0)
        for (std::uint32_t i = nAI; i < 22; ++i) t.ReserveRow(2 * i);
    t.Separator();
    t.ListRow(60, 2, "uint32", "Заводской номер регистратора");
    t.ListRow(62, 2, "uint32", "Версия ПО регистратора");
    if (c.Fw >= MapV1_6_8) {
        t.Separator();
        MapClockRows(t);
    }
    MapTotaliserFloatRows(c, t);
    if (c.Fw >= MapV2_0) {
        t.Separator();
        // Inputs 22 to 31 go to addresses 120 to 139. With 25 inputs, 22 to 24 are named at 120,
        // 122 and 124 and the rest up to 138 is reserve.
        const std::uint32_t upper = std::min<std::uint32_t>(nAI, 32);
        for (std::uint32_t j = std::min<std::uint32_t>(nAI, 22); j < upper; ++j)
            t.FloatRow(120 + 2 * (j - 22), ChannelDescText(c.Config, j));
        // With 10 inputs upper is 10, and the max starts the reserves at 22. Without it j - 22
        // would wrap around in unsigned arithmetic.
        for (std::uint32_t j = std::max<std::uint32_t>(upper, 22); j < 32; ++j) t.ReserveRow(120 + 2 * (j - 22));
    }
    MapTotaliserDoubleRows(c, t);
    if (c.Fw >= MapV2_1_28) {
        t.Separator();
        // One running position for inputs and outputs together, so the outputs follow the last
        // input without a gap: with 10 inputs the first output stands at 318 + 20 = 338. This
        // block lists all inputs, also those past 32.
        std::uint32_t position = 0;
        for (std::uint32_t i = 0; i < nAI; ++i, ++position) t.FloatRow(318 + 2 * position, ChannelDescText(c.Config, i));
        for (std::uint32_t j = 0; j < c.N.AO; ++j, ++position)
            t.FloatRow(318 + 2 * position, AnalogOutputDescText(c.Config, j));
        // Reserves fill up to 64 positions, the last at address 444. Once 64 or more are in use,
        // none are added.
        if (c.Fw >= MapV2_1_114)
            for (; position < 64; ++position) t.ReserveRow(318 + 2 * position);
    }
    c.W.WriteLine("</TBODY></TABLE>");
}

// Needs both that the device offers state control and that it is switched on. The holding
// registers and the coils use the same test, so their extra blocks appear together.
bool MapHasStateControl(const TRegConfig& config) {
    return config.Info.HasChannelStateControl() && config.Info.IsChannelStateControlEnabled();
}

void MapAIStateControlRows(const TMapContext& c, TRegMapTable& t) {
    t.CaptionRow("Управление состоянием аналоговых входов");
    // Collected once and walked three times, so the rows come out grouped by block and in rising
    // address order instead of channel by channel.
    std::vector<std::uint32_t> manual;
    for (std::uint32_t j = 0; j < c.N.AI && j < c.Config.AI.size(); ++j)
        if (c.Config.AI[j].IsManualWithDefault()) manual.push_back(j);
    // Addresses depend on the channel's own index, not on its place in the list: channel 5 has
    // 1010, 1305 and 1505 even when it is the only one.
    for (std::uint32_t j : manual) t.FloatRow(1000 + 2 * j, ChannelDescText(c.Config, j));
    for (std::uint32_t j : manual) t.TypedRow(1300 + j, "uint16", ChannelDescText(c.Config, j));
    for (std::uint32_t j : manual) t.TypedRow(1500 + j, "int16", ChannelDescText(c.Config, j));
    if (manual.empty()) t.CaptionRow("Нет аналоговых входов, настроенных на управление через Modbus Slave");
}

void MapHoldingRegisters(const TMapContext& c) {
    MapWriteSectionStart(c, "id_holdingreg", "Holding registers",
                      "03 (Read Holding Registers), 16 (0x10, Write Multiple registers), "
                      "23 (0x17, Read/Write Multiple registers)",
                      "Тип данных");
    TRegMapTable t(c.W);
    // Always 32 places, addresses 0 to 63; those past the configured outputs are marked as
    // reserve.
    MapBlockRows(t, 0, 2, c.N.AO, 32, false, [&c](std::uint32_t j) { return AnalogOutputDescText(c.Config, j); });
    if (c.Fw >= MapV2_0_15) {
        // The same addresses as the clock among the input registers, here for setting it. Reading
        // starts with firmware 1.6.8, setting with 2.0.15.
        t.CaptionRow("Установка часов регистратора");
        MapClockRows(t);
    }
    if (MapHasStateControl(c.Config)) MapAIStateControlRows(c, t);
    c.W.WriteLine("</TBODY></TABLE>");
}

void MapDiscreteInputs(const TMapContext& c) {
    MapWriteSectionStart(c, "id_discreteinputs", "Discrete inputs", "02 (Read Discrete Inputs)", "Канал");
    TRegMapTable t(c.W);
    const std::uint32_t nDI = c.N.DI;
    // One bit per input at its own number, limited to 32. Further inputs can only show up in the
    // block from 100 on.
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(nDI, 32); ++i)
        t.NumberRow(i, ChannelInputDescText(c.Config, i), MapStateText);
    if (c.Fw >= MapV2_0)
        for (std::uint32_t i = std::min<std::uint32_t>(nDI, 32); i < 32; ++i) t.NumberRow(i, "-", "0");
    if (c.Fw >= MapV2_1_160_3) {
        // The block has a fixed size of 32 or 64 groups, not one per input: 33 inputs already give
        // 64 groups, and the unused ones are filled with dashes.
        const std::uint32_t groups = nDI <= 32 ? 32 : 64;
        for (std::uint32_t m = 0; m < groups; ++m) {
            // Three bits a group: group 0 has 100 to 102, group 31 has 193 to 195 and group 63 has
            // 289 to 291.
            const std::uint32_t a = 100 + 3 * m;
            const bool real = m < nDI;
            const std::string name = real ? ChannelInputDescText(c.Config, m) : "-";
            t.NumberRow(a, name, real ? MapStateText : "0");
            t.NumberRow(a + 1, name, "0");
            t.NumberRow(a + 2, name, "0");
        }
    }
    c.W.WriteLine("</TBODY></TABLE>");
}

void MapCoils(const TMapContext& c) {
    MapWriteSectionStart(c, "id_coils", "Coils",
                      "01 (Read Coils), 05 (Write Single Coil), 15 (0x0F, Write Multiple Coils)", "Канал");
    TRegMapTable t(c.W);
    // The row count follows the firmware, not the configuration; places without an output show a
    // dash and 0.
    const std::uint32_t n = c.Fw >= MapV2_0 ? 32 : 16;
    for (std::uint32_t i = 0; i < n; ++i)
        if (i < c.N.DO)
            t.NumberRow(i, DiscreteOutputDescText(c.Config, i), MapStateText);
        else
            t.NumberRow(i, "-", "0");
    if (MapHasStateControl(c.Config)) {
        t.CaptionRow("Управление состоянием дискретных входов");
        bool any = false;
        // Bounded by the device's count, by 64 and by the records present, so that DI[i] is never
        // read past its end. Input 7 gets address 1007.
        for (std::uint32_t i = 0; i < std::min<std::uint32_t>(c.N.DI, 64) && i < c.Config.DI.size(); ++i)
            if (c.Config.DI[i].IsManualSet()) {
                t.NumberRow(1000 + i, ChannelInputDescText(c.Config, i), MapStateText);
                any = true;
            }
        // Keeps the caption above from standing over an empty block.
        if (!any) t.CaptionRow("Нет дискретных входов, настроенных на управление через Modbus Slave");
    }
    c.W.WriteLine("</TBODY></TABLE>");
}

}  // namespace

// Chooses the sections by firmware version. Version 0 means there is no device information, and
// then all sections drop out. Input registers need 1.0 and holding registers 2.0, while both bit
// sections appear for any other version. WriteRegMapHead has to come first and the closing tags
// last, since the sections write only fragments in between.
void BuildModbusRegMapHtml(TTextWriter& writer, const TRegConfig& config) {
    const TMapContext c{writer, config, config.Info.FirmwareVersion, RegMapCounts(config)};
    WriteRegMapHead(writer, ModbusRegMapTitle, "3px", "");
    if (c.Fw != 0) {
        WriteRegMapDeviceTable(writer, config);
        writer.WriteLine("<hr></hr>");
        MapWriteConformance(c);
        MapWriteDataTypes(c);
    }
    writer.WriteLine("<hr></hr>");
    if (c.Fw >= MapV1_0) MapInputRegisters(c);
    if (c.Fw >= MapV2_0) MapHoldingRegisters(c);
    if (c.Fw != 0) {
        MapDiscreteInputs(c);
        MapCoils(c);
    }
    writer.WriteLine("</BODY></HTML>");
}

std::string ModbusRegMapFileName(const TRegConfig& config) {
    return rtl::Format("Карта регистров Modbus %s №%u", config.Info.GetModelName(), config.Info.FactoryNumber);
}

}  // namespace Configurator
