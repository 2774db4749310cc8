#pragma once
// A remote text panel on the far end of a pseudo-terminal pair: it speaks
// the panel's own frames (A5 68 32, address, command, data, a 16-bit sum,
// AE), answers find, brightness and address/baud commands at its address,
// and hears nothing while the terminal's settings differ from its gate.
// It keeps its 24 brightness bytes between commands; a new address and
// rate are answered at the old ones and hold from the next request.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/recorder-emulator/EmulatorWire.h"
#include "tools/recorder-emulator/RecorderEmulator.h"

namespace emulator {

// How the panel spoils its next replies.
enum class PanelReply {
    Normal,
    Pieces,        // sent in three pieces with short gaps between them
    LateTail,      // a long pause after the eighth byte
    Delayed,       // the whole reply after the long pause
    SevenBytes,    // only the first seven bytes
    Silence,       // no reply at all
    Bit7Clear,     // byte 1 is 68 in place of E8
    OtherAddress,  // the reply names the next address
    BadSum,        // the sum's low byte is off by one
    OneByteMore,   // one more data byte, summed correctly
    OneByteLess,   // one data byte less, summed correctly
};

struct PanelRequest {
    std::uint8_t Address = 0;
    std::uint8_t Command = 0;
    Bytes Data;
    Bytes Frame;  // the whole request as it came
};

inline constexpr std::size_t PanelBrightnessCount = 24;

class TextPanel {
public:
    TextPanel(std::uint8_t address, LineGate gate, std::uint8_t brightness = 9);
    TextPanel(const TextPanel&) = delete;
    TextPanel& operator=(const TextPanel&) = delete;
    ~TextPanel();

    // Opens the terminal pair and starts answering; std::system_error on failure.
    void Start();
    void Stop();
    const std::string& PtyPath() const { return FPtyPath; }

    // The next reply goes out spoilt as asked; queued faults apply in order.
    void ScriptReply(PanelReply how);
    // A short gap between pieces and the long pause of LateTail, in ms.
    void SetGaps(unsigned shortMs, unsigned longMs);

    // Every well-formed request the panel heard, at any address.
    std::vector<PanelRequest> Requests() const;
    // Waits until the panel has heard at least count requests; false after timeoutMs.
    bool WaitForRequests(std::size_t count, unsigned timeoutMs) const;
    std::uint8_t Address() const;
    // The first brightness byte, and all of them.
    std::uint8_t Brightness() const;
    std::vector<std::uint8_t> Brightnesses() const;
    unsigned Baud() const;

    // The panel's own sum: bytes 1 to n-4 of a frame, modulo 65536.
    static std::uint16_t FrameSum(const Bytes& frame);

private:
    void Loop();
    void Serve(const Bytes& frame);
    // The reply's data for a command, empty when the panel does not answer it.
    Bytes AnswerData(std::uint8_t command, const Bytes& data);
    void Send(Bytes reply, PanelReply how);
    bool WriteOut(const std::uint8_t* data, std::size_t size);
    // Sleeps, cut short by Stop; false when stopped.
    bool Pause(unsigned ms) const;

    mutable std::mutex FLock;
    mutable std::condition_variable FHeard;
    std::uint8_t FAddress;
    LineGate FGate;
    std::vector<std::uint8_t> FBrightness;
    std::deque<PanelReply> FScript;
    std::vector<PanelRequest> FRequests;
    unsigned FShortGapMs = 30;
    unsigned FLongGapMs = 300;
    int FMaster = -1;
    int FSlave = -1;
    int FStopFd = -1;
    std::string FPtyPath;
    std::thread FThread;
};

}  // namespace emulator
