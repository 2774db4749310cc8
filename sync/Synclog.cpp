#include "sync/Synclog.h"

#include "base/Regexportutils.h"
#include "platform/StringList.h"
#include "platform/Text.h"
#include "sync/Synclist.h"

namespace RegSynchronizer {

void TRegSyncHostLog::AddText(const TSyncDeviceItem* Device, std::string Text, int Kind) {
    Append({rtl::Now(), Device, Kind, std::move(Text)});
}

void TRegSyncHostLog::Append(TRegSyncHostLogItem Item) {
    // One event a line: in the viewer's list and in the saved file alike.
    Item.Text = rtl::OneLine(Item.Text);
    std::lock_guard guard(FLock);
    FItems.push_back(std::move(Item));
}

int TRegSyncHostLog::Count() const {
    std::lock_guard guard(FLock);
    return static_cast<int>(FItems.size());
}

TRegSyncHostLogItem TRegSyncHostLog::Item(int Index) const {
    std::lock_guard guard(FLock);
    if (Index < 0 || static_cast<std::size_t>(Index) >= FItems.size())
        throw rtl::EListError(rtl::Format("List index out of bounds (%d)", Index));
    return FItems[static_cast<std::size_t>(Index)];
}

std::vector<TRegSyncHostLogItem> TRegSyncHostLog::Items() const {
    std::lock_guard guard(FLock);
    return FItems;
}

void TRegSyncHostLog::Clear() {
    std::lock_guard guard(FLock);
    FItems.clear();
}

void TRegSyncHostLog::SaveToText(const std::function<void(const std::string&)>& WriteLine, int Format) const {
    const bool csv = Format == 2;
    const std::string sep = csv ? ";" : "\t";
    const auto field = [csv](const std::string& text) { return csv ? CsvQuoteField(text) : text; };
    WriteLine("Дата" + sep + "Адрес" + sep + "Событие");
    for (const TRegSyncHostLogItem& line : Items()) {
        const std::string address = line.Device ? std::to_string(line.Device->Address) : std::string();
        WriteLine(rtl::DateTimeToStr(line.Time) + sep + address + sep + field(line.Text));
    }
}

}  // namespace RegSynchronizer
