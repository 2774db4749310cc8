// The settings-store tree the OPC server reads at its start:
//   OPC key  SOFTWARE\Kelvarin\Varnoko-TL\OPC
//            \NET\<network>\DEVICE\<device>

#include <functional>
#include <optional>

#include "opc/configurator/model/Quandrelounit.h"
#include "platform/Format.h"
#include "platform/Registry.h"
#include "platform/StringList.h"
#include "platform/Text.h"

namespace {

using rtl::TRegistry;
using rtl::TRegTree;

// What the model writes in each kind of key; everything else found there is
// kept over an apply (hand-set values such as SYNCPERIOD or config_updaterate).
const std::initializer_list<std::string_view> OpcValues = {
    "SCANRATE", "MINUPDATERATE", "SERVICE", "SYNCDIR", "TimeSync",
    "TimeSync_Min", "TimeSync_Hour", "TimeSync_DOM", "TimeSync_Month", "TimeSync_DOW"};
const std::initializer_list<std::string_view> NetworkValues = {
    "type", "port", "baudrate", "rts_control", "exclusive", "parity", "stopbits", "eth_host", "eth_port", "TimeSync"};
const std::initializer_list<std::string_view> DeviceValues = {
    "address", "type", "data_updaterate", "retry_count", "timeout", "do_control", "sync"};
constexpr const char* ScheduleValues[] = {"TimeSync_Min", "TimeSync_Hour", "TimeSync_DOM", "TimeSync_Month",
                                          "TimeSync_DOW"};

std::string FromRoot(std::string_view path) { return "\\" + std::string(path); }

bool Known(std::initializer_list<std::string_view> names, const std::string& name) {
    for (const auto n : names)
        if (rtl::AnsiSameText(n, name)) return true;
    return false;
}

// Adds the values and subkeys of old that the model does not write; owned
// names the subkey the model rebuilds (none when empty).
void KeepForeign(const TRegTree* old, TRegTree& fresh, std::initializer_list<std::string_view> known,
                 std::string_view owned) {
    if (old == nullptr) return;
    for (const auto& v : old->Values)
        if (!Known(known, v.Name) && fresh.FindValue(v.Name) == nullptr) fresh.Values.push_back(v);
    for (const auto& k : old->Keys)
        if ((owned.empty() || !rtl::AnsiSameText(k.Name, owned)) && fresh.FindKey(k.Name) == nullptr)
            fresh.Keys.push_back(k);
}

const TRegTree* Child(const TRegTree* tree, std::string_view name) {
    return tree != nullptr ? tree->FindKey(std::string(name)) : nullptr;
}

// The open key's values and subkeys, as the store holds them.
void ReadOpenKey(TRegistry& reg, TRegTree& tree) {
    rtl::TStringList names;
    reg.GetValueNames(names);
    for (int i = 0; i < names.Count(); ++i) {
        const std::string& name = names[i];
        const rtl::TRegDataType type = reg.GetDataType(name);
        switch (type) {
            case rtl::rdInteger: tree.SetInteger(name, reg.ReadInteger(name)); break;
            case rtl::rdString:
            case rtl::rdExpandString: tree.SetValue(name, type, reg.ReadString(name)); break;
            case rtl::rdBinary: {
                std::string data(static_cast<std::size_t>(std::max(reg.GetDataSize(name), 0)), '\0');
                data.resize(static_cast<std::size_t>(reg.ReadBinaryData(name, data.data(), static_cast<int>(data.size()))));
                tree.SetValue(name, type, std::move(data));
                break;
            }
            default: break;
        }
    }
    rtl::TStringList keys;
    reg.GetKeyNames(keys);
    const std::string path = reg.CurrentPath();
    for (int i = 0; i < keys.Count(); ++i) {
        if (!reg.OpenKeyReadOnly(FromRoot(path + "\\" + keys[i]))) continue;
        ReadOpenKey(reg, tree.AddKey(keys[i]));
    }
}

std::optional<TRegTree> ReadTree(std::string_view path) {
    TRegistry reg(rtl::KEY_READ);
    reg.SetRootKey(rtl::HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly(FromRoot(path))) return std::nullopt;
    TRegTree tree;
    ReadOpenKey(reg, tree);
    return tree;
}

// A value the store refuses to give (missing, or of another type) leaves
// the fallback.
template <class T, class Read>
T ReadOr(T fallback, Read&& read) {
    try {
        return read();
    } catch (const rtl::ERegistryException&) {
        return fallback;
    }
}

// The network's values; false when the server could not use the line.
bool ReadNetwork(TRegistry& reg, TOPCCfgNetwork& n) {
    n.TimeSync = ReadOr(false, [&] { return reg.ReadBool("TimeSync"); });
    n.type = ReadOr(0, [&] { return reg.ReadInteger("type"); });
    try {
        if (n.type == 0) {
            n.port = reg.ReadString("port");
            n.baudrate = reg.ReadInteger("baudrate");
            n.rts_control = ReadOr(2, [&] { return reg.ReadInteger("rts_control"); });
            n.exclusive = reg.ReadBool("exclusive");
            const std::string parity = reg.ReadString("parity");
            n.parity = -1;
            for (std::int32_t i = 0; i < 3; ++i)
                if (parity == ParityWord(i)) n.parity = i;
            if (n.parity < 0) return false;
            n.stopbits = reg.ReadString("stopbits") == "2" ? 1 : 0;
        } else if (n.type == 1) {
            n.eth_host = reg.ReadString("eth_host");
            n.eth_port = reg.ReadInteger("eth_port");
        }
    } catch (const rtl::ERegistryException&) {
        return false;
    }
    return true;
}

bool ReadDevice(TRegistry& reg, TOPCCfgDevice& d) {
    try {
        if (reg.ValueExists("type")) {
            d.type = reg.ReadInteger("type");
            if (d.type < 0 || d.type > 10) d.type = 0;
        }
        d.address = reg.ReadInteger("address");
        d.data_updaterate = reg.ReadInteger("data_updaterate");
        d.retry_count = reg.ReadInteger("retry_count");
        d.timeout = reg.ReadInteger("timeout");
    } catch (const rtl::ERegistryException&) {
        return false;
    }
    d.do_control = ReadOr(false, [&] { return reg.ReadBool("do_control"); });
    d.sync = ReadOr(false, [&] { return reg.ReadBool("sync"); });
    return true;
}

// Each subkey of path with a registry object of its own.
void ForEachSubKey(const std::string& path, const std::function<void(const std::string&, TRegistry&)>& visit) {
    TRegistry list(rtl::KEY_READ);
    list.SetRootKey(rtl::HKEY_LOCAL_MACHINE);
    if (!list.OpenKeyReadOnly(FromRoot(path))) return;
    rtl::TStringList names;
    list.GetKeyNames(names);
    for (int i = 0; i < names.Count(); ++i) {
        TRegistry reg(rtl::KEY_READ);
        reg.SetRootKey(rtl::HKEY_LOCAL_MACHINE);
        if (reg.OpenKeyReadOnly(FromRoot(path + "\\" + names[i]))) visit(names[i], reg);
    }
}

}  // namespace

