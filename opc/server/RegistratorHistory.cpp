// The recorder's history pass on the network's history thread: the tape
// list brought in line with the recorder's directory, and once an hour the
// totaliser reports read anew. All device traffic happens outside the
// holds; the holds cover only the changes of the lists.

#include <algorithm>
#include <chrono>
#include <thread>

#include "opc/server/DeviceNet.h"
#include "opc/server/DeviceRegistrator.h"
#include "opc/server/RecorderCommands.h"

namespace opcserver {

namespace {

using Directory = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// With one millisecond between tries, a tape to be removed waits about a second for the readers
// before it is passed over.
constexpr int UpgradeTries = 1000;
constexpr std::uint32_t TapeBlockSize = 250;
// File times count in steps of 100 ns, so 36,000,000,000 of them make 3600 seconds.
constexpr FileTime FileTimeHour = 36'000'000'000ull;

// Both id and size must match, so a tape that has grown counts as gone. With tape 7 held at 1000
// bytes and listed at 1500, the old entry is removed and the tape opened anew.
bool Listed(const Directory& directory, const ArchiveSection& s)
{
    return std::find(directory.begin(), directory.end(), std::pair(s.tapeId, s.tapeSize)) != directory.end();
}

// The tape's times from its header, when the header is one whose times
// can be trusted.
void TakeTapeTimes(ArchiveSection& s, std::uint32_t position)
{
    const std::uint32_t ticks = s.TickCount();
    if (ticks == 0 || ticks == 0xFFFFFFFF ||
        !VersionIn(s.TapeVersion(), RecorderVersion(1, 9, 0), RecorderVersion(2, 1, 160, 255)))
        return;
    // Kept before the times are checked, so a header with unusable times still has its offset.
    s.headerOffset = position;
    AdjustTapeHeaderTimes(s.tapeHeader);
    const auto start = SystemTimeToFileTime(RecorderTimeToSystemTime(s.tapeHeader.startTime));
    const auto end = SystemTimeToFileTime(RecorderTimeToSystemTime(s.tapeHeader.endTime));
    // Equal times are refused too, which keeps the duration of a section with valid times above
    // zero.
    if (!start || !end || *end <= *start)
        return;
    s.startTime = LocalFileTimeToUtc(*start);
    s.endTime = LocalFileTimeToUtc(*end);
    s.duration = static_cast<std::int64_t>(s.endTime - s.startTime);
    s.timesValid = true;
}

// Bytes of the report data block by firmware; 0 where none is read.
std::size_t ReportDataSize(std::uint32_t firmware)
{
    if (VersionIn(firmware, RecorderVersion(2, 1, 25), RecorderVersion(2, 1, 89, 255)))
        return 8508;
    if (VersionIn(firmware, RecorderVersion(2, 1, 90), RecorderVersion(2, 1, 160, 255)))
        return 16668;
    return 0;
}

} // namespace

// The change counter decides whether the directory is read at all; the reports follow their own
// hourly rule even when the tapes are unchanged.
void CDeviceRegistrator::RefreshHistory()
{
    try {
        if (!HistoryGate())
            return;
        TModbusCommand4 counter(58, 2);
        if (Exchange(address, counter) != S_OK)
            return;
        // The low word comes first: words 2 and 1 give 2 + 65536 = 65538.
        const std::uint32_t changeCount = counter.GetWord(0) | std::uint32_t{counter.GetWord(1)} << 16;
        if (changeCount != history.archiveChangeCount) {
            Directory directory;
            if (!ReadTapeDirectory(directory))
                return;
            RemoveGoneTapes(directory);
            AddNewTapes(directory);
            // Stored only after the list has been worked through, so a failed directory read
            // leaves the old count and the next pass reads the directory again.
            history.archiveChangeCount = changeCount;
        }
        RefreshReports();
    } catch (...) {
        // The pass ends quietly; the next cycle tries again.
    }
}

// Lets a pass go on only for an identified recorder of firmware 2.1.0 or later, and not while a
// stop or pause is signalled. The lock is released before Identify.
bool CDeviceRegistrator::HistoryGate()
{
    bool known;
    {
        syncobj::SingleLock hold(&lock);
        known = identified;
    }
    if (!known) {
        bool accepted = false;
        std::uint16_t quality = 0;
        Identify(accepted, quality);
        if (!accepted)
            return false;
    }
    std::uint32_t firmware;
    {
        syncobj::SingleLock hold(&lock);
        firmware = firmwareVersion;
    }
    if (firmware < RecorderVersion(2, 1, 0))
        return false;
    return !(network && network->IsStopOrPauseSignalled());
}

bool CDeviceRegistrator::ReadTapeDirectory(Directory& directory)
{
    TModbusReadArchiveDeviceInfoCommand info;
    if (Exchange(address, info) != S_OK)
        return false;
    // A stop or an error halfway also gives false, so a partial directory never makes
    // RemoveGoneTapes drop tapes that are still there.
    return ReadTapeDirectoryPages(directory, std::chrono::milliseconds(0)) == 0;
}

// Returns the CopyResult values by number, since ListTapesV2 hands them on: 0 done, 1 stopping, 2
// exchange failed, 4 device error. Reading ends at an empty page or at the entry bound.
int CDeviceRegistrator::ReadTapeDirectoryPages(Directory& directory, std::chrono::milliseconds pause)
{
    for (std::uint32_t index = 0; index < MaxTapeDirectoryEntries;) {
        TModbusReadArchiveInfoCommand_v2 page(static_cast<std::uint16_t>(index));
        if (Exchange(address, page) != S_OK)
            return 2;
        const std::uint8_t* d = page.Reply.Data();
        if (d[0] != 0)
            return 4;
        const std::uint32_t n = d[3];
        if (n == 0)
            break;
        // Entries of eight bytes follow the four leading ones, id before size: entry 2 has its id
        // at byte 20 and its size at byte 24.
        for (std::uint32_t i = 0; i < n; ++i)
            directory.emplace_back(GetDWordLE(d + 4 + 8 * i), GetDWordLE(d + 8 + 8 * i));
        // The next page starts after what this one delivered: pages of 30 and 30 entries are
        // followed by a request at index 60.
        index += n;
        if (network && network->IsStopOrPauseSignalled())
            return 1;
        if (pause.count() == 0)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(pause);
    }
    return 0;
}

void CDeviceRegistrator::RemoveGoneTapes(const Directory& directory)
{
    // The scan runs under the shared hold; exclusive access is sought only when an entry has to
    // go.
    SharedHold hold(history.archiveLock);
    auto& list = history.archiveSections;
    for (auto it = list.begin(); it != list.end();) {
        if (Listed(directory, (*it)->section)) {
            ++it;
            continue;
        }
        for (int t = 0; t < UpgradeTries && !hold.TryUpgrade(); ++t)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        it = hold.Upgraded() ? list.erase(it) : it + 1;
    }
}

void CDeviceRegistrator::AddNewTapes(const Directory& directory)
{
    // This thread alone changes the list: it reads it without a hold.
    for (const auto& entry : directory) {
        // Named copies: a structured binding cannot be captured by every compiler the tree builds with.
        const auto tape = entry.first;
        const auto size = entry.second;
        const auto& list = history.archiveSections;
        // The list is searched afresh for each entry, so a pair that the directory repeats is
        // added once.
        if (std::any_of(list.begin(), list.end(), [&](const auto& hs) {
                return hs->section.tapeId == tape && hs->section.tapeSize == size;
            }))
            continue;
        // Opening reads from the device, so it comes before the exclusive hold, which then covers
        // just the append.
        auto hs = OpenTape(tape, size);
        if (!hs)
            continue;
        ExclusiveHold hold(history.archiveLock);
        history.archiveSections.push_back(std::move(hs));
    }
}

std::unique_ptr<HistorySection> CDeviceRegistrator::OpenTape(std::uint32_t tape, std::uint32_t size)
{
    std::uint32_t firmware;
    {
        syncobj::SingleLock hold(&lock);
        firmware = firmwareVersion;
    }
    auto hs = std::make_unique<HistorySection>();
    ArchiveSection& s = hs->section;
    // Set before the first read, so that an entry returned without times still matches its
    // directory pair and is not opened again.
    s.tapeId = tape;
    s.tapeSize = size;
    s.stream = std::make_shared<TTapeSectionStream>(
        size, TapeBlockSize, std::make_unique<TTapeStreamReader>(address, tape, TapeDataSubFunction(firmware), tapeLink));
    try {
        s.stream->Read(s.magic.data(), 4);
        if (std::string(s.magic.begin(), s.magic.end()) != "RTF2")
            throw ETapeSectionStream(0);
        if (s.stream->ReadByte() != 1)
            throw ETapeSectionStream(0);
        std::uint8_t count = 0;
        std::uint16_t recordSize = 0;
        std::string bytes;
        s.stream->ReadBlock16(1, count, recordSize, bytes);
        // The announced size and the bytes received are both tested, because FromBytes gets a bare
        // pointer without a length.
        if (count != 1 || recordSize != TTapeHeader::Size || bytes.size() < TTapeHeader::Size)
            throw ETapeSectionStream(1);
        s.tapeHeader = TTapeHeader::FromBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()));
        TakeTapeTimes(s, s.stream->Position());
    } catch (const EGenStreamReader& e) {
        // A device that did not answer leaves the tape listed without
        // times; a bad tape is left out until the archive changes.
        return e.DataError() ? nullptr : std::move(hs);
    } catch (...) {
        return nullptr;
    }
    return hs;
}

