// Seeds of the configurator's readers and the loader's CSV index, made by
// their own writers where the program has one.

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "compare/Compareconfigs.h"
#include "configurator/core/CPMaster.h"
#include "configurator/core/Canchannelmap.h"
#include "configurator/core/Modbusregmap.h"
#include "confreport/Confightml.h"
#include "confreport/Htmlwriter.h"
#include "configurator/core/Ksxeditor.h"
#include "configurator/core/Massflow.h"
#include "configurator/core/Tablefunction.h"
#include "configurator/core/Textfiles.h"
#include "configurator/scheme/Mspictures.h"
#include "fuzz/Seeds.h"
#include "loader/Csvtapeindex.h"
#include "model/Regconfig.h"
#include "platform/Stream.h"
#include "platform/StringList.h"
#include "support/ConfigPageFixtures.h"
#include "support/MetafileForge.h"

namespace {

// Copies Size() bytes from the start of the stream's memory, wherever the stream's position
// stands, and passes the length explicitly so zero bytes in the middle survive.
std::string Written(rtl::TMemoryStream& stream) {
    return std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
}

// Reads a scratch file whole and then deletes it, so the seed folder keeps just what Put wrote.
// The path can be read once only; a file that can't be opened gives an empty string, not an error.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::remove(path.c_str());
    return bytes;
}

void TableFileSeeds() {
    TAITable table;
    // Count has to match the number of Points filled in below.
    table.Count = 3;
    table.Points[0] = {-10.0f, 0.0f};
    table.Points[1] = {0.5f, 12.25f};
    // 3.4e38 lies just under the largest float (about 3.4028e38), so the text carries a value at
    // the edge of the range.
    table.Points[2] = {100.0f, 3.4e38f};
    rtl::TMemoryStream out;
    WriteTableText(out, table);
    Put("fuzz_ai_table", "three", Written(out));
    Put("fuzz_ai_table", "bad-line", std::string("1;2\r\n3;x\r\n"));

    TRegUserTable user;
    user.Points = {{1.0f, 2.0f}, {2.5f, -1e-3f}, {1e6f, 7.0f}};
    rtl::TStringList lines;
    user.ExportToText(lines);
    std::string text;
    for (int i = 0; i < lines.Count(); ++i) text += lines[i] + "\n";
    Put("fuzz_user_table", "three", std::string(1, '\1') + text);
    // The BOM is a literal of its own because a hex escape takes every hex digit that follows:
    // joined up, \xBF would swallow the 1 of "1;2". The leading zero byte is built by count, since
    // "\0" as a C string would be empty.
    Put("fuzz_user_table", "bom-crlf", std::string(1, '\0') + "\xEF\xBB\xBF" "1;2\r\n3;4\r\n");

    TRegAIFlowParams flow;
    // The first three fractions are 30, 31 and 32, and every later component gets 0.5.
    for (unsigned k = 0; k < TRegAIFlowParams::ComponentCount; ++k) flow.SetFraction(k, k < 3 ? 30.0 + k : 0.5);
    rtl::TStringList composition;
    flow.ExportMR118(composition);
    rtl::TMemoryStream file;
    WriteTextLines(file, composition);
    Put("fuzz_gas_composition", "mixture", Written(file));
}

void ScriptFileSeeds() {
    using Configurator::TScriptEncoding;
    // The Cyrillic word makes the encodings differ in their bytes: its four letters take eight
    // bytes in UTF-8 and four in CP1251.
    const std::string text = std::string(Configurator::KsxTemplateText) + "// Тест\n";
    Put("fuzz_script_encoding", "utf8", Configurator::EncodeScriptText(text, TScriptEncoding::Utf8));
    Put("fuzz_script_encoding", "utf8-bom", Configurator::EncodeScriptText(text, TScriptEncoding::Utf8Bom));
    Put("fuzz_script_encoding", "cp1251", Configurator::EncodeScriptText(text, TScriptEncoding::Cp1251));
}

void FirmwareSeeds() {
    std::string image = "U208";
    // The cast keeps the low eight bits, so the values wrap: i = 36 gives 252 and i = 37 gives
    // 259, stored as 3. With the four leading characters the image is 128 bytes long.
    for (int i = 0; i < 124; ++i) image += static_cast<char>(i * 7);
    Put("fuzz_upgrade_image", "image", image);
}

