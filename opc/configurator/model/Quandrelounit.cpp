#include "opc/configurator/model/Quandrelounit.h"

#include <algorithm>
#include <unordered_set>

#include "opc/configurator/model/Tinyxmlutil.h"
#include "platform/Format.h"
#include "platform/Text.h"

namespace {

constexpr unsigned LastGeneratedNumber = 65534;

bool IsNameByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The four name checks: characters first, then a duplicate among items
// other than skip.
template <class Items>
TCfgCheck CheckName(const Items& items, const void* skip, std::string_view newName) {
    if (const TCfgCheck chars = CheckNameChars(newName); chars != cfgOk) return chars;
    for (const auto& item : items)
        if (item.get() != skip && rtl::SameText(item->name, newName)) return cfgUsed;
    return cfgOk;
}

// The first "<pattern>NN" no item has (as the name checks compare); the
// last candidate when all are used. The names are gathered once: a long
// list would make a check per candidate quadratic.
template <class Items>
std::string GeneratedName(const char* pattern, const Items& items) {
    std::unordered_set<std::string> used;
    for (const auto& item : items) used.insert(rtl::LowerCase(item->name));
    std::string candidate;
    for (unsigned i = 1; i <= LastGeneratedNumber; ++i) {
        candidate = rtl::Format(pattern, i);
        if (!used.contains(candidate)) break;
    }
    return candidate;
}

}  // namespace

std::string DeviceTypeName(std::int32_t type) {
    if (type < 0 || type > 10) return "?";
    return rtl::LoadStr(60 + type);
}

TCfgCheck CheckNameChars(std::string_view name) {
    if (name.empty()) return cfgEmpty;
    return std::all_of(name.begin(), name.end(), IsNameByte) ? cfgOk : cfgBadChar;
}

std::string_view ParityWord(std::int32_t parity) { return XmlParityWords[parity >= 0 && parity <= 2 ? parity : 1]; }

std::string_view StopBitsWord(std::int32_t stopbits) { return XmlStopBitWords[stopbits == 0 ? 0 : 1]; }

// --- TOPCCfgNetwork -----------------------------------------------------------

TOPCCfgNetwork::TOPCCfgNetwork(const TOPCCfgNetwork& other)
    : name(other.name), TimeSync(other.TimeSync), type(other.type), port(other.port), baudrate(other.baudrate),
      parity(other.parity), stopbits(other.stopbits), exclusive(other.exclusive), rts_control(other.rts_control),
      eth_host(other.eth_host), eth_port(other.eth_port) {}

TOPCCfgNetwork& TOPCCfgNetwork::operator=(const TOPCCfgNetwork& other) {
    if (this == &other) return *this;
    TOPCCfgNetwork copy(other);
    *this = std::move(copy);  // frees the devices this network held
    return *this;
}

std::unique_ptr<TOPCCfgDevice> TOPCCfgNetwork::NewDeviceName(const TOPCCfgDevice* templ) const {
    auto device = templ != nullptr ? std::make_unique<TOPCCfgDevice>(*templ) : std::make_unique<TOPCCfgDevice>();
    device->name = GeneratedName("device%.2u", FDevices);
    // The proposal is not checked against the other devices: the dialog does that.
    if (type == 1) device->address = 1;
    else if (templ != nullptr && templ->address < 247) device->address = templ->address + 1;
    return device;
}

TOPCCfgDevice& TOPCCfgNetwork::AddDevice(std::unique_ptr<TOPCCfgDevice> device) {
    FDevices.push_back(std::move(device));
    return *FDevices.back();
}

void TOPCCfgNetwork::DeleteDevice(const TOPCCfgDevice* device) {
    std::erase_if(FDevices, [device](const auto& d) { return d.get() == device; });
}

TCfgCheck TOPCCfgNetwork::CheckNewDeviceName(std::string_view newName) const {
    return CheckName(FDevices, nullptr, newName);
}

TCfgCheck TOPCCfgNetwork::CheckDeviceName(const TOPCCfgDevice* device, std::string_view newName, bool isNew) const {
    return CheckName(FDevices, isNew ? nullptr : device, newName);
}

TCfgCheck TOPCCfgNetwork::CheckDeviceAddress(const TOPCCfgDevice* device, std::int32_t newAddress, bool isNew) const {
    if (newAddress < 1 || newAddress > 255) return cfgEmpty;
    for (const auto& d : FDevices)
        if ((isNew || d.get() != device) && d->address == newAddress) return cfgUsed;
    return cfgOk;
}

// --- TQuandrelo ---------------------------------------------------------------

void TQuandrelo::Reset() {
    syncdir.clear();
    TimeSync = false;
    schedule = DefaultSchedule();
    FNetworks.clear();
}

int TQuandrelo::DeviceCount() const noexcept {
    int count = 0;
    for (const auto& n : FNetworks) count += n->DeviceCount();
    return count;
}

std::unique_ptr<TOPCCfgNetwork> TQuandrelo::NewNetworkName(const TOPCCfgNetwork* templ) const {
    auto network = templ != nullptr ? std::make_unique<TOPCCfgNetwork>(*templ) : std::make_unique<TOPCCfgNetwork>();
    network->name = GeneratedName("net%.2u", FNetworks);
    return network;
}

TOPCCfgNetwork& TQuandrelo::AddNetwork(std::unique_ptr<TOPCCfgNetwork> network) {
    FNetworks.push_back(std::move(network));
    return *FNetworks.back();
}

void TQuandrelo::DeleteNetwork(const TOPCCfgNetwork* network) {
    std::erase_if(FNetworks, [network](const auto& n) { return n.get() == network; });
}

TCfgCheck TQuandrelo::CheckNewNetworkName(std::string_view newName) const {
    return CheckName(FNetworks, nullptr, newName);
}

TCfgCheck TQuandrelo::CheckNetworkName(const TOPCCfgNetwork* network, std::string_view newName) const {
    return CheckName(FNetworks, network, newName);
}

TCfgCheck TQuandrelo::CheckNetworkPort(const TOPCCfgNetwork* network, std::string_view newPort, bool isNew) const {
    if (newPort.empty()) return cfgEmpty;
    for (const auto& n : FNetworks) {
        if (!isNew && n.get() == network) continue;
        if (n->type == (network != nullptr ? network->type : 0) && n->port == newPort) return cfgUsed;
    }
    return cfgOk;
}

int TQuandrelo::Check() const noexcept {
    if (FNetworks.empty()) return 1;
    return DeviceCount() == 0 ? 2 : 0;
}
