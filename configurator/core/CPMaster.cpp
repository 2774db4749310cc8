/*
 * Builds request frames, exchanges them over a serial port and judges the replies. One message
 * object carries both buffers: its constructor fills the command and data, FrameRequest completes
 * the frame, and CheckReply holds the reply against that same request. Transact runs this path,
 * opening the port when it is closed and leaving it open for the next call. Port exceptions raised
 * while opening, writing or reading are caught beside the call and become results.
 */
#include "configurator/core/CPMaster.h"

#include <algorithm>
#include <cstring>

#include "platform/Exception.h"

namespace CPMaster {

namespace {

// A write finishes within this time or counts as failed.
constexpr std::uint32_t kWriteTimeoutMs = 1000;

}  // namespace

std::uint16_t cp_checksum16(const std::uint8_t* Data, std::size_t Count) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < Count; ++i) sum += Data[i];
    return static_cast<std::uint16_t>(sum);
}

std::uint32_t CPReadInterval(std::uint32_t BaudRate) {
    // 44000 / baud is about four characters' time; the floor keeps short
    // scheduling gaps on fast lines from splitting a reply.
    const std::uint32_t chars = BaudRate == 0 ? 44001 : 44000 / BaudRate + 1;
    // At 9600 baud chars is 5, so the floor gives 100 ms; at 300 baud it is 147 and wins. A zero
    // rate skips the division and yields 44001 ms.
    return std::max<std::uint32_t>(100, chars);
}

TBaseCPMessage::TBaseCPMessage() {
    Request[0] = CPStartMarker;
    Request[1] = 0x68;
    Request[2] = 0x32;
}

void TBaseCPMessage::SetCommand(std::uint8_t Command, std::initializer_list<std::uint8_t> Data) {
    Request[4] = Command;
    std::copy(Data.begin(), Data.end(), Request + 5);
    DataLength = static_cast<std::uint32_t>(Data.size());
}

TCPFindCmd::TCPFindCmd() { SetCommand(1, {1}); }

TCPReadBrightnessCmd::TCPReadBrightnessCmd() { SetCommand(70, {1, 1}); }

TCPWriteBrightnessCmd::TCPWriteBrightnessCmd(std::uint8_t Brightness) {
    SetCommand(70, {1, 0});
    // The brightness is repeated 24 times after the two data bytes 1, 0. SetCommand has set
    // DataLength to 2, so the full 26 must be stored after it.
    std::fill_n(Request + 7, 24, Brightness);
    DataLength = 26;
}

TCPWriteAddressBaudrateCmd::TCPWriteAddressBaudrateCmd(std::uint8_t NewAddress, std::uint8_t BaudCode) {
    SetCommand(62, {1, 0, NewAddress, BaudCode});
}

int TCPMaster::Open() {
    if (Parity < 0 || Parity > 4) return cpOpenFailed;
    if (IsOpen()) return cpOk;
    rtl::TSerialSettings settings;
    settings.BaudRate = BaudRate;
    settings.Parity = static_cast<rtl::TSerialParity>(Parity);
    settings.StopBits = StopBits == 1 ? rtl::ssTwo : rtl::ssOne;
    try {
        FPort.Open(PortName, settings);
    } catch (const rtl::EOSError& e) {
        FLastErrorCode = e.ErrorCode();
        FLastErrorText = rtl::SysErrorMessage(e.ErrorCode());
        return cpOpenFailed;
    } catch (const rtl::Exception& e) {
        FLastErrorCode = 0;
        FLastErrorText = e.Message();
        return cpOpenFailed;
    }
    FLastErrorCode = 0;
    FLastErrorText.clear();
    SetTimeouts(Timeout);
    return cpOk;
}

int TCPMaster::Close() {
    FPort.Close();
    return cpOk;
}

bool TCPMaster::SetTimeouts(std::uint32_t ReplyTimeout) {
    FReadInterval = CPReadInterval(BaudRate);
    FReplyTimeout = ReplyTimeout;
    return true;
}

void TCPMaster::PurgeQuietly() noexcept {
    try {
        if (IsOpen()) FPort.Purge();
    } catch (const rtl::Exception&) {
        // A port that cannot purge fails the next exchange instead.
    }
}

