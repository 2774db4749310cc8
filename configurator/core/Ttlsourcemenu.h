#pragma once
// The totaliser page's source menu: the sources a totaliser can take (the
// channel picker, or the source kinds of newer devices with the analog
// inputs and the RS-485 connection), and the commands that copy or swap a
// totaliser's whole settings with others. Built afresh for every click so
// that it always lists the current totalisers.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "configurator/core/Uicommon.h"

namespace Configurator {

// Submenu heads; inside the copy submenu the two commands.
inline constexpr std::int32_t TTLCopyMenuTag = -1;
inline constexpr std::int32_t TTLSwapMenuTag = -2;
inline constexpr std::int32_t TTLCopyAllTag = -1;
inline constexpr std::int32_t TTLCopyPickTag = -2;
// Copy and swap leaves carry the other totaliser's index in ranges of their
// own, so that a chosen tag alone says what to do.
constexpr std::int32_t TTLCopyTag(unsigned index) { return 0x40000000 | static_cast<std::int32_t>(index & 0xFFFF); }
constexpr std::int32_t TTLSwapTag(unsigned index) { return 0x20000000 | static_cast<std::int32_t>(index & 0xFFFF); }

inline constexpr std::uint8_t TTLSourceCounter = 0;
inline constexpr std::uint8_t TTLSourceChannel = 1;
inline constexpr std::uint8_t TTLSourceExpression = 2;
inline constexpr std::uint8_t TTLSourceSerial = 3;

// Where an RS-485 source reads its value; Address is the device address - 1.
struct TTTLConnection {
    std::uint8_t Interface = 0;
    std::uint8_t Protocol = 0;
    std::uint32_t Address = 0;
    std::uint32_t RegisterType = 0;
    std::uint16_t Register = 0;
    std::uint8_t ValueType = 0;
};
TTTLConnection ConnectionOf(const TRegTTLConfig& ttl);
void SetConnection(TRegTTLConfig& ttl, const TTTLConnection& connection);

// The source button's caption.
std::string TTLSourceText(const TRegConfig& config, unsigned ttl);
// "инт №1; Modbus RTU; @6; Holding register #100: "Kremix sum"".
std::string TTLConnectionText(const TRegTTLConfig& ttl);

TMenuItem MakeTTLSourceMenu(const TRegConfig& config, unsigned ttl);

// One totaliser the copy dialog offers.
struct TTTLCopyCandidate {
    std::string Channel;
    std::string Settings;
    int Index = 0;
};

// The dialogs behind the menu's choices.
class TTTLSourceAsker {
public:
    virtual ~TTTLSourceAsker() = default;
    // The ticked totalisers; none when cancelled.
    virtual std::optional<std::vector<int>> PickCopyTargets(const std::string& source,
                                                            const std::vector<TTTLCopyCandidate>& candidates) = 0;
    // False when cancelled; connection is changed only on OK.
    virtual bool EditConnection(const TRegConfig& config, TTTLConnection& connection) = 0;
};

// What a choice changed.
enum class TTTLSourceChange { None, Own, Others };

// Acts on a tag the source menu of totaliser ttl gave.
TTTLSourceChange ApplyTTLSourceChoice(TRegConfig& config, unsigned ttl, std::int32_t tag, TTTLSourceAsker& asker);

// ---- The connection dialog's checks ----

inline constexpr int TTLMinAddress = 1;
inline constexpr int TTLMaxAddress = 247;
inline constexpr int TTLMaxRegister = 65535;
// The refusal of a number outside min..max; none when it lies within.
std::optional<std::string> CheckTTLConnectionNumber(double value, int min, int max);

}  // namespace Configurator
