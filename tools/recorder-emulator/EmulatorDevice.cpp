/*
 * Decides how an emulated Modbus device answers. A link passes a request PDU to Serve, which picks
 * at most one scripted fault and the function's handler, runs the handler through Dispatch, alters
 * the reply as the fault asks and logs the exchange. Handlers refuse a request by throwing
 * ModbusException, which Dispatch turns into an exception reply. FServeLock is held for a whole
 * request, while FLock and FStoreLock are held briefly inside it and not together, so a handler
 * can use the registers and the script. ServeOwnFrame is a second way in that shares the log but
 * uses neither handlers nor faults.
 */
#include "tools/recorder-emulator/EmulatorDevice.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace emulator {

namespace {

// The high bit marks an exception: function 3 refused with code 2 gives the bytes 83 02 in hex.
Bytes ExceptionReply(std::uint8_t function, std::uint8_t code) {
    return Bytes{static_cast<std::uint8_t>(function | 0x80), code};
}

struct KindName {
    FaultKind Kind;
    const char* Name;
};

// Both lookups below scan this table, so a new fault kind needs a row here to be named and parsed.
constexpr KindName KindNames[] = {
    {FaultKind::NoReply, "noreply"},       {FaultKind::BadCrc, "badcrc"},
    {FaultKind::WrongUnit, "wrongunit"},   {FaultKind::WrongTransaction, "wrongtid"},
    {FaultKind::Exception, "exception"},   {FaultKind::ShortReply, "short"},
    {FaultKind::LongReply, "long"},        {FaultKind::Delay, "delay"},
    {FaultKind::CloseConnection, "close"},
};

}  // namespace

const char* FaultKindName(FaultKind kind) {
    for (const auto& k : KindNames)
        if (k.Kind == kind) return k.Name;
    return "?";
}

std::optional<FaultKind> FaultKindFromName(const std::string& name) {
    for (const auto& k : KindNames)
        if (name == k.Name) return k.Kind;
    return std::nullopt;
}

// Registers start at zero. Unit 0 is the broadcast address, and 16-bit addresses reach 65536
// registers at most. The handlers capture this, so they must not outlive the device.
Device::Device(std::uint8_t unit, std::size_t registerCount)
    : FUnit(unit), FHolding(registerCount), FInput(registerCount) {
    if (unit == 0 || unit > 247) throw std::invalid_argument("unit must lie in 1 to 247");
    if (registerCount == 0 || registerCount > 0x10000)
        throw std::invalid_argument("register count must lie in 1 to 65536");
    FHandlers[3] = [this](const Bytes& pdu) { return ReadHoldingRegisters(pdu); };
    FHandlers[4] = [this](const Bytes& pdu) { return ReadInputRegisters(pdu); };
    FHandlers[6] = [this](const Bytes& pdu) { return WriteSingleRegister(pdu); };
    FHandlers[16] = [this](const Bytes& pdu) { return WriteMultipleRegisters(pdu); };
}

// A handler may call this in the middle of a request: Serve has already matched the unit, so that
// reply still leaves under the old address.
void Device::SetUnit(std::uint8_t unit) {
    if (unit == 0 || unit > 247) throw std::invalid_argument("unit must lie in 1 to 247");
    FUnit.store(unit);
}

// ReadRegisters takes no lock itself, so it is taken here; a block read then cannot see a block
// write half done.
Bytes Device::ReadHoldingRegisters(const Bytes& pdu) const {
    std::lock_guard lock(FStoreLock);
    return ReadRegisters(pdu, FHolding);
}

Bytes Device::ReadInputRegisters(const Bytes& pdu) const {
    std::lock_guard lock(FStoreLock);
    return ReadRegisters(pdu, FInput);
}

// Serve runs a copy of the handler, so a change made during a request counts from the next one. An
// empty handler is answered like a missing one.
void Device::SetHandler(std::uint8_t function, Handler handler) {
    std::lock_guard lock(FLock);
    FHandlers[function] = std::move(handler);
}

void Device::RemoveHandler(std::uint8_t function) {
    std::lock_guard lock(FLock);
    FHandlers.erase(function);
}

