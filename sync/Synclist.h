#pragma once
// The synchronisation list: the recorders whose archives are downloaded,
// kept sorted, the entries taking part in a run, and their grouping by
// host (one serial port or network address, later one link and one host
// thread). Stored as sections of an ini view, one per recorder.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sync/Synclog.h"

namespace rtl {
class TCustomIniFile;
}

namespace RegSynchronizer {

struct TSyncHostItem;

// One recorder. The settings (Enabled to Tags, without HostItem) are what
// is stored; State to Queued are the data of a run, written by its threads
// while the window thread reads them.
struct TSyncDeviceItem {
    TSyncDeviceItem() = default;
    // Copies settings and run data; the copy belongs to no host.
    TSyncDeviceItem(const TSyncDeviceItem& Other);
    TSyncDeviceItem& operator=(const TSyncDeviceItem&) = delete;

    bool Enabled = true;
    std::string Host;  // serial port, or the network link's URL or address
    int Interface = 0;  // 0 serial (RTU), 1 network (TCP/UDP); 2 has no link
    std::uint32_t BaudRate = 115200;
    int Parity = 0;    // 0 none, 1 odd, 2 even, 3 mark
    int Stopbits = 0;  // 1 two stop bits, any other value one
    std::string Description;
    TSyncHostItem* HostItem = nullptr;
    std::uint32_t Address = 1;
    std::uint32_t Timeout = 1000;  // reply time-out, ms
    bool Data = true;
    bool EventLog = true;
    bool Report = true;
    bool Tags = true;

    // 0 waiting, 2 downloaded, 3 finished; below 2 still to do.
    std::atomic<int> State{0};
    std::atomic<std::uint32_t> Passes{0};
    std::atomic<int> Errors{0};
    std::atomic<int> Queued{0};  // tapes with the writer, not yet settled

    std::string Status() const;
    void SetStatus(std::string Text);

    // "COM1 (115200 - нет - 1)", the network address alone, or empty.
    std::string Caption() const;
    // "5 @ COM3 (115200 - нет - 1)", the network address alone, or empty.
    std::string LongCaption() const;
    bool TakesPart() const noexcept { return Enabled && (Data || EventLog || Report || Tags); }

private:
    mutable std::mutex FStatusLock;
    std::string FStatus;
};

// The name a serial entry shows for its parity code.
std::string ParityName(int Parity);

// One host: its link settings, taken from its first active recorder, its
// log and its active recorders in list order.
struct TSyncHostItem {
    explicit TSyncHostItem(const TSyncDeviceItem& Device);
    TSyncHostItem(const TSyncHostItem&) = delete;
    TSyncHostItem& operator=(const TSyncHostItem&) = delete;

    // Equal interface and exactly equal host text, letter case included.
    bool Matches(const TSyncDeviceItem& Device) const;

    std::string Host;
    int Interface;
    std::uint32_t BaudRate;
    int Parity;
    int Stopbits;
    TRegSyncHostLog Log;
    std::vector<TSyncDeviceItem*> Devices;
};

class TSyncList {
public:
    TSyncList() = default;
    TSyncList(const TSyncList&) = delete;
    TSyncList& operator=(const TSyncList&) = delete;
    ~TSyncList();

    bool Modified = false;

    const std::vector<std::unique_ptr<TSyncDeviceItem>>& Items() const noexcept { return FItems; }
    const std::vector<TSyncDeviceItem*>& Active() const noexcept { return FActive; }
    const std::vector<std::unique_ptr<TSyncHostItem>>& Hosts() const noexcept { return FHosts; }
    int Count() const noexcept { return static_cast<int>(FItems.size()); }
    TSyncDeviceItem& Item(int Index) const { return *FItems.at(static_cast<std::size_t>(Index)); }

    // A copy of every entry, run data included, grouped again.
    void Assign(const TSyncList& Other);
    // Takes the entry over and sorts again; no regrouping.
    void Add(std::unique_ptr<TSyncDeviceItem> Item);
    // Frees the entry and every host entry (no regrouping).
    void Delete(int Index);
    // No sorting, no regrouping.
    void Exchange(int Index1, int Index2);
    void Clear();
    void BuildHosts();

    // Section i (decimal, from 0) for entry i, the keys in their fixed order.
    void SaveToIni(rtl::TCustomIniFile& Ini) const;
    // Replaces the list by the sections' entries, sorted and grouped. An
    // entry with an empty Host or a value over its limit is left out; so is
    // one whose section the store fails to read (ERegistryException).
    void LoadFromIni(const rtl::TCustomIniFile& Ini);

    // Interface, then the host without regard to ASCII letter case, then
    // for serial entries the address.
    static bool Less(const TSyncDeviceItem& A, const TSyncDeviceItem& B);
    // The key as a 32-bit integer (Default when missing or no number) into
    // Value; false, Value untouched, when it is above Limit taken unsigned.
    static bool ReadBoundedInteger(const rtl::TCustomIniFile& Ini, const std::string& Section,
                                   const std::string& Ident, std::uint32_t Limit, std::uint32_t& Value);

private:
    void Sort();
    void FreeHosts();

    std::vector<std::unique_ptr<TSyncDeviceItem>> FItems;
    std::vector<TSyncDeviceItem*> FActive;
    std::vector<std::unique_ptr<TSyncHostItem>> FHosts;
};

}  // namespace RegSynchronizer
