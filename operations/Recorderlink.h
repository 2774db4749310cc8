#pragma once
// The transport to a recorder built from what a connection dialog left:
// a serial line with its unit address, or Ethernet, where the unit is 1.

#include <cstdint>
#include <memory>
#include <string>

namespace ModbusMaster {
class CBaseModbus;
}

// The recorder connection as the connection dialog leaves it.
struct TRecorderSettings {
    int Interface = 0;  // 0 serial line, 1 Ethernet
    std::string SerialPort;
    int BaudRate = 0;
    int Parity = 0;
    int StopBits = 0;
    int UnitAddress = 0;
    std::string EthAddress;
};

struct TRecorderLink {
    std::unique_ptr<ModbusMaster::CBaseModbus> Transport;  // null: no such interface
    std::uint8_t Unit = 0;
};

// A serial line reads the dialog's address, Ethernet always address 1. A
// reply time-out given in seconds (> 0) replaces the transport's own
// default. The transport is not opened.
TRecorderLink MakeRecorderLink(const TRecorderSettings& settings, std::int32_t replyTimeoutSeconds);