void Device::ScriptReply(std::uint8_t function, Bytes replyPdu) {
    SetHandler(function, [reply = std::move(replyPdu)](const Bytes&) { return reply; });
}

// The fault's own count starts at 0 here, so requests served earlier do not bring it closer to its
// Nth.
void Device::AddFault(const Fault& fault) {
    if (fault.Nth == 0) throw std::invalid_argument("a fault counts requests from 1");
    std::lock_guard lock(FLock);
    FFaults.push_back({fault, 0});
}

void Device::ClearFaults() {
    std::lock_guard lock(FLock);
    FFaults.clear();
}

// An address past the register count throws std::out_of_range, as in the other three accessors.
void Device::SetHoldingRegister(std::uint16_t address, std::uint16_t value) {
    std::lock_guard lock(FStoreLock);
    FHolding.at(address) = value;
}

std::uint16_t Device::HoldingRegister(std::uint16_t address) const {
    std::lock_guard lock(FStoreLock);
    return FHolding.at(address);
}

void Device::SetInputRegister(std::uint16_t address, std::uint16_t value) {
    std::lock_guard lock(FStoreLock);
    FInput.at(address) = value;
}

std::uint16_t Device::InputRegister(std::uint16_t address) const {
    std::lock_guard lock(FStoreLock);
    return FInput.at(address);
}

std::vector<LoggedRequest> Device::Requests() const {
    std::lock_guard lock(FLock);
    return FLog;
}

std::size_t Device::RequestCount() const {
    std::lock_guard lock(FLock);
    return FLog.size();
}

bool Device::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(FLock);
    return FLogged.wait_for(lock, timeout, [&] { return FLog.size() >= count; });
}

// Sequence numbers, discarded frames and the faults' counts run on, so the first entry after a
// clear need not be number 1.
void Device::ClearLog() {
    std::lock_guard lock(FLock);
    FLog.clear();
    FServiceTime = {};
}

std::chrono::nanoseconds Device::ServiceTime() const {
    std::lock_guard lock(FLock);
    return FServiceTime;
}

std::uint64_t Device::DiscardedFrames() const {
    std::lock_guard lock(FLock);
    return FDiscarded;
}

void Device::CountDiscardedFrame() {
    std::lock_guard lock(FLock);
    ++FDiscarded;
}

// The caller holds FLock, since the counts in FFaults change here.
std::optional<Fault> Device::TakeFault(std::uint8_t function) {
    std::optional<Fault> hit;
    // Every matching fault counts the request, so scripts with several
    // entries for one function keep their own numbering.
    for (auto& f : FFaults) {
        if (f.Rule.Function >= 0 && f.Rule.Function != function) continue;
        const unsigned n = ++f.Seen;
        // With Nth 3 and Count 2 the fault hits requests 3 and 4, as n must be below 5. Count 0
        // leaves the range open above.
        const bool inRange = n >= f.Rule.Nth && (f.Rule.Count == 0 || n < f.Rule.Nth + f.Rule.Count);
        // The fault added first wins; another one in range at the same request still uses up that
        // hit.
        if (inRange && !hit) hit = f.Rule;
    }
    return hit;
}

// Returns a copy, so the handler can run after the caller lets go of FLock.
Device::Handler Device::FindHandler(std::uint8_t function) const {
    auto it = FHandlers.find(function);
    return it == FHandlers.end() ? Handler{} : it->second;
}

