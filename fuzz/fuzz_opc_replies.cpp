// Replies to every message class of the OPC server's Modbus master, and
// answers to its controller frames. The first input byte picks the class,
// a few more its parameters; the rest is the reply from the unit byte on,
// as a transport leaves it after framing. The frame's room behind the
// reply is poisoned, so a check or accessor that reads past the reply's
// bytes is an ASan report even inside the fixed buffers.

#include <sanitizer/asan_interface.h>

#include <cstring>
#include <functional>
#include <memory>

#include "fuzz/FuzzInput.h"
#include "opc/server/ModbusTransport.h"
#include "opc/server/RecorderCommands.h"

using namespace opcserver;

namespace {

void Fail(const char* what) {
    std::fprintf(stderr, "claim beyond the reply: %s\n", what);
    std::abort();
}

// Poisons the frame behind its first `used` bytes for the guard's life.
class Poison {
public:
    Poison(std::uint8_t* room, std::size_t size, std::size_t used) : FAt(room + used), FSize(size - used) {
        ASAN_POISON_MEMORY_REGION(FAt, FSize);
    }
    ~Poison() { ASAN_UNPOISON_MEMORY_REGION(FAt, FSize); }

private:
    std::uint8_t* FAt;
    std::size_t FSize;
};

std::unique_ptr<TBaseModbusMessage> MakeMessage(std::uint8_t kind, fuzz::TCursor& in) {
    const std::uint8_t a = in.Byte(), b = in.Byte();
    const std::uint16_t count = static_cast<std::uint16_t>(a % 64);
    switch (kind % 18) {
        case 0: return std::make_unique<TModbusCommand1>(0, count);
        case 1: return std::make_unique<TModbusCommand2>(0, count);
        case 2: return std::make_unique<TModbusCommand3>(0, count);
        case 3: return std::make_unique<TModbusCommand4>(0, count);
        case 4: return std::make_unique<TModbusCommand5WriteCoil>(static_cast<std::uint16_t>(a << 8 | b));
        case 5: return std::make_unique<TModbusCommand16WriteRegisters>(b, count);
        case 6: return std::make_unique<TModbusCommand43ReadDeviceID>();
        case 7: return std::make_unique<TModbusReadRecordCommand>(100, b, a % 8, count % 8 + 1);
        case 8: return std::make_unique<TMBRegReadTTLConfigCommand>(a);
        case 9: return std::make_unique<TModbusReadArchiveDeviceInfoCommand>();
        case 10: return std::make_unique<TModbusReadArchiveInfoCommand_v1>(a, b);
        case 11: return std::make_unique<TModbusReadArchiveInfoCommand_v2>(static_cast<std::uint16_t>(a | b << 8));
        case 12: return std::make_unique<TModbusReadTapeSizeCommand>(a);
        case 13: return std::make_unique<TModbusReadTapeDataCommand2>(3, a);
        case 14: return std::make_unique<TModbusReadTapeDataCommand3>(a);
        case 15: return std::make_unique<TMBRegReadReportInfoCommand>();
        case 16: return std::make_unique<TMBRegReadReportDataCommand>(a);
        default: return std::make_unique<TModbusReadGeneralInfo>();
    }
}

// What an accepted reply lets callers read must lie inside its d data bytes.
void CheckClaims(TBaseModbusMessage& m, std::size_t d) {
    if (auto* regs = dynamic_cast<TModbusCommandReadRegisters*>(&m)) {
        for (std::size_t i = 0; i < regs->Count(); ++i) fuzz::TouchValue(regs->GetWord(i));
    } else if (auto* id = dynamic_cast<TModbusCommand43ReadDeviceID*>(&m)) {
        for (int object = 0; object < 256; ++object) {
            const std::string text = id->GetObjectText(static_cast<std::uint8_t>(object));
            if (text.size() > d) Fail("object text");
            fuzz::Touch(text.data(), text.size());
        }
    } else if (auto* records = dynamic_cast<TModbusReadRecordCommand*>(&m)) {
        std::size_t total = 0;
        for (const auto& r : records->Records()) total += r.size() + 2;
        if (total > d) Fail("records");
    } else if (auto* tape = dynamic_cast<TModbusReadTapeDataCommand2x*>(&m)) {
        if (tape->TapeData() + tape->DataCount() > m.Reply.Data() + d) Fail("tape data");
        fuzz::Touch(tape->TapeData(), tape->DataCount());
    } else if (auto* report = dynamic_cast<TMBRegReadReportDataCommand*>(&m)) {
        if (report->ReportData().size() > d) Fail("report data");
    } else if (auto* dir = dynamic_cast<TModbusReadArchiveInfoCommand_v1*>(&m)) {
        if (dir->Records().size() * TModbusReadArchiveInfoCommand_v1::RecordSize > d) Fail("directory");
    }
}

void FuzzMessage(std::uint8_t kind, fuzz::TCursor& in) {
    auto m = MakeMessage(kind, in);
    m->Request.SetUnit(in.Byte());
    const std::size_t n = std::min(in.Size(), std::size_t{MaxLengthField});
    std::memcpy(m->Reply.Adu(), in.Data(), n);
    m->Reply.SetLength(static_cast<std::uint16_t>(n));
    // Unit and function are part of the reply; the data follow them.
    const std::size_t used = 6 + n;
    Poison guard(m->Reply.Bytes(), TModbusFrame::Size, used < FrameHeadSize ? FrameHeadSize : used);
    if (n < 2) return;
    const HRESULT result = CBaseModbus::CheckReply(*m);
    fuzz::Touch(&result, sizeof result);
    const int code = m->GetExceptionCode();
    fuzz::Touch(&code, sizeof code);
    if (result == S_OK) CheckClaims(*m, n - 2);
}

void FuzzControllerFrame(fuzz::TCursor& in) {
    TControllerFrame frame;
    const std::uint8_t how = in.Byte();
    if (how & 1)
        frame.BuildWrite(in.Byte(), in.Byte(), in.Byte(), {static_cast<std::uint8_t>(how >> 1 & 7), in.Word32()});
    else
        frame.BuildRead(in.Byte(), in.Byte(), in.Byte());
    const std::size_t n = std::min(in.Size(), TControllerFrame::AnswerRoom);
    std::memcpy(frame.AnswerBytes, in.Data(), n);
    frame.AnswerLength = static_cast<std::uint32_t>(n);
    Poison guard(frame.AnswerBytes, TControllerFrame::AnswerRoom, n);
    if (!frame.CheckAnswerCRC(n)) return;
    // Only a read answer carries a value.
    if (!frame.CheckAnswer() || frame.FrameKind != TControllerFrame::Read) return;
    const TControllerValue value = frame.GetValue();
    fuzz::Touch(&value, sizeof value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TCursor in(data, size);
    const std::uint8_t kind = in.Byte();
    if (kind == 0xFF)
        FuzzControllerFrame(in);
    else
        FuzzMessage(kind, in);
    return 0;
}
