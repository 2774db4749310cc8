// Replies of every command class the master sends. The first input byte
// picks the command, the rest is the reply from the unit byte on, as a
// transport would leave it after the frame checks. Whatever ParseReply
// accepts must lie inside the bytes received: the readers of the results
// trust those counts.

#include <cstring>
#include <functional>
#include <memory>

#include "ModbusMaster/MBCommand.h"
#include "ModbusMaster/ModbusMaster.h"
#include "fuzz/FuzzInput.h"
#include "operations/Regconfigop.h"
#include "platform/Stream.h"

using namespace ModbusMaster;

namespace {

using fuzz::Require;

struct TCase {
    std::function<std::unique_ptr<TBaseModbusMessage>()> Make;
    // Checks the accepted reply's claims against the data length d.
    std::function<void(TBaseModbusMessage&, std::uint32_t d)> Check;
};

template <class T>
T& As(TBaseModbusMessage& m) {
    return static_cast<T&>(m);
}

const std::vector<TCase>& Cases() {
    static const std::vector<TCase> cases = {
        {[] { return std::make_unique<TModbusReadRecordCommand>(100, 0, 0, 1); },
         [](TBaseModbusMessage& m, std::uint32_t d) {
             std::uint64_t total = 0;
             for (const auto& r : As<TModbusReadRecordCommand>(m).Records()) {
                 fuzz::Touch(r.data(), r.size());
                 total += 2 + r.size();
             }
             Require(total <= d, "records beyond the reply");
         }},
        {[] { return std::make_unique<TModbusReadRecordCommand>(101, 16, 3, 5); },
         [](TBaseModbusMessage& m, std::uint32_t d) {
             auto& c = As<TModbusReadRecordCommand>(m);
             Require(c.Records().size() == c.Count(), "record count");
             std::uint64_t total = 0;
             for (const auto& r : c.Records()) total += 2 + r.size();
             Require(total <= d, "records beyond the reply");
         }},
        {[] {
             std::vector<TModbusRecord> records{{1, 2, 3}, {4}, {}};
             return std::make_unique<TModbusWriteRecordCommand>(102, 16, 0, records);
         },
         [](TBaseModbusMessage& m, std::uint32_t) {
             auto& c = As<TModbusWriteRecordCommand>(m);
             Require(c.ExceptionCodes().size() == c.Records().size(), "exception codes");
         }},
        {[] { return std::make_unique<TModbusReadArchiveInfoCommand_v1>(0, 10); },
         [](TBaseModbusMessage& m, std::uint32_t d) {
             auto& c = As<TModbusReadArchiveInfoCommand_v1>(m);
             Require(std::uint64_t(c.RecordCount()) * c.RecordSize <= d, "directory beyond the reply");
         }},
        {[] { return std::make_unique<TModbusReadArchiveInfoCommand_v2>(7); },
         [](TBaseModbusMessage& m, std::uint32_t d) {
             auto& c = As<TModbusReadArchiveInfoCommand_v2>(m);
             Require(4 + std::uint64_t(c.RecordCount()) * c.RecordSize <= d, "directory beyond the reply");
         }},
        {[] { return std::make_unique<TModbusReadTapeSizeCommand>(3); },
         [](TBaseModbusMessage& m, std::uint32_t d) {
             Require(d >= 8, "tape size beyond the reply");
             fuzz::TouchValue(As<TModbusReadTapeSizeCommand>(m).TapeSize());
         }},
        {[] { return std::make_unique<TModbusReadTapeDataCommand2>(3); },
         [](TBaseModbusMessage& m, std::uint32_t d) {
             Require(2 + std::uint64_t(As<TModbusReadTapeDataCommand2>(m).ByteCount()) <= d, "tape data");
         }},
        {[] { return std::make_unique<TModbusReadTapeDataCommand2>(7); },
         [](TBaseModbusMessage& m, std::uint32_t d) {
             Require(2 + std::uint64_t(As<TModbusReadTapeDataCommand2>(m).ByteCount()) <= d, "tape data");
         }},
        {[] { return std::make_unique<TModbusReadTapeDataCommand3>(); },
         [](TBaseModbusMessage& m, std::uint32_t d) {
             Require(3 + std::uint64_t(As<TModbusReadTapeDataCommand3>(m).ByteCount()) <= d, "tape data");
         }},
        {[] { return std::make_unique<TMBRegReadArchiveInfoCommand>(32); },
         [](TBaseModbusMessage& m, std::uint32_t d) {
             auto& c = As<TMBRegReadArchiveInfoCommand>(m);
             Require(c.InfoLength() <= d, "information beyond the reply");
         }},
        {[] { return std::make_unique<TMBRegReadReportDataCommand>(5); },
         [](TBaseModbusMessage& m, std::uint32_t d) {
             auto& b = As<TMBRegReadReportDataCommand>(m).Bytes();
             Require(2 + b.size() <= d, "report bytes");
             fuzz::Touch(b.data(), b.size());
         }},
        {[] { return std::make_unique<TMBRegReadEventDataCommand>(5); },
         [](TBaseModbusMessage& m, std::uint32_t d) {
             auto& b = As<TMBRegReadEventDataCommand>(m).Bytes();
             Require(6 + b.size() <= d, "event bytes");
             fuzz::Touch(b.data(), b.size());
         }},
        {[] { return std::make_unique<TMBRegReadTagsDataCommand>(5); },
         [](TBaseModbusMessage& m, std::uint32_t d) {
             Require(6 + std::uint64_t(As<TMBRegReadTagsDataCommand>(m).ByteCount()) <= d, "tag bytes");
         }},
        {[] {
             auto c = std::make_unique<TRegReadConfigRecordCommand>(9);
             c->SetOffset(0x120);
             return c;
         },
         [](TBaseModbusMessage& m, std::uint32_t d) {
             auto& c = As<TRegReadConfigRecordCommand>(m);
             Require(4 + std::uint64_t(c.DataSize()) <= d, "record bytes");
             rtl::TMemoryStream out;
             Require(c.CopyDataTo(out) == out.Size(), "copied bytes");
         }},
        {[] {
             auto c = std::make_unique<TRegWriteConfigRecordCommand>(9);
             c->SetOffset(0x40);
             return c;
         },
         [](TBaseModbusMessage&, std::uint32_t) {}},
        {[] { return std::make_unique<TUpgradeWriteCommand>(); }, [](TBaseModbusMessage&, std::uint32_t) {}},
        {[] { return std::make_unique<TUpgradeStartCommand>(1000); }, [](TBaseModbusMessage&, std::uint32_t) {}},
        {[] { return std::make_unique<TModbusCommand4>(0, 10); },
         [](TBaseModbusMessage& m, std::uint32_t d) {
             auto& c = As<TModbusCommand4>(m);
             Require(1 + 2ull * c.Count() <= d, "registers beyond the reply");
         }},
        {[] { return std::make_unique<TModbusCommand43ReadDeviceID>(); },
         [](TBaseModbusMessage& m, std::uint32_t) {
             auto& c = As<TModbusCommand43ReadDeviceID>(m);
             for (std::uint8_t id = 0; id < 3; ++id) fuzz::TouchText(Registrator::GetDeviceIdObject(c, id));
         }},
        {[] {
             auto c = std::make_unique<Registrator::TRegReadMSConfigCommand>();
             c->SetOffset(0);
             return c;
         },
         [](TBaseModbusMessage& m, std::uint32_t d) {
             auto& c = As<Registrator::TRegReadMSConfigCommand>(m);
             Require(6 + std::uint64_t(c.DataCount()) <= d, "block piece beyond the reply");
             Registrator::TRegMSConfigHeader h;
             if (c.GetHeader(h)) fuzz::TouchValue(h);
         }},
        {[] {
             auto c = std::make_unique<Registrator::TRegReadKSXConfigCommand>(111);
             c->SetOffset(246);
             return c;
         },
         [](TBaseModbusMessage& m, std::uint32_t d) {
             auto& c = As<Registrator::TRegReadKSXConfigCommand>(m);
             Require(6 + std::uint64_t(c.DataCount()) <= d, "block piece beyond the reply");
         }},
    };
    return cases;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TCursor in(data, size);
    const auto& cases = Cases();
    const TCase& test = cases[in.Byte() % cases.size()];
    auto message = test.Make();
    message->SetRequestUnit(1);

    // The transports accept 2 .. MB_BUFFER_SIZE bytes behind the head.
    std::size_t n = in.Size() < MB_BUFFER_SIZE ? in.Size() : MB_BUFFER_SIZE;
    if (n < 2) return 0;
    std::memcpy(message->Reply(), in.Data(), n);
    message->SetReplyLength(static_cast<std::uint16_t>(n));
    const std::uint32_t d = message->ReplyDataLength();
    Require(d == n - 2, "data length");

    CModbusEth transport;
    bool accepted = false;
    try {
        accepted = transport.CheckReply(*message);
    } catch (const EMBServerException&) {
        Require(message->ReplyFunction() == (message->RequestFunction() | 0x80u), "exception reply");
        return 0;
    }
    if (accepted) test.Check(*message, d);
    return 0;
}