Reply Device::Serve(LinkKind link, std::uint64_t connection, std::uint16_t transaction,
                    std::uint8_t unit, const Bytes& pdu) {
    std::lock_guard serving(FServeLock);
    // The clock starts after FServeLock is taken, so waiting behind another request is not counted
    // as service time.
    const auto began = std::chrono::steady_clock::now();
    LoggedRequest entry;
    entry.Link = link;
    entry.Connection = connection;
    entry.Transaction = transaction;
    entry.Unit = unit;
    entry.Pdu = pdu;
    entry.At = began;

    Reply reply;
    reply.Unit = unit;
    reply.Transaction = transaction;
    const std::uint8_t function = pdu.empty() ? 0 : pdu[0];
    // An empty PDU has no function byte to dispatch on, so it is logged but neither answered nor
    // counted by a fault.
    const bool ours = unit == FUnit.load() && !pdu.empty();

    std::optional<Fault> fault;
    Handler handler;
    {
        // The lock ends before the handler runs; std::mutex is not recursive, so a handler calling
        // AddFault or SetHandler would otherwise block on itself.
        std::lock_guard lock(FLock);
        if (ours) fault = TakeFault(function);
        handler = FindHandler(function);
    }

    if (ours) {
        // Without a fault the kind is only a filler; the tests of fault below keep it from having
        // an effect.
        const FaultKind kind = fault ? fault->Kind : FaultKind::Delay;
        const bool swallowed = fault && (kind == FaultKind::NoReply || kind == FaultKind::CloseConnection);
        // The handler is not run for a swallowed request, so a swallowed write leaves the
        // registers as they were.
        if (swallowed) {
            reply.CloseConnection = kind == FaultKind::CloseConnection && link == LinkKind::Tcp;
        } else {
            reply.Send = true;
            // An Exception fault skips the handler too. The remaining kinds run it first, so a
            // write takes effect even when its reply is then spoilt.
            reply.Pdu = fault && kind == FaultKind::Exception
                            ? ExceptionReply(function, static_cast<std::uint8_t>(fault->Param))
                            : Dispatch(pdu, handler);
            if (fault) {
                const std::size_t bytes = std::max(1u, fault->Param);
                switch (kind) {
                    case FaultKind::BadCrc: reply.SpoilCrc = link == LinkKind::Serial; break;
                    // Stays within 1 to 247 and differs from the device's unit: 1 becomes 2, and
                    // 247 becomes 1.
                    case FaultKind::WrongUnit: reply.Unit = static_cast<std::uint8_t>(FUnit.load() % 247 + 1); break;
                    case FaultKind::WrongTransaction:
                        reply.Transaction = static_cast<std::uint16_t>(transaction + 1);
                        break;
                    // With Param 2 a 7-byte reply shrinks to 5; with Param 9 it shrinks to 1.
                    case FaultKind::ShortReply:
                        // The function byte stays, so the frame is still a frame.
                        reply.Pdu.resize(reply.Pdu.size() > bytes ? reply.Pdu.size() - bytes : 1);
                        break;
                    case FaultKind::LongReply: reply.Pdu.resize(reply.Pdu.size() + bytes, 0); break;
                    case FaultKind::Delay: reply.DelayMs = fault->Param; break;
                    default: break;
                }
            }
        }
    } else if (unit == 0 && handler && !pdu.empty()) {
        // A broadcast is carried out but never answered.
        Dispatch(pdu, handler);
    }

    entry.Fault = fault ? std::optional<FaultKind>(fault->Kind) : std::nullopt;
    entry.Answered = reply.Send;
    // Taken after the fault was applied, so it is the size of the shortened or lengthened reply.
    entry.ReplySize = reply.Send ? reply.Pdu.size() : 0;
    {
        // Numbering and appending under one lock keeps the log in sequence order.
        std::lock_guard lock(FLock);
        entry.Sequence = ++FSequence;
        FLog.push_back(std::move(entry));
        FServiceTime += std::chrono::steady_clock::now() - began;
    }
    // The entry is in the log before the link gets the reply, so a waiter can wake before anything
    // is sent.
    FLogged.notify_all();
    return reply;
}

void Device::SetFrameProtocol(std::shared_ptr<FrameProtocol> protocol) { FFrames = std::move(protocol); }

// The unit is not compared here. FrameValid must refuse frames under two bytes, because the
// address and the check byte are split off without another length test.
std::optional<Bytes> Device::ServeOwnFrame(std::span<const std::uint8_t> frame) {
    if (!FFrames || !FFrames->FrameValid(frame)) {
        CountDiscardedFrame();
        return std::nullopt;
    }
    std::lock_guard serving(FServeLock);
    LoggedRequest entry;
    entry.Link = LinkKind::Serial;
    entry.Unit = frame[0];
    entry.Pdu.assign(frame.begin() + 1, frame.end() - 1);
    entry.At = std::chrono::steady_clock::now();
    std::optional<Bytes> answer = FFrames->Answer(frame);
    entry.Answered = answer.has_value();
    entry.ReplySize = answer ? answer->size() : 0;
    {
        std::lock_guard lock(FLock);
        entry.Sequence = ++FSequence;
        FLog.push_back(std::move(entry));
    }
    FLogged.notify_all();
    return answer;
}

