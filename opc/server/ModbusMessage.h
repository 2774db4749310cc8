#pragma once
// Modbus messages of the OPC server: the request a message sends and the
// reply it got, both in the Modbus TCP layout, and the standard commands.
// A message decides whether a reply fits its request; the transports move
// the bytes and fill in the address fields.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace opcserver {

class CBaseModbus;

inline constexpr std::size_t MessageDataSize = 1450;
// Transaction, protocol, length, unit, function.
inline constexpr std::size_t FrameHeadSize = 8;
// Largest length field: unit, function and a full data area.
inline constexpr std::uint16_t MaxLengthField = MessageDataSize + 2;

// One frame as on the wire over Ethernet; on a serial line the request's
// CRC-16 is stored right behind the used data, hence the two spare bytes.
class TModbusFrame {
public:
    static constexpr std::size_t Size = FrameHeadSize + MessageDataSize + 2;

    std::uint16_t TransactionId() const noexcept { return Word(0); }
    void SetTransactionId(std::uint16_t v) noexcept { SetWord(0, v); }
    std::uint16_t ProtocolId() const noexcept { return Word(2); }
    void SetProtocolId(std::uint16_t v) noexcept { SetWord(2, v); }
    // Bytes that follow the field: unit, function and data.
    std::uint16_t Length() const noexcept { return Word(4); }
    void SetLength(std::uint16_t v) noexcept { SetWord(4, v); }
    std::uint8_t Unit() const noexcept { return FBytes[6]; }
    void SetUnit(std::uint8_t v) noexcept { FBytes[6] = v; }
    std::uint8_t Function() const noexcept { return FBytes[7]; }
    void SetFunction(std::uint8_t v) noexcept { FBytes[7] = v; }

    // Data bytes the length field claims, limited to the data area.
    std::size_t DataCount() const noexcept;

    std::uint8_t* Data() noexcept { return FBytes.data() + FrameHeadSize; }
    const std::uint8_t* Data() const noexcept { return FBytes.data() + FrameHeadSize; }
    // From the unit address on: what a serial line carries.
    std::uint8_t* Adu() noexcept { return FBytes.data() + 6; }
    const std::uint8_t* Adu() const noexcept { return FBytes.data() + 6; }
    std::uint8_t* Bytes() noexcept { return FBytes.data(); }
    const std::uint8_t* Bytes() const noexcept { return FBytes.data(); }

private:
    std::uint16_t Word(std::size_t at) const noexcept {
        return static_cast<std::uint16_t>(FBytes[at] << 8 | FBytes[at + 1]);
    }
    void SetWord(std::size_t at, std::uint16_t v) noexcept {
        FBytes[at] = static_cast<std::uint8_t>(v >> 8);
        FBytes[at + 1] = static_cast<std::uint8_t>(v);
    }

    std::array<std::uint8_t, Size> FBytes {};
};

// Big- and little-endian fields of the data areas.
std::uint16_t GetWordBE(const std::uint8_t* p) noexcept;
void PutWordBE(std::uint8_t* p, std::uint16_t v) noexcept;
std::uint16_t GetWordLE(const std::uint8_t* p) noexcept;
std::uint32_t GetDWordLE(const std::uint8_t* p) noexcept;
void PutWordLE(std::uint8_t* p, std::uint16_t v) noexcept;
void PutDWordLE(std::uint8_t* p, std::uint32_t v) noexcept;

inline constexpr int NoExceptionReply = 256;
inline constexpr int MalformedExceptionReply = 257;

class TBaseModbusMessage {
public:
    // Called on every attempt right before the request goes out; false
    // keeps the request off the line.
    using PreSendHook = std::function<bool(TBaseModbusMessage&, CBaseModbus&)>;

    TBaseModbusMessage() { Reply.SetLength(2); }
    TBaseModbusMessage(const TBaseModbusMessage&) = default;
    TBaseModbusMessage& operator=(const TBaseModbusMessage&) = default;
    virtual ~TBaseModbusMessage() = default;

    // Called once the reply's unit and function matched the request's.
    virtual bool ParseReply() { return true; }

    // 256: no exception reply; the code when the reply is a well-formed
    // exception (length field 3); 257 for any other exception reply.
    int GetExceptionCode() const noexcept;

    TModbusFrame Request;
    TModbusFrame Reply;
    PreSendHook PreSend;

protected:
    // Function code, data bytes and the length field of the request.
    void SetRequestData(std::uint8_t function, std::size_t dataCount) noexcept;
};

class TModbusCommandReadDiscreteRegisters : public TBaseModbusMessage {
public:
    TModbusCommandReadDiscreteRegisters(std::uint8_t function, std::uint16_t start, std::uint16_t count);
    bool ParseReply() override;
    std::uint16_t Count() const noexcept { return FCount; }

private:
    std::uint16_t FCount;
};

// Read coils.
class TModbusCommand1 : public TModbusCommandReadDiscreteRegisters {
public:
    TModbusCommand1(std::uint16_t start, std::uint16_t count) : TModbusCommandReadDiscreteRegisters(1, start, count) {}
};

// Read discrete inputs.
class TModbusCommand2 : public TModbusCommandReadDiscreteRegisters {
public:
    TModbusCommand2(std::uint16_t start, std::uint16_t count) : TModbusCommandReadDiscreteRegisters(2, start, count) {}
};

class TModbusCommandReadRegisters : public TBaseModbusMessage {
public:
    TModbusCommandReadRegisters(std::uint8_t function, std::uint16_t start, std::uint16_t count);
    bool ParseReply() override;
    std::uint32_t Count() const noexcept { return FCount; }

    // Register i of the reply (0 outside the data area).
    std::uint16_t GetWord(std::size_t i) const noexcept;
    // Register i as the low half, register i + 1 as the high half.
    std::uint32_t GetDWord(std::size_t i) const noexcept;
    float GetFloat(std::size_t i) const noexcept;

private:
    std::uint32_t FCount;
};

// Read holding registers.
class TModbusCommand3 : public TModbusCommandReadRegisters {
public:
    TModbusCommand3(std::uint16_t start, std::uint16_t count) : TModbusCommandReadRegisters(3, start, count) {}
};

// Read input registers.
class TModbusCommand4 : public TModbusCommandReadRegisters {
public:
    TModbusCommand4(std::uint16_t start, std::uint16_t count) : TModbusCommandReadRegisters(4, start, count) {}
};

class TModbusCommand5WriteCoil : public TBaseModbusMessage {
public:
    explicit TModbusCommand5WriteCoil(std::uint16_t address);
    bool ParseReply() override;
    // 0xFF00 for on, 0x0000 for off, behind the address.
    void SetValue(bool on) noexcept { PutWordBE(Request.Data() + 2, on ? 0xFF00 : 0x0000); }

private:
    std::uint16_t FAddress;
};

class TModbusCommand16WriteRegisters : public TBaseModbusMessage {
public:
    TModbusCommand16WriteRegisters(std::uint16_t start, std::uint16_t count);
    bool ParseReply() override;
    // Rewrites the count, the byte count and the length field.
    void SetCount(std::uint16_t count) noexcept;
    // Register i of the request, big-endian behind the byte count.
    void SetRegister(std::size_t i, std::uint16_t value) noexcept;
};

class TModbusCommand43ReadDeviceID : public TBaseModbusMessage {
public:
    TModbusCommand43ReadDeviceID();
    bool ParseReply() override;
    // The value of the first object with the identifier, bytes unchanged;
    // empty when the reply has none. Never reads past the reply, whatever
    // its counts and lengths claim.
    std::string GetObjectText(std::uint8_t id) const;
};

}  // namespace opcserver
