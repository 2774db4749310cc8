#include "operations/Recorderlink.h"

#include "ModbusMaster/ModbusMaster.h"
#include "ModbusMaster/ModbusRTU.h"

TRecorderLink MakeRecorderLink(const TRecorderSettings& settings, std::int32_t replyTimeoutSeconds) {
    TRecorderLink link;
    switch (settings.Interface) {
        case 0:
            link.Transport = std::make_unique<ModbusMaster::CModbusRTU>(
                settings.SerialPort, static_cast<std::uint32_t>(settings.BaudRate),
                static_cast<ModbusMaster::TMBParity>(settings.Parity),
                static_cast<ModbusMaster::TMBStopBits>(settings.StopBits));
            link.Unit = static_cast<std::uint8_t>(settings.UnitAddress);
            break;
        case 1:
            link.Transport = std::make_unique<ModbusMaster::CModbusEth>(settings.EthAddress);
            link.Unit = 1;
            break;
        default:
            return link;
    }
    if (replyTimeoutSeconds > 0) link.Transport->SetReplyTimeout(static_cast<std::uint32_t>(replyTimeoutSeconds) * 1000u);
    return link;
}