// The PDU must not be empty. ModbusException does not derive from std::exception, so it needs its
// own catch to keep its code; other standard exceptions become ServerFailure.
Bytes Device::Dispatch(const Bytes& pdu, const Handler& handler) {
    const std::uint8_t function = pdu[0];
    if (!handler) return ExceptionReply(function, IllegalFunction);
    try {
        Bytes reply = handler(pdu);
        // An empty reply would lack even the function byte.
        if (reply.empty()) return ExceptionReply(function, ServerFailure);
        return reply;
    } catch (const ModbusException& e) {
        return ExceptionReply(function, e.Code);
    } catch (const std::exception&) {
        return ExceptionReply(function, ServerFailure);
    }
}

// The caller holds FStoreLock for the table.
Bytes Device::ReadRegisters(const Bytes& pdu, const std::vector<std::uint16_t>& table) const {
    if (pdu.size() != 5) throw ModbusException{IllegalDataValue};
    const std::size_t address = GetWordBE(pdu, 1);
    const std::size_t count = GetWordBE(pdu, 3);
    // 125 registers make 250 data bytes, which still fit the one-byte count in the reply.
    if (count < 1 || count > 125) throw ModbusException{IllegalDataValue};
    // The sum is a size_t and does not wrap at 16 bits: address 65535 with count 2 gives 65537 and
    // is refused.
    if (address + count > table.size()) throw ModbusException{IllegalDataAddress};
    Bytes reply{pdu[0], static_cast<std::uint8_t>(2 * count)};
    reply.reserve(2 + 2 * count);
    for (std::size_t i = 0; i < count; ++i) PutWordBE(reply, table[address + i]);
    return reply;
}

// The normal reply is an echo of the request.
Bytes Device::WriteSingleRegister(const Bytes& pdu) {
    if (pdu.size() != 5) throw ModbusException{IllegalDataValue};
    const std::size_t address = GetWordBE(pdu, 1);
    std::lock_guard lock(FStoreLock);
    if (address >= FHolding.size()) throw ModbusException{IllegalDataAddress};
    FHolding[address] = GetWordBE(pdu, 3);
    return pdu;
}

Bytes Device::WriteMultipleRegisters(const Bytes& pdu) {
    if (pdu.size() < 6) throw ModbusException{IllegalDataValue};
    const std::size_t address = GetWordBE(pdu, 1);
    const std::size_t count = GetWordBE(pdu, 3);
    const std::size_t byteCount = pdu[5];
    // Two registers need a byte count of 4 and a PDU of 10 bytes. All checks come before the first
    // store, so a refused write changes nothing.
    if (count < 1 || count > 123 || byteCount != 2 * count || pdu.size() != 6 + byteCount)
        throw ModbusException{IllegalDataValue};
    std::lock_guard lock(FStoreLock);
    if (address + count > FHolding.size()) throw ModbusException{IllegalDataAddress};
    for (std::size_t i = 0; i < count; ++i) FHolding[address + i] = GetWordBE(pdu, 6 + 2 * i);
    // The reply repeats function, address and count without the values.
    return Bytes(pdu.begin(), pdu.begin() + 5);
}

Bytes DeviceIdentificationReply(const Bytes& request,
                                const std::vector<std::pair<std::uint8_t, std::string>>& objects) {
    if (request.size() != 4 || request[1] != 14) throw ModbusException{IllegalDataValue};
    // The read code is echoed and does not select among the objects; all go into this one reply.
    // The object count and each text's length have one byte each, so neither may exceed 255.
    Bytes reply{43, 14, request[2], 0x01, 0x00, 0x00, static_cast<std::uint8_t>(objects.size())};
    for (const auto& [id, text] : objects) {
        reply.push_back(id);
        reply.push_back(static_cast<std::uint8_t>(text.size()));
        reply.insert(reply.end(), text.begin(), text.end());
    }
    return reply;
}

}  // namespace emulator