// A reply to the request as a panel makes it: the request's head with
// the answer bit, `extra` more bytes, the sum and the end marker.
std::string PanelReply(CPMaster::TBaseCPMessage& message, std::uint8_t address, std::size_t extra) {
    // Framing fills message.Request, so it must come before the head is copied from it.
    CPMaster::TCPMaster::FrameRequest(address, message);
    std::string reply(message.Request, message.Request + 6);
    reply[1] = static_cast<char>(message.Request[1] | 0x80);
    for (std::size_t i = 0; i < extra; ++i) reply += static_cast<char>(0x40 + i);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(reply.data());
    // The sum skips byte 0 and runs over the changed head and the extra bytes, so it is taken
    // after both are in place. It is also taken before anything more is appended, as growing reply
    // may leave the bytes pointer dangling. The low byte goes out first: 0x1234 is sent as 34 12.
    const std::uint16_t sum = CPMaster::cp_checksum16(bytes + 1, reply.size() - 1);
    reply += static_cast<char>(sum & 0xFF);
    reply += static_cast<char>(sum >> 8);
    reply += static_cast<char>(CPMaster::CPEndMarker);
    return reply;
}

void DeviceReplySeeds() {
    const std::uint8_t address = 3;
    CPMaster::TCPFindCmd find;
    CPMaster::TCPReadBrightnessCmd readBrightness;
    CPMaster::TCPWriteBrightnessCmd writeBrightness(address);
    CPMaster::TCPWriteAddressBaudrateCmd writeAddress(address, address % 5);
    const struct {
        const char* Name;
        std::uint8_t Kind;
        // Points at the locals above; not const, because PanelReply frames the request inside the
        // message.
        CPMaster::TBaseCPMessage* Message;
        std::size_t Extra;  // reply length less 5
    } panels[] = {{"find", 0, &find, 0},
                  {"read-brightness", 1, &readBrightness, 25},
                  {"write-brightness", 2, &writeBrightness, 7},
                  {"write-address", 3, &writeAddress, 3}};
    for (const auto& p : panels)
        Put("fuzz_text_panel", p.Name, std::string{char(p.Kind), char(address)} + PanelReply(*p.Message, address, p.Extra));

    // Unit 1; a reply of 13 registers (flag, length, byte count, values), and a refusal.
    std::string registers = {0, 27, 0, 26};
    // Values go high byte first, so 200 becomes 00 C8. Thirteen registers make the 26 bytes
    // announced in the head, and 27 counts the byte count as well; one more register would need 28
    // and 29 there.
    for (std::uint16_t v : {200, 3, 0, 0, 0, 0, 5, 1, 0, 0, 0, 0, 0}) registers += {char(v >> 8), char(v & 0xFF)};
    Put("fuzz_kvd2", "registers", std::string(1, '\0') + registers);
    Put("fuzz_kvd2", "exception", std::string{0, 1, 1, 0, 2});
}

void PictureSeeds() {
    // QGuiApplication keeps a reference to argc and uses argv for as long as it lives, so these
    // are static like the application itself.
    static int argc = 1;
    static char name[] = "fuzz_seeds";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The platform plugin is chosen while the application is constructed, so the variable has to
    // be set before this line; offscreen lets it run without a display.
    static QGuiApplication app(argc, argv);
    QImage image(7, 5, QImage::Format_RGB32);
    image.fill(Qt::red);
    // Set after the fill, which would paint over it: one blue pixel in the centre of the 7 by 5
    // red image.
    image.setPixel(3, 2, qRgb(0, 0, 255));
    const struct {
        const char* Name;
        Configurator::TMSPictureType Type;
    } raster[] = {{"bmp", Configurator::mptBmp}, {"png", Configurator::mptPng}, {"jpeg", Configurator::mptJpeg},
                  {"gif", Configurator::mptGif}};
    for (const auto& r : raster) {
        const std::string path = SeedFolder() + "/picture." + r.Name;
        std::string error;
        // GIF stores palette indexes, at most 256 colours, so the RGB image is converted to an
        // indexed one first.
        const QImage written = r.Type == Configurator::mptGif ? image.convertToFormat(QImage::Format_Indexed8) : image;
        // A failed write ends the whole process with status 1, so the seeds that come later are
        // not made.
        if (!Configurator::WriteSchemePicture(written, QString::fromStdString(path), r.Type, error)) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
            std::exit(1);
        }
        // The picture type goes in front as one byte, followed by the file's contents; FileBytes
        // removes the scratch picture.
        Put("fuzz_scheme_picture", r.Name, std::string(1, char(r.Type)) + FileBytes(path));
    }
    Put("fuzz_scheme_picture", "emf", std::string(1, char(Configurator::mptEmf)) + forge::RedRectangleEmf());
    Put("fuzz_scheme_picture", "wmf", std::string(1, char(Configurator::mptWmf)) + forge::RedRectangleWmf());
}

