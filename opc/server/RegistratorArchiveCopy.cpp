// The archive thread's copy of a recorder's tapes into the archive folder:
// one native file per tape, rewritten whenever the tape has grown, written
// through a temporary file so that no run leaves a partial one.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "base/Crc16.h"
#include "base/Legacytapeheader.h"
#include "opc/server/Archfiles.h"
#include "opc/server/DeviceNet.h"
#include "opc/server/DeviceRegistrator.h"
#include "opc/server/RecorderCommands.h"

namespace opcserver {

namespace {

constexpr int CopyAttempts = 5;

enum CopyResult : int { Done = 0, Stopping = 1, ExchangeFailed = 2, WriteFailed = 3, DeviceError = 4 };

void Breathe() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// A temporary file beside the tape file; deleted unless committed.
class TempTapeFile {
public:
    explicit TempTapeFile(const std::string& folder) : FPath(folder + "/.tape-XXXXXX")
    {
        FFd = ::mkstemp(FPath.data());
    }
    ~TempTapeFile()
    {
        if (FFd >= 0)
            ::close(FFd);
        if (!FCommitted)
            ::unlink(FPath.c_str());
    }
    TempTapeFile(const TempTapeFile&) = delete;
    TempTapeFile& operator=(const TempTapeFile&) = delete;

