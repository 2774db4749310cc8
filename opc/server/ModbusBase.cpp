#include "opc/server/ModbusTransport.h"

namespace opcserver {

CBaseModbus::CBaseModbus() { FLock.Init(); }

HRESULT CBaseModbus::LoadSettings(rtl::TRegistry&) { return S_OK; }

HRESULT CBaseModbus::ExchangeControllerFrame(TControllerFrame&, std::uint32_t, std::uint32_t) { return E_FAIL; }

HRESULT CBaseModbus::OpenLocked() {
    syncobj::SingleLock guard(&FLock);
    return Open();
}

HRESULT CBaseModbus::CloseLocked() {
    syncobj::SingleLock guard(&FLock);
    return Close();
}

HRESULT CBaseModbus::CheckReply(TBaseModbusMessage& message) {
    if (message.Reply.Unit() != message.Request.Unit()) return MB_E_UNIT;
    // An exception reply stands whatever its length.
    if (message.Reply.Function() == (message.Request.Function() | 0x80)) return MB_E_EXCEPTION;
    if (message.Reply.Function() != message.Request.Function()) return MB_E_FUNCTION;
    return message.ParseReply() ? S_OK : MB_E_REPLY;
}

bool CBaseModbus::Pause(std::uint32_t ms) { return FStop->WaitFor(ms) != rtl::wrSignaled; }

bool CBaseModbus::Stopped() const { return FStop->WaitFor(0) == rtl::wrSignaled; }

}  // namespace opcserver