void CsvIndexSeeds() {
    TCsvTapeIndex index;
    index.Settings = "ch=AI1,AI2\nenc=UTF8";
    index.Size = 123456;
    index.Add(1234, 0x80000001u, {45000.25, 45000.5});
    // Repeats the first two arguments of the entry before with a later range, while the third
    // entry differs in both and has a range of zero length.
    index.Add(1234, 0x80000001u, {45001.0, 45001.125});
    index.Add(77, 2, {45000.0, 45000.0});
    const std::string path = SeedFolder() + "/data.csv.index";
    index.Save(path);
    // The selector, then the wanted window's ends in 64ths of a day.
    const std::string window = {0, 0x10, char(0xF2), 0x2B, 0, 0x48, char(0xF2), 0x2B, 0};
    // The ends are stored low byte first: 10 F2 2B 00 is 0x2BF210 = 2880016, and divided by 64
    // that is 45000.25; 48 F2 2B 00 gives 45001.125. The window thus runs from the start of the
    // first entry to the end of the second, and the third, at 45000.0, lies before it.
    Put("fuzz_csv_index", "three", window + FileBytes(path));
}

}  // namespace

// The pages the HTML pane shows, by their writers, and two of rough HTML;
// the first byte picks the widths they are laid out at.
void PageSeeds() {
    auto config = testsupport::RichFixture(RegVersion(2, 1, 151, 2));
    config->Info.Options |= 1u << 7;  // CAN
    for (TRegUserTable& t : config->UserTables.Tables) t.Points = {{0.5f, 10}, {1.5f, 20}};
    // Starts from the same fixture but without the option bit and table points given to config, so
    // the comparison page has those differences to show besides the label.
    auto other = testsupport::RichFixture(RegVersion(2, 1, 151, 2));
    other->AI[0].Label = "Давление";
    const auto put = [](const char* name, const std::string& page) { Put("fuzz_html_page", name, "\x05" + page); };
    // One writer for each page, so no page's text runs into the next.
    TStringWriter view, modbus, can;
    ConfigToHtml(*config, "котельная.rcf", &view);
    put("config-view", view.Text());
    Configurator::BuildModbusRegMapHtml(modbus, *config);
    put("modbus-map", modbus.Text());
    Configurator::BuildCanChannelMapHtml(can, *config);
    put("can-map", can.Text());
    std::string comparison;
    CompareConfigsToHtml(*config, *other, "котельная.cfg", comparison, "TCP 127.0.0.1:502");
    put("comparison", comparison);
    // Unquoted attributes, a table nested in a cell, and a rowspan of 3 in the inner table's last
    // row, which reaches past its end.
    put("rough",
        "<html><head><style>td.a{color:red;border:1px solid #000;padding:2px} #x{font-weight:bold} p b{font-size:120%}"
        "</style></head><body bgcolor=#ffffee><h2 id=top>Title</h2><p>Text &amp; <b>bold</b> <a href=\"#end\">link</a>"
        "<br>line</p><table border=1 cellspacing=0 cellpadding=3 width=100%><caption>Cap</caption><tr><th colspan=2>H"
        "</th></tr><tr><td class=a rowspan=2>a</td><td nowrap>b c d</td></tr><tr><td>x<table border=1><tr><th>x</th>"
        "<th>y</th></tr><tr><td>1</td><td rowspan=3>2</td></tr></table>after</td></tr></table><hr><a name=end></a>"
        "<p id=x>end</p></body></html>");
    // End tags of cells, rows and list items are left out, the colspan of 3 is wider than the two
    // cells above it, and &bogus; names no known entity.
    put("loose", "<table><tr><td>a<td>b<tr><td colspan=3>c</table><ul><li>one<li>two</ul><pre>  code\n  here</pre>"
                 "<font color=blue face=mono>f</font>&#x41;&#1092;&nbsp;&laquo;&bogus;");
}

// The groups don't use each other's results, but PictureSeeds can exit the process, in which case
// CsvIndexSeeds never runs.
void ConfiguratorFileSeeds() {
    PageSeeds();
    TableFileSeeds();
    ScriptFileSeeds();
    FirmwareSeeds();
    DeviceReplySeeds();
    PictureSeeds();
    CsvIndexSeeds();
}