    bool Open() const noexcept { return FFd >= 0; }
    bool Write(const std::vector<std::uint8_t>& bytes) { return Write(bytes.data(), bytes.size()); }
    bool Write(const std::uint8_t* p, std::size_t n)
    {
        while (n > 0) {
            const ssize_t w = ::write(FFd, p, n);
            if (w <= 0)
                return false;
            p += w;
            n -= static_cast<std::size_t>(w);
        }
        return true;
    }
    // Closes and puts the file in the target's place in one step, so the
    // old copy stays whole until the new one is.
    void Commit(const std::string& target)
    {
        const int fd = FFd;
        FFd = -1;
        if (::close(fd) == 0 && ::rename(FPath.c_str(), target.c_str()) == 0)
            FCommitted = true;
    }

private:
    std::string FPath;
    int FFd = -1;
    bool FCommitted = false;
};

// Where the legacy tape files' information lies in the records of each
// firmware line below 1.9.0.0.
struct LegacyLayout {
    std::size_t general;      // bytes of the general record kept (before the names)
    std::size_t aiAt, diAt, doAt;  // the channel counts in the general record
    std::size_t device;       // bytes of the device information record
    std::size_t factoryAt;    // the factory number in it
    bool names;               // 1.8.x: the channel names follow the general bytes
};

LegacyLayout LayoutOf(std::uint32_t firmware)
{
    if (firmware < RecorderVersion(1, 6, 0))
        return {188, 181, 184, 186, 40, 20, false};
    if (firmware < RecorderVersion(1, 8, 0))
        return {207, 200, 203, 205, 44, 24, false};
    return {28, 20, 23, 25, 44, 24, true};
}

constexpr std::size_t ChannelNameSize = 14;
constexpr std::uint16_t LegacyInfoMarker = 0x2E1A;

void AppendWordLE(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

const std::uint8_t* AsBytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

} // namespace

void CDeviceRegistrator::SyncArchive()
{
    try {
        if (!sync || IdentifyForArchiveCopy() != 0)
            return;
        for (int attempt = 0; attempt < CopyAttempts; ++attempt) {
            const int r = CopyArchiveTapes();
            if (r == Done || r == Stopping)
                return;
            if (!network)
                continue;
            if (network->WaitStopOrPause(copyRetryDelay) == NetSignal::Stop)
                return;
        }
    } catch (...) {
        Breathe();
    }
}

int CDeviceRegistrator::IdentifyForArchiveCopy()
{
    if (identifiedForCopy)
        return 0;
    std::uint32_t version = 0;
    std::uint16_t quality = 0;
    if (ReadAndStoreIdentity(version, quality) != S_OK)
        return 2;
    if (network && network->IsStopOrPauseSignalled())
        return 1;
    std::this_thread::yield();
    if (version < RecorderVersion(1, 5, 0) ||
        VersionIn(version, RecorderVersion(1, 10, 21), RecorderVersion(1, 255, 255, 255)))
        return 2;
    // Below 1.9.0.0 the tape files carry the device's information records.
    if (version < RecorderVersion(1, 9, 0))
        if (const int r = ReadLegacyInformation(version); r != 0)
            return r;
    identifiedForCopy = true;
    return 0;
}

int CDeviceRegistrator::ReadLegacyInformation(std::uint32_t firmware)
{
    const LegacyLayout layout = LayoutOf(firmware);
    // After each read: 1 when stopping or paused, else 0 after a yield.
    const auto pauseTest = [this] {
        if (network && network->IsStopOrPauseSignalled())
            return 1;
        std::this_thread::yield();
        return 0;
    };

    TModbusReadGeneralInfo general;
    if (Exchange(address, general) != S_OK)
        return 2;
    const std::string& g = general.GetRecord(0);
    if (g.size() < layout.general)
        return 2;
    std::size_t kept = layout.general;
    if (layout.names) {
        // Room is kept for sixteen names; a record announcing more is refused.
        const std::size_t names = AsBytes(g)[11];
        if (names > MaxLegacyChannelNames || g.size() < kept + ChannelNameSize * names)
            return 2;
        kept += ChannelNameSize * names;
    }
    generalInfo.assign(g.begin(), g.begin() + static_cast<std::ptrdiff_t>(kept));
    infoAiCount = generalInfo[layout.aiAt];
    infoDiCount = generalInfo[layout.diAt];
    infoDoCount = generalInfo[layout.doAt];
    if (const int r = pauseTest())
        return r;

    TModbusReadDeviceInfo device;
    if (Exchange(address, device) != S_OK || device.GetRecord(0).size() < layout.device)
        return 2;
    deviceInfo.assign(device.GetRecord(0).begin(), device.GetRecord(0).begin() + static_cast<std::ptrdiff_t>(layout.device));
    if (const int r = pauseTest())
        return r;

    // The channel records, each list in one exchange; the first bytes of
    // each record are kept.
    const auto readList = [&](std::uint32_t group, std::uint32_t count, std::size_t size, auto&& keep) {
        if (count == 0)
            return pauseTest();
        TModbusCommandReadInfo list(group, count);
        if (Exchange(address, list) != S_OK)
            return 2;
        for (const std::string& record : list.Records()) {
            if (record.size() < size)
                return 2;
            keep(AsBytes(record));
        }
        return pauseTest();
    };
    const bool v18 = layout.names;
    aiInfo.clear();
    aiInfo18.clear();
    int r = 0;
    if (v18)
        r = readList(16, infoAiCount, 12, [&](const std::uint8_t* p) { std::copy_n(p, 12, aiInfo18.emplace_back().begin()); });
    else
        r = readList(16, infoAiCount, 10, [&](const std::uint8_t* p) { std::copy_n(p, 10, aiInfo.emplace_back().begin()); });
    if (r != 0)
        return r;
    diInfo.clear();
    if ((r = readList(48, infoDiCount, 1, [&](const std::uint8_t* p) { diInfo.push_back(p[0]); })) != 0)
        return r;
    doInfo.clear();
    return readList(80, infoDoCount, 1, [&](const std::uint8_t* p) { doInfo.push_back(p[0]); });
}

int CDeviceRegistrator::CopyArchiveTapes()
{
    if (!network || !IsCopyFolder(network->syncDir))
        return WriteFailed;
    std::uint32_t firmware;
    {
        syncobj::SingleLock hold(&lock);
        firmware = firmwareVersion;
    }
    TModbusReadArchiveDeviceInfoCommand info;
    if (Exchange(address, info) != S_OK)
        return ExchangeFailed;
    const std::uint32_t archiveNumber = GetDWordLE(info.Info());
    if (network->IsStopOrPauseSignalled())
        return Stopping;
    std::this_thread::yield();

    std::vector<CopiedTape> tapes;
    const int listed = firmware < RecorderVersion(1, 9, 0) ? ListTapesV1(GetDWordLE(info.Info() + 12), tapes)
                                                            : ListTapesV2(tapes);
    if (listed != Done)
        return listed;
    const std::string base = StripTrailingBackslash(network->syncDir) + "/" + network->name + "/" + name;
    for (const CopiedTape& tape : tapes)
        if (const int r = CopyTape(tape, archiveNumber, base, firmware); r != Done)
            return r;
    return Done;
}

int CDeviceRegistrator::ListTapesV1(std::uint32_t count, std::vector<CopiedTape>& tapes)
{
    // The entry index is 16 bits wide; the bound of the newer directory
    // keeps it from wrapping.
    count = std::min(count, MaxTapeDirectoryEntries);
    for (std::uint32_t i = 0; i < count;) {
        const auto n = static_cast<std::uint16_t>(std::min<std::uint32_t>(10, count - i));
        TModbusReadArchiveInfoCommand_v1 page(static_cast<std::uint16_t>(i), n);
        if (Exchange(address, page) != S_OK)
            return ExchangeFailed;
        if (page.Status() != 0 || page.Records().size() != n)
            return DeviceError;
        for (const std::string& entry : page.Records())
            tapes.push_back({GetDWordLE(AsBytes(entry)), 0, entry});
        if (network->IsStopOrPauseSignalled())
            return Stopping;
        Breathe();
        i += n;
    }
    return Done;
}

int CDeviceRegistrator::ListTapesV2(std::vector<CopiedTape>& tapes)
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>> directory;
    if (const int r = ReadTapeDirectoryPages(directory, std::chrono::milliseconds(1)); r != Done)
        return r;
    // Copied from the last entry to the first.
    for (auto it = directory.rbegin(); it != directory.rend(); ++it)
        tapes.push_back({it->first, it->second, {}});
    return Done;
}

std::vector<std::uint8_t> CDeviceRegistrator::LegacyTapePrefix(const CopiedTape& tape, std::uint32_t firmware) const
{
    const LegacyLayout layout = LayoutOf(firmware);
    const std::uint8_t* e = AsBytes(tape.entry);
    std::vector<std::uint8_t> out;
    AppendLegacyTapeHeader(out, GetDWordLE(deviceInfo.data() + 4), GetDWordLE(deviceInfo.data() + layout.factoryAt),
                           tape.id, GetDWordLE(e + 4), std::span<const std::uint8_t, 8>(e + 8, 8),
                           std::span<const std::uint8_t, 8>(e + 16, 8));
    const std::size_t sizeAt = out.size();
    AppendWordLE(out, 0); // S, set below
    // 1.8.x: the names follow the general bytes directly, as the readers of
    // these files take them.
    if (layout.names)
        AppendWordLE(out, 0);
    out.insert(out.end(), generalInfo.begin(), generalInfo.end());
    const auto appendAll = [&out](const auto& records) {
        for (const auto& record : records)
            out.insert(out.end(), record.begin(), record.end());
    };
    if (layout.names)
        appendAll(aiInfo18);
    else
        appendAll(aiInfo);
    out.insert(out.end(), diInfo.begin(), diInfo.end());
    out.insert(out.end(), doInfo.begin(), doInfo.end());
    if (!layout.names)
        AppendWordLE(out, LegacyInfoMarker);
    PutWordLE(out.data() + sizeAt, static_cast<std::uint16_t>(out.size() - sizeAt));
    out.insert(out.end(), deviceInfo.begin(), deviceInfo.end());
    return out;
}

int CDeviceRegistrator::CopyTape(const CopiedTape& tape, std::uint32_t archiveNumber, const std::string& base,
                                 std::uint32_t firmware)
{
    const bool legacy = firmware < RecorderVersion(1, 9, 0);
    const std::string folder = DeviceFolderPath(base, archiveNumber);
    const std::string target = TapeFilePath(base, archiveNumber, tape.id) + ".540";
    // A legacy file is written once; a newer one again whenever its tape grew.
    if (legacy ? FileExists(target) : [&] {
            std::uint64_t have = 0;
            return GetFileSize64(target, have) && have == tape.size;
        }())
        return Done;
    std::uint32_t size = tape.size;
    if (legacy) {
        TModbusReadTapeSizeCommand request(tape.id);
        if (Exchange(address, request) != S_OK)
            return ExchangeFailed;
        if (network->IsStopOrPauseSignalled())
            return Stopping;
        Breathe();
        if (request.Reply.Data()[0] != 0)
            return DeviceError;
        size = GetDWordLE(request.Reply.Data() + 4);
    }
    const std::vector<std::uint8_t> prefix = legacy ? LegacyTapePrefix(tape, firmware) : std::vector<std::uint8_t>{};
    if (!CreateDirectoryChain(folder))
        return WriteFailed;
    TempTapeFile file(folder);
    if (!file.Open())
        return Done;
    if (!file.Write(prefix))
        return WriteFailed;

    std::unique_ptr<TModbusReadTapeDataCommand2x> request;
    if (firmware >= RecorderVersion(2, 1, 54))
        request = std::make_unique<TModbusReadTapeDataCommand3>(tape.id);
    else
        request = std::make_unique<TModbusReadTapeDataCommand2>(legacy ? 3 : 7, tape.id);
    std::uint16_t crc = 0xFFFF;
    std::uint32_t offset = 0;
    for (std::uint32_t left = size; left > 0;) {
        request->SetOffset(offset);
        if (Exchange(address, *request) != S_OK)
            return ExchangeFailed;
        // A reply without data would ask for the same bytes for ever, one
        // longer than the rest would run past the tape.
        const std::uint32_t n = request->DataCount();
        if (request->Status() != 0 || n == 0 || n > left)
            return DeviceError;
        if (legacy)
            crc = ModbusMaster::UpdateCRC16(crc, request->TapeData(), n);
        if (!file.Write(request->TapeData(), n))
            return WriteFailed;
        left -= n;
        offset += n;
        Breathe();
        if (network->IsStopOrPauseSignalled())
            return Stopping;
    }
    if (legacy) {
        const auto trailer = LegacyTapeCrcBytes(crc);
        if (!file.Write(trailer.data(), trailer.size()))
            return WriteFailed;
    }
    file.Commit(target);
    return Done;
}

} // namespace opcserver
