/*
 * Runs the exchanges of the panel settings dialog and builds the entries of the text picker. Both
 * exchanges take a scoped port session, send their commands through the master's Transact and turn
 * result codes into messages for the caller to show. Brightness passes through a pair of
 * conversions between track bar position and byte, and a speed code is an index into the shared
 * rate table. The picker side makes captions from the device's channel lists, and the insertion
 * function later turns a chosen caption into panel syntax, so both must agree on the page order.
 */
#include "configurator/core/Cppaneldialogs.h"

#include <algorithm>

#include "configurator/core/CPMaster.h"
#include "model/Registratorinfo.h"
#include "platform/Format.h"

namespace Configurator {

namespace {

constexpr const char* CPConnectErrorText = "Connect error [%d]";
constexpr const char* CPReadErrorText = "Ошибка чтения [%d]";
constexpr const char* CPBrightnessWriteErrorText = "Ошибка записи {1} [%d]";
constexpr const char* CPAddressWriteErrorText = "Ошибка записи {2} [%d]";
constexpr const char* CPAddressUnconfirmedText =
    "Табло не подтвердило смену адреса и скорости [%d]. Проверьте связь с новыми параметрами.";
constexpr const char* CPNoSpeedText = "Выберите скорость";

// Reply bytes 7 to 30 of the read are the brightness places.
constexpr std::size_t CPFirstBrightnessByte = 7;

TCPPanelMessage CPError(const char* format, int result) {
    return {TCPPanelMessage::Error, rtl::Format(format, result)};
}

// The port stays open only for the one action.
struct TCPPortSession {
    // The result of Open is kept rather than thrown, so each caller must test Opened before its
    // first Transact.
    explicit TCPPortSession(CPMaster::TCPMaster& master) : Master(master), Opened(master.Open()) {}
    // Runs on every return path, after the returned message is built, and also when Open reported
    // an error.
    ~TCPPortSession() { Master.Close(); }
    CPMaster::TCPMaster& Master;
    int Opened;
};

}  // namespace

const char* const CPPickerHelpText =
    "Формат значения:\n"
    "\"%\" [\"-\"] [width] [\".\" prec] channel index\n"
    "   \"-\" - выравнивание по правому краю\n"
    "   width - количество отображаемых разрядов (опционально)\n"
    "   prec - количество разрядов после десятичного разделителя (опционально)\n"
    "   channel:\n"
    "     a - значение АВ\n"
    "     e - значение АЕ\n"
    "     d - значение ДВ\n"
    "     r - значение Р\n"
    "   index - индекс канала\n"
    "\n"
    "\\n - перенос строки\n"
    "\\0 \\1 \\2 \\3 \\4 - размер шрифта (8, 12, 16, 24, 32)";

int CPSpeedCode(std::uint32_t baudRate) {
    // The position in the table is the code itself, so reordering the rates changes what is sent:
    // 38400 gives 2, while 14400 is not found and gives -1.
    const auto* at = std::find(std::begin(CPPanelSpeeds), std::end(CPPanelSpeeds), baudRate);
    return at == std::end(CPPanelSpeeds) ? -1 : int(at - std::begin(CPPanelSpeeds));
}

int CPBrightnessOfByte(std::uint8_t value) {
    // Must come before the clamp, which would otherwise turn 255 into 31 instead of -1.
    if (value == 0xFF) return CPBrightnessMin;
    return std::min<int>(value, CPBrightnessMax);
}

// The mask maps -1 to 255, the value the reading side turns back into -1; positions 0 to 31 pass
// unchanged.
std::uint8_t CPByteOfBrightness(int position) { return std::uint8_t(position & 0xFF); }

TCPPanelRead ReadPanelBrightness(CPMaster::TCPMaster& master, std::uint8_t address) {
    TCPPortSession port(master);
    if (port.Opened != CPMaster::cpOk) return {std::nullopt, CPError(CPConnectErrorText, port.Opened)};
    CPMaster::TCPReadBrightnessCmd read;
    if (const int result = master.Transact(address, read); result != CPMaster::cpOk)
        return {std::nullopt, CPError(CPReadErrorText, result)};
    // One place stands for the whole panel here: only the first brightness byte of the reply is
    // looked at.
    return {CPBrightnessOfByte(read.Reply[CPFirstBrightnessByte]), std::nullopt};
}

std::vector<TCPPanelMessage> WritePanelSettings(CPMaster::TCPMaster& master, std::uint8_t address, int brightness,
                                                int newAddress, int speedCode) {
    // Also refuses codes past the end of the table (5 and up with five rates), and does so before
    // the port is opened.
    if (speedCode < 0 || speedCode >= int(std::size(CPPanelSpeeds)))
        return {{TCPPanelMessage::Error, CPNoSpeedText}};
    TCPPortSession port(master);
    if (port.Opened != CPMaster::cpOk) return {CPError(CPConnectErrorText, port.Opened)};
    std::vector<TCPPanelMessage> messages;
    CPMaster::TCPWriteBrightnessCmd write(CPByteOfBrightness(brightness));
    // A failed brightness write is only noted; the address and speed command still goes out, so
    // one call can return two messages.
    if (const int result = master.Transact(address, write); result != CPMaster::cpOk)
        messages.push_back(CPError(CPBrightnessWriteErrorText, result));
    // Sent last because a panel that accepts it may stop answering at the old address and speed.
    // The address is narrowed to a byte, so the caller has to pass one that fits.
    CPMaster::TCPWriteAddressBaudrateCmd move{std::uint8_t(newAddress), std::uint8_t(speedCode)};
    const int result = master.Transact(address, move);
    // No reply, or a bad one, may come from a panel that already moved to
    // the new settings: say so rather than claim or deny success.
    if (result == CPMaster::cpReadFailed || result == CPMaster::cpBadReply)
        messages.push_back({TCPPanelMessage::Information, rtl::Format(CPAddressUnconfirmedText, result)});
    else if (result != CPMaster::cpOk)
        messages.push_back(CPError(CPAddressWriteErrorText, result));
    return messages;
}

std::vector<TCPPickerEntry> CPPickerChannelEntries(const TRegInfo& info, TCPPickerPage page) {
    struct TKindOf {
        std::uint8_t Kind;
        const char* Format;
        std::size_t Count;
    };
    TKindOf of{};
    switch (page) {
        case cppAI: of = {ckAI, "a%u", info.AIChannels.size()}; break;
        // Outputs count the extra ones too, numbered on after the built-in ones.
        case cppAO: of = {ckAO, "e%u", std::size_t(info.AOCount) + info.ExtraAOCount}; break;
        case cppDI: of = {ckDI, "d%u", info.DIChannels.size()}; break;
        case cppDO: of = {ckDO, "r%u", std::size_t(info.DOCount) + info.ExtraDOCount}; break;
        default: return {};
    }
    std::vector<TCPPickerEntry> entries;
    entries.reserve(of.Count);
    // Captions count from 1 but operands from 0: i = 0 gives "a1" with the name of operand 0.
    for (std::size_t i = 0; i < of.Count; ++i)
        entries.push_back({rtl::Format(of.Format, unsigned(i + 1)),
                           rtl::Format(rtl::LoadStr(1726), info.GetOperandName({of.Kind, std::uint32_t(i)}))});
    return entries;
}

std::vector<TCPPickerEntry> CPPickerEscapeEntries() {
    // The backslashes are doubled because the entry holds the two visible characters, not a
    // control character. The order must follow string numbers 1720 to 1725, which are picked by
    // position: "\4" at index 5 takes 1725.
    static const char* const captions[] = {"\\n", "\\0", "\\1", "\\2", "\\3", "\\4"};
    std::vector<TCPPickerEntry> entries;
    for (int i = 0; i < int(std::size(captions)); ++i) entries.push_back({captions[i], rtl::LoadStr(1720 + i)});
    return entries;
}

std::string CPPickerInsertion(TCPPickerPage page, const std::string& caption) {
    if (caption.empty()) return {};
    // Relies on the four channel pages coming first in the enum; "a1" becomes "%a1".
    if (page <= cppDO) return "%" + caption;
    return page == cppEscapes ? caption : std::string();
}

}  // namespace Configurator
