#pragma once
// The in-memory log of one host of the synchronisation list: timed lines
// that its host thread, the download and the database writer append while
// the window thread counts, reads, clears and saves them.

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DateTime.h"
#include "platform/Format.h"
#include "platform/StringTable.h"

namespace RegSynchronizer {

struct TSyncDeviceItem;

struct TRegSyncHostLogItem {
    rtl::TDateTime Time = 0;
    // The recorder the line is about; null for the host as a whole.
    const TSyncDeviceItem* Device = nullptr;
    int Kind = 0;
    std::string Text;
};

// Lines are only appended or all cleared; every access takes the lock, and
// readers get copies.
class TRegSyncHostLog {
public:
    TRegSyncHostLog() = default;
    TRegSyncHostLog(const TRegSyncHostLog&) = delete;
    TRegSyncHostLog& operator=(const TRegSyncHostLog&) = delete;

    // Each makes one line stamped now. Host lines have no recorder; the
    // *Res forms take the text by its number, the *Fmt forms format it.
    void AddRes(int Id, int Kind) { AddText(nullptr, rtl::LoadStr(Id), Kind); }
    template <class... A>
    void AddResFmt(int Id, int Kind, const A&... Args) {
        AddText(nullptr, rtl::Format(rtl::LoadStr(Id), Args...), Kind);
    }
    void AddText(const TSyncDeviceItem* Device, std::string Text, int Kind);
    template <class... A>
    void AddTextFmt(const TSyncDeviceItem* Device, int Kind, std::string_view Fmt, const A&... Args) {
        AddText(Device, rtl::Format(Fmt, Args...), Kind);
    }
    void AddDevRes(const TSyncDeviceItem* Device, int Id, int Kind) { AddText(Device, rtl::LoadStr(Id), Kind); }
    template <class... A>
    void AddDevResFmt(const TSyncDeviceItem* Device, int Id, int Kind, const A&... Args) {
        AddText(Device, rtl::Format(rtl::LoadStr(Id), Args...), Kind);
    }
    // The line as given, its time included.
    void Append(TRegSyncHostLogItem Item);

    int Count() const;
    // A copy of the line at Index (0 is the oldest); out of range raises
    // EListError.
    TRegSyncHostLogItem Item(int Index) const;
    std::vector<TRegSyncHostLogItem> Items() const;
    void Clear();

    // The header "Дата", "Адрес", "Событие" and one line per entry, each
    // handed to WriteLine without its line end. Format 2 separates the
    // fields by ";" and quotes a field that holds ";" or a quote, so a
    // spreadsheet reads the columns back; any other format uses TAB.
    void SaveToText(const std::function<void(const std::string&)>& WriteLine, int Format) const;

private:
    mutable std::mutex FLock;
    std::vector<TRegSyncHostLogItem> FItems;
};

}  // namespace RegSynchronizer
