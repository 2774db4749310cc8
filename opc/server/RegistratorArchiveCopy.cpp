// The archive thread's copy of a recorder's tapes into the archive folder:
// one native file per tape, rewritten whenever the tape has grown, written
// through a temporary file so that no run leaves a partial one.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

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
    // Only firmware with native tape files is copied here.
    if (version < RecorderVersion(1, 9, 0) ||
        VersionIn(version, RecorderVersion(1, 10, 21), RecorderVersion(1, 255, 255, 255)))
        return 2;
    identifiedForCopy = true;
    return 0;
}

int CDeviceRegistrator::CopyArchiveTapes()
{
    const auto stopping = [this] { return network && network->IsStopOrPauseSignalled(); };
    // A copy needs an absolute archive folder: an empty or relative one
    // would write below the root or the working folder.
    if (!network || network->syncDir.empty() || network->syncDir.front() != '/')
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
    if (stopping())
        return Stopping;
    std::this_thread::yield();

    std::vector<std::pair<std::uint32_t, std::uint32_t>> tapes;
    if (const int r = ReadTapeDirectoryPages(tapes, std::chrono::milliseconds(1)); r != Done)
        return r;
    std::reverse(tapes.begin(), tapes.end());

    const std::string base = StripTrailingBackslash(network->syncDir) + "/" + network->name + "/" + name;
    const std::string folder = DeviceFolderPath(base, archiveNumber);
    const bool wide = firmware >= RecorderVersion(2, 1, 54);
    for (const auto& [tape, size] : tapes) {
        const std::string target = TapeFilePath(base, archiveNumber, tape) + ".540";
        if (std::uint64_t have = 0; GetFileSize64(target, have) && have == size)
            continue;
        if (!CreateDirectoryChain(folder))
            return WriteFailed;
        TempTapeFile file(folder);
        if (!file.Open())
            continue;
        std::unique_ptr<TModbusReadTapeDataCommand2x> request;
        if (wide)
            request = std::make_unique<TModbusReadTapeDataCommand3>(tape);
        else
            request = std::make_unique<TModbusReadTapeDataCommand2>(7, tape);
        std::uint32_t offset = 0;
        for (std::uint32_t left = size; left > 0;) {
            request->SetOffset(offset);
            if (Exchange(address, *request) != S_OK)
                return ExchangeFailed;
            // A reply without data would ask for the same bytes for ever,
            // one longer than the rest would run past the tape.
            const std::uint32_t n = request->DataCount();
            if (request->Status() != 0 || n == 0 || n > left)
                return DeviceError;
            if (!file.Write(request->TapeData(), n))
                return WriteFailed;
            left -= n;
            offset += n;
            Breathe();
            if (stopping())
                return Stopping;
        }
        file.Commit(target);
    }
    return Done;
}

} // namespace opcserver
