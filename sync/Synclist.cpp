/*
 * Holds the list of recorder entries, stores it as numbered ini sections and groups the entries
 * that take part under the hosts that will serve them. FItems owns the entries and FHosts the
 * groups; FActive, a host's Devices and an entry's HostItem are plain pointers between them. Those
 * pointers must go before what they point to, so Clear and FreeHosts drop both sides together. Add
 * and Delete do not regroup, so BuildHosts has to follow them before the hosts are used.
 */
#include "sync/Synclist.h"

#include <algorithm>

#include "ModbusMaster/MBStrings.h"
#include "platform/Format.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "platform/StringList.h"
#include "platform/Text.h"

namespace RegSynchronizer {

namespace {

// Accepted when loading; the reply time-out goes up to the 200 s the
// set-up form allows.
constexpr std::uint32_t MaxInterface = 2;
constexpr std::uint32_t MaxBaudRate = 1000000;
// Includes 3, mark parity, which ParityName spells out itself.
constexpr std::uint32_t MaxParity = 3;
constexpr std::uint32_t MaxStopbits = 2;
constexpr std::uint32_t MaxTimeout = 200000;
// The highest unit address Modbus gives a single device. Only the upper limit is tested, so 0
// passes too.
constexpr std::uint32_t MaxAddress = 247;

// Reads a bounded key into a member of any integer type; false when over.
template <class T>
bool ReadBounded(const rtl::TCustomIniFile& ini, const std::string& section, const char* ident,
                 std::uint32_t limit, T& member) {
    // The member's present value serves as the default, and it changes only when the value read is
    // within the limit.
    auto value = static_cast<std::uint32_t>(member);
    if (!TSyncList::ReadBoundedInteger(ini, section, ident, limit, value)) return false;
    member = static_cast<T>(value);
    return true;
}

// Null when the section's entry is left out.
std::unique_ptr<TSyncDeviceItem> ReadEntry(const rtl::TCustomIniFile& ini, const std::string& s) {
    auto item = std::make_unique<TSyncDeviceItem>();
    item->Host = ini.ReadString(s, "Host", item->Host);
    if (item->Host.empty()) return nullptr;
    // One value over its limit leaves out the whole entry; nothing is clamped.
    if (!ReadBounded(ini, s, "Interface", MaxInterface, item->Interface) ||
        !ReadBounded(ini, s, "BaudRate", MaxBaudRate, item->BaudRate) ||
        !ReadBounded(ini, s, "Parity", MaxParity, item->Parity) ||
        !ReadBounded(ini, s, "Stopbits", MaxStopbits, item->Stopbits) ||
        !ReadBounded(ini, s, "Timeout", MaxTimeout, item->Timeout) ||
        !ReadBounded(ini, s, "Address", MaxAddress, item->Address))
        return nullptr;
    item->Enabled = ini.ReadBool(s, "Enabled", item->Enabled);
    item->Data = ini.ReadBool(s, "Data", item->Data);
    item->EventLog = ini.ReadBool(s, "EventLog", item->EventLog);
    item->Report = ini.ReadBool(s, "Report", item->Report);
    item->Tags = ini.ReadBool(s, "Tags", item->Tags);
    item->Description = ini.ReadString(s, "Description", "");
    return item;
}

}  // namespace

// Written out because atomics and the status mutex cannot be copied. HostItem is left out, since
// it points into the other list's hosts. A new member has to be added here too, or copies lose it.
TSyncDeviceItem::TSyncDeviceItem(const TSyncDeviceItem& Other)
    : Enabled(Other.Enabled),
      Host(Other.Host),
      Interface(Other.Interface),
      BaudRate(Other.BaudRate),
      Parity(Other.Parity),
      Stopbits(Other.Stopbits),
      Description(Other.Description),
      Address(Other.Address),
      Timeout(Other.Timeout),
      Data(Other.Data),
      EventLog(Other.EventLog),
      Report(Other.Report),
      Tags(Other.Tags),
      State(Other.State.load()),
      Passes(Other.Passes.load()),
      Errors(Other.Errors.load()),
      Queued(Other.Queued.load()),
      FStatus(Other.Status()) {}

std::string TSyncDeviceItem::Status() const {
    // The copy is made under the lock, so the caller can use the text while another thread sets a
    // new one.
    std::lock_guard guard(FStatusLock);
    return FStatus;
}

void TSyncDeviceItem::SetStatus(std::string Text) {
    // The status is one cell of the dialog's list.
    Text = rtl::OneLine(Text);
    std::lock_guard guard(FStatusLock);
    FStatus = std::move(Text);
}

std::string ParityName(int Parity) {
    // Relies on the three string ids following one another in the order of the parity codes.
    if (Parity >= 0 && Parity <= 2) return rtl::LoadStr(ModbusMaster::sMBParityNone + Parity);
    // Mark parity has no name in the master's texts.
    return Parity == 3 ? "маркер" : std::string();
}

std::string TSyncDeviceItem::Caption() const {
    // Stopbits is stored one less than shown, so 0 appears as 1. Interface values other than 0 and
    // 1, including the 2 that loading accepts, give an empty caption.
    if (Interface == 0) return rtl::Format("%s (%u - %s - %u)", Host, BaudRate, ParityName(Parity), Stopbits + 1);
    return Interface == 1 ? Host : std::string();
}

std::string TSyncDeviceItem::LongCaption() const {
    if (Interface == 0)
        return rtl::Format("%u @ %s (%u - %s - %u)", Address, Host, BaudRate, ParityName(Parity), Stopbits + 1);
    return Interface == 1 ? Host : std::string();
}

TSyncHostItem::TSyncHostItem(const TSyncDeviceItem& Device)
    : Host(Device.Host),
      Interface(Device.Interface),
      BaudRate(Device.BaudRate),
      Parity(Device.Parity),
      Stopbits(Device.Stopbits) {}

bool TSyncHostItem::Matches(const TSyncDeviceItem& Device) const {
    // Line settings are not compared. Two entries on one port at 9600 and 19200 share a host,
    // which takes its settings from whichever comes first in the list.
    return Interface == Device.Interface && Host == Device.Host;
}

TSyncList::~TSyncList() { Clear(); }

bool TSyncList::Less(const TSyncDeviceItem& A, const TSyncDeviceItem& B) {
    if (A.Interface != B.Interface) return A.Interface < B.Interface;
    const int host = rtl::CompareText(A.Host, B.Host);
    if (host != 0) return host < 0;
    // Addresses order entries only for interface 0. Elsewhere entries with the same host are
    // equal, and the stable sort keeps them in the order they had.
    return A.Interface == 0 && A.Address < B.Address;
}

void TSyncList::Sort() {
    std::stable_sort(FItems.begin(), FItems.end(),
                     [](const auto& a, const auto& b) { return Less(*a, *b); });
}

void TSyncList::FreeHosts() {
    FActive.clear();
    FHosts.clear();
    // The entries outlive their hosts here, so their back pointers must be cleared.
    for (auto& item : FItems) item->HostItem = nullptr;
}

void TSyncList::Assign(const TSyncList& Other) {
    // Without this test Clear would empty the very list about to be copied.
    if (&Other == this) return;
    Modified = Other.Modified;
    Clear();
    for (const auto& item : Other.FItems) FItems.push_back(std::make_unique<TSyncDeviceItem>(*item));
    // The groups are built anew, because those of Other point to its own entries.
    BuildHosts();
}

void TSyncList::Add(std::unique_ptr<TSyncDeviceItem> Item) {
    FItems.push_back(std::move(Item));
    // Sorting moves the owning pointers, not the entries, so existing groups stay valid, but an
    // entry's index may change. The new entry has no host yet.
    Sort();
}

void TSyncList::Delete(int Index) {
    (void)Item(Index);  // raises for an index out of range
    FItems.erase(FItems.begin() + Index);
    // A group may still point to the erased entry, so all of them are dropped.
    FreeHosts();
}

void TSyncList::Exchange(int Index1, int Index2) {
    // Does not sort, so the swapped order lasts only until the next Sort, such as the one in Add.
    // An index out of range throws.
    std::swap(FItems.at(static_cast<std::size_t>(Index1)), FItems.at(static_cast<std::size_t>(Index2)));
}

void TSyncList::Clear() {
    FActive.clear();
    FHosts.clear();
    FItems.clear();
}

void TSyncList::BuildHosts() {
    FreeHosts();
    for (auto& item : FItems) {
        if (!item->TakesPart()) continue;
        FActive.push_back(item.get());
        auto host = std::find_if(FHosts.begin(), FHosts.end(), [&](const auto& h) { return h->Matches(*item); });
        // Hosts are held by unique_ptr, so the addresses kept in HostItem survive when FHosts
        // grows.
        TSyncHostItem* owner = host != FHosts.end() ? host->get()
                                                    : FHosts.emplace_back(std::make_unique<TSyncHostItem>(*item)).get();
        owner->Devices.push_back(item.get());
        item->HostItem = owner;
    }
}

void TSyncList::SaveToIni(rtl::TCustomIniFile& Ini) const {
    // Sections are named by position: "0", "1" and so on. None is removed, so the store must not
    // still hold those of a longer list. State, counters and status text are not saved.
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        const TSyncDeviceItem& d = *FItems[i];
        const std::string s = std::to_string(i);
        Ini.WriteString(s, "Host", d.Host);
        Ini.WriteInteger(s, "Interface", d.Interface);
        Ini.WriteInteger(s, "BaudRate", static_cast<std::int32_t>(d.BaudRate));
        Ini.WriteInteger(s, "Parity", d.Parity);
        Ini.WriteInteger(s, "Stopbits", d.Stopbits);
        Ini.WriteInteger(s, "Timeout", static_cast<std::int32_t>(d.Timeout));
        Ini.WriteInteger(s, "Address", static_cast<std::int32_t>(d.Address));
        Ini.WriteBool(s, "Enabled", d.Enabled);
        Ini.WriteBool(s, "Data", d.Data);
        Ini.WriteBool(s, "EventLog", d.EventLog);
        Ini.WriteBool(s, "Report", d.Report);
        Ini.WriteBool(s, "Tags", d.Tags);
        Ini.WriteString(s, "Description", d.Description);
    }
}

bool TSyncList::ReadBoundedInteger(const rtl::TCustomIniFile& Ini, const std::string& Section,
                                   const std::string& Ident, std::uint32_t Limit, std::uint32_t& Value) {
    // A negative number turns into a huge unsigned one and fails the limit: -1 reads as
    // 4294967295. Value is then left as it was.
    const auto read = static_cast<std::uint32_t>(Ini.ReadInteger(Section, Ident, static_cast<std::int32_t>(Value)));
    if (read > Limit) return false;
    Value = read;
    return true;
}

void TSyncList::LoadFromIni(const rtl::TCustomIniFile& Ini) {
    Clear();
    rtl::TStringList sections;
    Ini.ReadSections(sections);
    for (int i = 0; i < sections.Count(); ++i) {
        try {
            if (auto item = ReadEntry(Ini, sections[i])) FItems.push_back(std::move(item));
        } catch (const rtl::ERegistryException&) {
            // A section the store cannot read costs that entry only.
        }
    }
    // Sorting comes first, because BuildHosts takes the order of hosts and their devices from
    // FItems.
    Sort();
    BuildHosts();
}

}  // namespace RegSynchronizer
