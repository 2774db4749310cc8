#include "platform/StringTable.h"

#include <map>
#include <mutex>

namespace rtl {

namespace {

struct Registry {
    std::mutex Lock;
    std::map<int, std::string_view> Texts;
};

// Tables register from static initialisers of any translation unit, so the
// registry must exist before the first of them runs.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

// A number registered twice keeps its first text: tables are registered in
// an unspecified order, so ids must not clash between tables that share a
// program.
void StringTable::Register(const StringEntry* entries, std::size_t count) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.Lock);
    for (std::size_t i = 0; i < count; ++i) r.Texts.emplace(entries[i].Id, entries[i].Text);
}

std::string LoadStr(int id) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.Lock);
    auto it = r.Texts.find(id);
    return it == r.Texts.end() ? std::string() : std::string(it->second);
}

}  // namespace rtl