// A failed exchange returns without marking the hour, so the next pass tries again. Incomplete
// data or an exception marks it and keeps the old reports.
void CDeviceRegistrator::RefreshReports()
{
    const auto hour = static_cast<std::uint8_t>(utcNow() / FileTimeHour % 24);
    if (hour == history.reportHour)
        return;
    std::uint32_t firmware;
    {
        syncobj::SingleLock hold(&lock);
        firmware = firmwareVersion;
    }
    const std::size_t size = ReportDataSize(firmware);
    if (size == 0) {
        history.reportHour = hour;
        return;
    }
    // Filled apart from the published reports, so a failure partway leaves those untouched.
    TTotaliserReports fresh;
    TMBRegReadReportInfoCommand info;
    if (Exchange(address, info) != S_OK)
        return;
    try {
        fresh.SetHeader(firmware, reinterpret_cast<const std::uint8_t*>(info.Info().data()), info.Info().size());
        const unsigned totalisers = fresh.GetTotaliserCount();
        for (unsigned i = 0; i < totalisers; ++i) {
            TMBRegReadTTLConfigCommand config(i);
            if (Exchange(address, config) != S_OK)
                return;
            const std::string& record = config.GetRecord(0);
            fresh.SetTotaliserSettings(i, reinterpret_cast<const std::uint8_t*>(record.data()), record.size());
        }
        std::string data;
        // Each request starts at the length gathered so far: after 8400 of 8508 bytes the next
        // asks from 8400. An empty piece ends the loop, which could not advance otherwise.
        while (totalisers != 0 && data.size() < size) {
            TMBRegReadReportDataCommand piece(static_cast<std::uint32_t>(data.size()));
            if (Exchange(address, piece) != S_OK)
                return;
            if (piece.Status() != 0 || piece.ReportData().empty())
                break;
            data += piece.ReportData();
        }
        // Only the exact block size is accepted; a short or overlong block leaves the old reports
        // in place.
        if (totalisers != 0 && data.size() == size) {
            fresh.SetReportData(reinterpret_cast<const std::uint8_t*>(data.data()), size);
            fresh.BuildReports();
            // Taken after the reports are built, so it covers no more than the move.
            ExclusiveHold hold(history.reportLock);
            history.report = std::move(fresh);
        }
    } catch (...) {
        // The old reports stay until the next hour.
    }
    history.reportHour = hour;
}

} // namespace opcserver