bool TCPMaster::WriteRequest(const std::uint8_t* Data, std::size_t Count) {
    const std::uint64_t deadline = rtl::MonotonicMs() + kWriteTimeoutMs;
    std::size_t done = 0;
    try {
        while (done < Count) {
            // A write may take part of the bytes; the rest follow once the port is writable, all
            // under one deadline.
            done += FPort.WriteSome(Data + done, Count - done);
            if (done == Count) break;
            const std::uint64_t now = rtl::MonotonicMs();
            // Tested before the subtraction, which is unsigned and would wrap past the deadline.
            if (now >= deadline) return false;
            if (FPort.WaitWritable(static_cast<std::uint32_t>(deadline - now), FNeverCancelled) != rtl::TSerialWait::Ready)
                return false;
        }
    } catch (const rtl::Exception&) {
        return false;
    }
    return true;
}

bool TCPMaster::ReadReply(std::uint8_t* Buffer, std::size_t& Count) {
    Count = 0;
    const std::uint64_t deadline = rtl::MonotonicMs() + FReplyTimeout;
    try {
        while (Count < CPReplySize) {
            const std::uint64_t now = rtl::MonotonicMs();
            if (now >= deadline) break;
            std::uint32_t wait = static_cast<std::uint32_t>(deadline - now);
            // The first byte may take the whole reply time-out, later ones at most the read
            // interval. With 1000 and 100 ms, a reply whose last byte comes after 40 ms is
            // returned at about 140 ms.
            if (Count > 0) wait = std::min(wait, FReadInterval);
            if (FPort.WaitReadable(wait, FNeverCancelled) != rtl::TSerialWait::Ready) break;
            const std::size_t got = FPort.ReadSome(Buffer + Count, CPReplySize - Count);
            // Readable with nothing to read: the line hung up.
            if (got == 0) break;
            Count += got;
        }
    } catch (const rtl::Exception&) {
        return false;
    }
    // True even for silence: a time-out leaves Count at 0 or short, and Transact judges the
    // length.
    return true;
}

int TCPMaster::CheckReply(TBaseCPMessage& Message, std::size_t Count) {
    const std::uint8_t* r = Message.Reply;
    const std::uint8_t* q = Message.Request;
    if (r[0] != CPStartMarker || r[Count - 1] != CPEndMarker) return cpBadReply;
    if (r[1] != (q[1] | 0x80)) return cpBadReply;
    // Bytes 2 to 5 must repeat 0x32, the address, the command and the first data byte, so the
    // request must be framed before this check.
    if (!std::equal(r + 2, r + 6, q + 2)) return cpBadReply;
    const std::uint16_t sum = static_cast<std::uint16_t>(r[Count - 3] | (r[Count - 2] << 8));
    if (cp_checksum16(r + 1, Count - 4) != sum) return cpBadReply;
    // Set before ParseReply, whose overrides compare it. A 9-byte find reply gives 5.
    Message.ReplyLength = static_cast<std::uint32_t>(Count - 4);
    return Message.ParseReply() ? cpOk : cpBadReply;
}

bool TCPMaster::FrameRequest(std::uint8_t Address, TBaseCPMessage& Message) {
    if (Message.RequestSize() > CPRequestSize) return false;
    std::uint8_t* q = Message.Request;
    // Read before PrepareRequest, so an override may change data bytes but not DataLength.
    const std::size_t n = Message.DataLength;
    q[3] = Address;
    Message.PrepareRequest();
    // Covers the bytes between the start marker and the sum. A find for address 1 is A5 68 32 01
    // 01 01; bytes 1 to 5 add up to 9D, and the frame ends 9D 00 AE.
    const std::uint16_t sum = cp_checksum16(q + 1, n + 4);
    q[5 + n] = static_cast<std::uint8_t>(sum);
    q[6 + n] = static_cast<std::uint8_t>(sum >> 8);
    q[7 + n] = CPEndMarker;
    return true;
}

int TCPMaster::Transact(std::uint8_t Address, TBaseCPMessage& Message) {
    if (!IsOpen()) {
        const int opened = Open();
        if (opened != cpOk) return opened;
    }
    // A message claiming more data than its frame holds is never sent.
    if (!FrameRequest(Address, Message)) return cpWriteFailed;
    int result = cpOk;
    std::size_t count = 0;
    if (!WriteRequest(Message.Request, Message.RequestSize()))
        result = cpWriteFailed;
    else if (!ReadReply(Message.Reply, count) || count < 8)
        result = cpReadFailed;
    else
        result = CheckReply(Message, count);
    // Late bytes of a failed exchange would otherwise be read as the start of the next reply.
    if (result != cpOk) PurgeQuietly();
    return result;
}

}  // namespace CPMaster
