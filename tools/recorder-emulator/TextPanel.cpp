#include "tools/recorder-emulator/TextPanel.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

namespace emulator {

namespace {

// Silence that ends a request: the master writes each one at once.
constexpr int kPanelFrameGapMs = 20;

// The rates the panel's baud code stands for, code 0 first.
constexpr unsigned kPanelRates[] = {115200, 57600, 38400, 19200, 9600};

[[noreturn]] void PanelThrow(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

void PanelClose(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

bool PanelFrameOk(const Bytes& f) {
    if (f.size() < 8 || f[0] != 0xA5 || f[1] != 0x68 || f[2] != 0x32 || f.back() != 0xAE) return false;
    const unsigned sent = f[f.size() - 3] | (f[f.size() - 2] << 8u);
    return sent == TextPanel::FrameSum(f);
}

// What the panel read before a silence, as the requests in it. A panel
// thread the machine's load kept from its poll reads several requests the
// master wrote apart as one run of bytes; each whole frame in it is served,
// the shortest that checks out first, and bytes that start none are noise.
std::vector<Bytes> PanelFramesIn(const Bytes& run) {
    if (PanelFrameOk(run)) return {run};
    std::vector<Bytes> frames;
    std::size_t start = 0;
    while (start < run.size()) {
        std::size_t taken = 0;
        for (std::size_t end = start + 8; run[start] == 0xA5 && end <= run.size(); ++end) {
            if (run[end - 1] != 0xAE) continue;
            Bytes frame(run.begin() + static_cast<std::ptrdiff_t>(start), run.begin() + static_cast<std::ptrdiff_t>(end));
            if (!PanelFrameOk(frame)) continue;
            frames.push_back(std::move(frame));
            taken = end - start;
            break;
        }
        start += taken > 0 ? taken : 1;
    }
    return frames;
}

}  // namespace

std::uint16_t TextPanel::FrameSum(const Bytes& frame) {
    unsigned sum = 0;
    for (std::size_t i = 1; i + 3 < frame.size(); ++i) sum = (sum + frame[i]) & 0xFFFFu;
    return static_cast<std::uint16_t>(sum);
}

TextPanel::TextPanel(std::uint8_t address, LineGate gate, std::uint8_t brightness)
    : FAddress(address), FGate(gate), FBrightness(PanelBrightnessCount, brightness) {}

TextPanel::~TextPanel() { Stop(); }

void TextPanel::Start() {
    if (FThread.joinable()) return;
    char name[256] = {};
    if (::openpty(&FMaster, &FSlave, name, nullptr, nullptr) != 0) PanelThrow("openpty");
    ::fcntl(FMaster, F_SETFD, FD_CLOEXEC);
    ::fcntl(FMaster, F_SETFL, ::fcntl(FMaster, F_GETFL) | O_NONBLOCK);
    ::fcntl(FSlave, F_SETFD, FD_CLOEXEC);
    // Raw at once, so that no echo comes back as a reply; the slave stays
    // open here so that the master side never hangs up between opens.
    termios tio{};
    ::tcgetattr(FSlave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(FSlave, TCSANOW, &tio);
    FPtyPath = name;
    FStopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (FStopFd < 0) PanelThrow("eventfd");
    FThread = std::thread([this] { Loop(); });
}

void TextPanel::Stop() {
    if (FThread.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(FStopFd, &one, sizeof one);
        FThread.join();
    }
    PanelClose(FMaster);
    PanelClose(FSlave);
    PanelClose(FStopFd);
}

void TextPanel::ScriptReply(PanelReply how) {
    std::lock_guard lock(FLock);
    FScript.push_back(how);
}

void TextPanel::SetGaps(unsigned shortMs, unsigned longMs) {
    std::lock_guard lock(FLock);
    FShortGapMs = shortMs;
    FLongGapMs = longMs;
}

std::vector<PanelRequest> TextPanel::Requests() const {
    std::lock_guard lock(FLock);
    return FRequests;
}

bool TextPanel::WaitForRequests(std::size_t count, unsigned timeoutMs) const {
    std::unique_lock lock(FLock);
    return FHeard.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return FRequests.size() >= count; });
}

std::uint8_t TextPanel::Address() const {
    std::lock_guard lock(FLock);
    return FAddress;
}

std::uint8_t TextPanel::Brightness() const {
    std::lock_guard lock(FLock);
    return FBrightness.front();
}

std::vector<std::uint8_t> TextPanel::Brightnesses() const {
    std::lock_guard lock(FLock);
    return FBrightness;
}

unsigned TextPanel::Baud() const {
    std::lock_guard lock(FLock);
    return FGate.Baud;
}

bool TextPanel::Pause(unsigned ms) const {
    pollfd stop{FStopFd, POLLIN, 0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return true;
        if (::poll(&stop, 1, static_cast<int>(left.count())) > 0) return false;
    }
}

void TextPanel::Loop() {
    Bytes pending;
    std::uint8_t chunk[512];
    for (;;) {
        pollfd fds[2] = {{FMaster, POLLIN, 0}, {FStopFd, POLLIN, 0}};
        const int n = ::poll(fds, 2, pending.empty() ? -1 : kPanelFrameGapMs);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || (fds[1].revents & POLLIN)) return;
        if (n == 0) {
            for (const Bytes& frame : PanelFramesIn(pending)) Serve(frame);
            pending.clear();
            continue;
        }
        const ssize_t got = ::read(FMaster, chunk, sizeof chunk);
        if (got <= 0) {
            // Nobody has the slave open just now; our own descriptor keeps
            // it from hanging up, so this is a short pause.
            if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (!Pause(10)) return;
            continue;
        }
        pending.insert(pending.end(), chunk, chunk + got);
    }
}

void TextPanel::Serve(const Bytes& frame) {
    // Bytes sent at other settings reach the panel as noise.
    if (!LineMatchesGate(FSlave, FGate) || !PanelFrameOk(frame)) return;
    PanelReply how = PanelReply::Normal;
    Bytes data;
    {
        std::lock_guard lock(FLock);
        FRequests.push_back({frame[3], frame[4], Bytes(frame.begin() + 5, frame.end() - 3), frame});
        FHeard.notify_all();
        if (frame[3] != FAddress) return;
        data = AnswerData(frame[4], FRequests.back().Data);
        if (data.empty()) return;
        if (!FScript.empty()) {
            how = FScript.front();
            FScript.pop_front();
        }
    }
    Bytes reply{0xA5, 0xE8, 0x32, frame[3], frame[4]};
    reply.insert(reply.end(), data.begin(), data.end());
    Send(std::move(reply), how);
    if (frame[4] == 62) {
        // The new address and rate hold once the reply is out.
        std::lock_guard lock(FLock);
        FAddress = data[2];
        if (data[3] < std::size(kPanelRates)) FGate.Baud = kPanelRates[data[3]];
    }
}

Bytes TextPanel::AnswerData(std::uint8_t command, const Bytes& data) {
    if (command == 1 && data.size() == 1) return {data[0]};
    if (command == 70 && data.size() == 2 && data[1] == 1) {
        Bytes out{data[0], 1};
        out.insert(out.end(), FBrightness.begin(), FBrightness.end());
        return out;
    }
    if (command == 70 && data.size() == 2 + PanelBrightnessCount && data[1] == 0) {
        FBrightness.assign(data.begin() + 2, data.end());
        return {data[0], 0, FBrightness.front(), 0, 0, 0, 0, 0};
    }
    if (command == 62 && data.size() == 4 && data[1] == 0) return {data[0], 0, data[2], data[3]};
    return {};
}

void TextPanel::Send(Bytes reply, PanelReply how) {
    // reply holds the head and data; the sum and end marker follow.
    switch (how) {
        case PanelReply::Bit7Clear: reply[1] = 0x68; break;
        case PanelReply::OtherAddress: reply[3] = static_cast<std::uint8_t>(reply[3] + 1); break;
        case PanelReply::OneByteMore: reply.push_back(0); break;
        case PanelReply::OneByteLess: reply.pop_back(); break;
        default: break;
    }
    reply.insert(reply.end(), {0, 0, 0xAE});
    const std::uint16_t sum = FrameSum(reply);
    reply[reply.size() - 3] = static_cast<std::uint8_t>(sum);
    reply[reply.size() - 2] = static_cast<std::uint8_t>(sum >> 8);
    if (how == PanelReply::BadSum) reply[reply.size() - 3] ^= 1;

    unsigned shortGap = 0, longGap = 0;
    {
        std::lock_guard lock(FLock);
        shortGap = FShortGapMs;
        longGap = FLongGapMs;
    }
    switch (how) {
        case PanelReply::Silence: return;
        case PanelReply::SevenBytes: WriteOut(reply.data(), 7); return;
        case PanelReply::LateTail:
            if (WriteOut(reply.data(), 8) && Pause(longGap)) WriteOut(reply.data() + 8, reply.size() - 8);
            return;
        case PanelReply::Delayed:
            if (Pause(longGap)) WriteOut(reply.data(), reply.size());
            return;
        case PanelReply::Pieces: {
            const std::size_t third = reply.size() / 3;
            if (WriteOut(reply.data(), third) && Pause(shortGap) && WriteOut(reply.data() + third, third) &&
                Pause(shortGap))
                WriteOut(reply.data() + 2 * third, reply.size() - 2 * third);
            return;
        }
        default: WriteOut(reply.data(), reply.size());
    }
}

bool TextPanel::WriteOut(const std::uint8_t* data, std::size_t size) {
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t w = ::write(FMaster, data + sent, size - sent);
        if (w > 0) {
            sent += static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno != EAGAIN && errno != EINTR) return false;
        pollfd fds[2] = {{FMaster, POLLOUT, 0}, {FStopFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) return false;
        if (fds[1].revents & POLLIN) return false;
    }
    return true;
}

}  // namespace emulator
