// The serial transport's receive side: the line delivers the input in
// pieces (flag byte: bit 0 appends the piece's CRC, bits 1-2 a line error;
// then a length byte and the bytes), the transport frames the reply, checks
// it and hands it to the command. The clock is fake, so nothing waits.

#include <cstring>
#include <memory>

#include "ModbusMaster/MBCommand.h"
#include "ModbusMaster/ModbusRTU.h"
#include "base/Crc16.h"
#include "fuzz/FuzzInput.h"
#include "operations/Regconfigop.h"

using namespace ModbusMaster;

namespace {

class TFakeClock : public TMBClock {
public:
    std::uint64_t NowMs() override { return FNow += 3; }
    rtl::TWaitResult WaitEvent(rtl::TEvent&, std::uint32_t ms) override {
        FNow += ms;
        return rtl::wrTimeout;
    }

private:
    std::uint64_t FNow = 0;
};

class TLinePort : public rtl::TCustomSerialPort {
public:
    explicit TLinePort(fuzz::TCursor& in) : FIn(in) {}
    void Open(const std::string&, const rtl::TSerialSettings&) override { FOpen = true; }
    void Close() noexcept override { FOpen = false; }
    bool IsOpen() const noexcept override { return FOpen; }
    rtl::TSerialWait WaitWritable(std::uint32_t, rtl::TEvent&) override { return rtl::TSerialWait::Ready; }
    std::size_t WriteSome(const void*, std::size_t count) override { return count; }
    rtl::TSerialWait WaitSent(std::uint32_t, rtl::TEvent&) override { return rtl::TSerialWait::Ready; }
    rtl::TSerialWait WaitReadable(std::uint32_t, rtl::TEvent&) override {
        if (FPiece.empty()) NextPiece();
        return FPiece.empty() ? rtl::TSerialWait::Timeout : rtl::TSerialWait::Ready;
    }
    std::size_t ReadSome(void* buffer, std::size_t count) override {
        const std::size_t n = count < FPiece.size() ? count : FPiece.size();
        std::memcpy(buffer, FPiece.data(), n);
        FPiece.erase(FPiece.begin(), FPiece.begin() + static_cast<std::ptrdiff_t>(n));
        return n;
    }
    void Purge() override { FPiece.clear(); }
    void PurgeInput() override { FPiece.clear(); }
    rtl::TSerialLineErrors TakeLineErrors() override {
        rtl::TSerialLineErrors e = FErrors;
        FErrors = {};
        return e;
    }

private:
    void NextPiece() {
        if (FIn.Size() < 2) return;
        const std::uint8_t flags = FIn.Byte();
        const std::string bytes = FIn.Text(FIn.Byte());
        FPiece.assign(bytes.begin(), bytes.end());
        if (flags & 1) {
            const std::uint16_t crc = CalcCRC16(FPiece.data(), FPiece.size());
            FPiece.push_back(static_cast<std::uint8_t>(crc));
            FPiece.push_back(static_cast<std::uint8_t>(crc >> 8));
        }
        FErrors.Overrun = (flags & 6) == 2;
        FErrors.Framing = (flags & 6) == 4;
        FErrors.Parity = (flags & 6) == 6;
    }

    fuzz::TCursor& FIn;
    bool FOpen = false;
    std::vector<std::uint8_t> FPiece;
    rtl::TSerialLineErrors FErrors;
};

std::unique_ptr<TBaseModbusMessage> Make(unsigned kind) {
    switch (kind % 6) {
        case 0: return std::make_unique<TModbusReadRecordCommand>(100, 0, 0, 2);
        case 1: return std::make_unique<TModbusReadTapeDataCommand3>();
        case 2: return std::make_unique<TModbusReadTapeSizeCommand>(1);
        case 3: return std::make_unique<TMBRegReadEventDataCommand>(0);
        case 4: return std::make_unique<TModbusCommand4>(0, 4);
        default: return std::make_unique<TUpgradeStartCommand>(10);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TCursor in(data, size);
    const std::uint8_t selector = in.Byte();
    TFakeClock clock;
    CModbusRTU transport(std::make_unique<TLinePort>(in), "ttyFUZZ", 9600, mbpNone, mbsOne);
    transport.SetClock(&clock);
    auto message = Make(selector);
    message->SetRetryCount((selector >> 3) % 3);
    try {
        transport.Transact(1 + ((selector >> 5) & 1), *message);
    } catch (const rtl::Exception&) {
        return 0;
    }
    if (message->ReplyLength() < 2 || message->ReplyLength() + 2u > MB_RTU_MAX_FRAME)
        fuzz::Fail("accepted frame outside the serial limits");
    return 0;
}