void TOPCCfgDevice::SaveToRegistry(TRegTree& key) const {
    key.SetInteger("address", address);
    key.SetInteger("type", type);
    key.SetInteger("data_updaterate", data_updaterate);
    key.SetInteger("retry_count", retry_count);
    key.SetInteger("timeout", timeout);
    key.SetInteger("do_control", do_control ? 1 : 0);
    key.SetInteger("sync", sync ? 1 : 0);
}

void TOPCCfgNetwork::SaveToRegistry(TRegTree& key) const {
    key.SetInteger("type", type);
    if (type == 0) {
        key.SetString("port", port);
        key.SetInteger("baudrate", baudrate);
        key.SetInteger("rts_control", rts_control);
        key.SetInteger("exclusive", exclusive ? 1 : 0);
        key.SetString("parity", std::string(ParityWord(parity)));
        key.SetString("stopbits", std::string(StopBitsWord(stopbits)));
    } else if (type == 1) {
        key.SetString("eth_host", eth_host);
        key.SetInteger("eth_port", eth_port);
    }
    key.SetInteger("TimeSync", TimeSync ? 1 : 0);
    if (FDevices.empty()) return;
    TRegTree& list = key.AddKey("DEVICE");
    for (const auto& d : FDevices) d->SaveToRegistry(list.AddKey(d->name));
}

TRegTree TQuandrelo::RegistryTree(const TRegTree* old) const {
    TRegTree tree;
    tree.SetInteger("SCANRATE", scanrate);
    tree.SetInteger("MINUPDATERATE", min_updaterate);
    tree.SetInteger("SERVICE", service ? 1 : 0);
    tree.SetString("SYNCDIR", syncdir);
    tree.SetInteger("TimeSync", TimeSync ? 1 : 0);
    for (std::size_t i = 0; i < schedule.size(); ++i) tree.SetString(ScheduleValues[i], schedule[i]);
    TRegTree& list = tree.AddKey("NET");  // present after every apply, empty or not
    const TRegTree* oldList = Child(old, "NET");
    for (const auto& n : FNetworks) {
        TRegTree& key = list.AddKey(n->name);
        n->SaveToRegistry(key);
        const TRegTree* oldKey = Child(oldList, n->name);
        KeepForeign(oldKey, key, NetworkValues, "DEVICE");
        if (TRegTree* devices = key.FindKey("DEVICE")) {
            const TRegTree* oldDevices = Child(oldKey, "DEVICE");
            for (auto& d : devices->Keys) KeepForeign(Child(oldDevices, d.Name), d, DeviceValues, "");
        }
    }
    KeepForeign(old, tree, OpcValues, "NET");
    return tree;
}

void TQuandrelo::SaveToRegistry() const {
    const std::optional<TRegTree> old = ReadTree(OpcRegistryKey);
    rtl::RegReplaceKey(rtl::HKEY_LOCAL_MACHINE, std::string(OpcRegistryKey), RegistryTree(old ? &*old : nullptr));
}

void TQuandrelo::LoadFromRegistry() {
    TRegistry reg(rtl::KEY_READ);
    reg.SetRootKey(rtl::HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly(FromRoot(OpcRegistryKey))) return;
    scanrate = ReadOr(75, [&] { return reg.ReadInteger("SCANRATE"); });
    min_updaterate = ReadOr(150, [&] { return reg.ReadInteger("MINUPDATERATE"); });
    service = ReadOr(false, [&] { return reg.ReadBool("SERVICE"); });
    syncdir = ReadOr(std::string(), [&] { return reg.ReadString("SYNCDIR"); });
    TimeSync = ReadOr(false, [&] { return reg.ReadBool("TimeSync"); });
    const auto defaults = DefaultSchedule();
    for (std::size_t i = 0; i < schedule.size(); ++i) {
        const std::string text = ReadOr(defaults[i], [&] { return reg.ReadString(ScheduleValues[i]); });
        if (!text.empty()) schedule[i] = text;
    }
    reg.CloseKey();

    ForEachSubKey(std::string(OpcNetworkListKey), [this](const std::string& name, TRegistry& key) {
        auto network = std::make_unique<TOPCCfgNetwork>();
        network->name = name;
        if (!ReadNetwork(key, *network)) return;
        ForEachSubKey(std::string(OpcNetworkListKey) + "\\" + name + "\\DEVICE",
                      [&network](const std::string& deviceName, TRegistry& deviceKey) {
                          auto device = std::make_unique<TOPCCfgDevice>();
                          device->name = deviceName;
                          if (ReadDevice(deviceKey, *device)) network->AddDevice(std::move(device));
                      });
        AddNetwork(std::move(network));
    });
}

std::string MachineStoreDamageText() {
    const rtl::TSettingsDamage damage = rtl::FindSettingsDamage(rtl::HKEY_LOCAL_MACHINE);
    if (damage.Refused)
        return rtl::Format("Хранилище настроек сервера \"%s\" не прочитано: %s.\n"
                           "Показано пустое хранилище; файл оставлен как есть. Сервер с таким хранилищем "
                           "не запускается, а \"Применить\" не изменит его.",
                           damage.FileName, damage.RussianReason);
    if (damage.Line == 0) return {};
    return rtl::Format("Хранилище настроек сервера \"%s\" повреждено: строка %d: %s.\n"
                       "Показано то, что удалось прочитать; файл оставлен как есть. Сервер с таким хранилищем "
                       "не запускается, а \"Применить\" не изменит его, пока строка не исправлена.",
                       damage.FileName, damage.Line, damage.RussianReason);
}
