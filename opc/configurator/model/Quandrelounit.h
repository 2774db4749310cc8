#pragma once
// The OPC server's configuration as the configurator edits it: the whole
// configuration (TQuandrelo), its communication lines (TOPCCfgNetwork) and
// their polled devices (TOPCCfgDevice). Plain data with the checks that
// keep names, ports and addresses unique; the model itself enforces
// nothing when an object is added. Texts are UTF-8.
//
// Stores: the settings-store tree under the machine root that the server
// reads at its start (SaveToRegistry / LoadFromRegistry), and the XML file
// ".opccfg" (SaveToFile / LoadFromFile).

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/StringTable.h"

namespace rtl {
struct TRegTree;
}
namespace tinyxml2 {
class XMLElement;
}

inline const rtl::StringTable QuandreloTexts{{
    {60, "ВАРНОКО-ТиЭЛ"}, {61, "Треско-5xx"}, {62, "ВАРНОКО-Венкс"}, {63, "ВАРНОКО-ЛДН"},
    {64, "Треско-512"},   {65, "Треско-522"}, {66, "Треско-532"},    {67, "Треско-562"},
    {68, "Треско-514"},   {69, "Треско-524"}, {70, "Треско-534"},
}};

class TXmlPrinter;

// The answers of the name, port and address checks.
enum TCfgCheck : int {
    cfgOk = 0,
    cfgEmpty = 1,      // empty, or out of range
    cfgUsed = 2,       // another object has it
    cfgBadChar = 3,    // a byte other than an ASCII letter or digit
};

// The settings-store paths under the machine root.
inline constexpr std::string_view OpcRegistryKey = "SOFTWARE\\Kelvarin\\Varnoko-TL\\OPC";
inline constexpr std::string_view OpcNetworkListKey = "SOFTWARE\\Kelvarin\\Varnoko-TL\\OPC\\NET";

// The display name of a device type (0..10), "?" for any other.
std::string DeviceTypeName(std::int32_t type);

// A name is a non-empty run of ASCII letters and digits: cfgEmpty, cfgBadChar or cfgOk.
TCfgCheck CheckNameChars(std::string_view name);

// The stored words of a network's parity ("none", "odd", "even"; an index
// outside 0..2 gives the default, "odd") and stop bits ("1" for 0, else "2").
std::string_view ParityWord(std::int32_t parity);
std::string_view StopBitsWord(std::int32_t stopbits);

class TOPCCfgDevice {
public:
    std::string name = "device";
    std::int32_t type = 0;  // 0 recorder, 1..10 see DeviceTypeName
    std::int32_t address = 1;
    std::int32_t data_updaterate = 1000;  // ms
    std::int32_t retry_count = 2;
    std::int32_t timeout = 500;  // ms
    bool do_control = false;
    bool sync = false;  // the server copies the recorder's archives into syncdir

    std::string TypeName() const { return DeviceTypeName(type); }

    // Reads the "DEVICE" element's attributes; raises rtl::Exception with
    // the reader's message on the first bad or missing one.
    void LoadFromXml(const tinyxml2::XMLElement& element);
    // Writes the attributes of the open "DEVICE" element.
    void SaveToXml(TXmlPrinter& printer) const;
    // Sets the seven values of the device's key (in store order).
    void SaveToRegistry(rtl::TRegTree& key) const;
};

class TOPCCfgNetwork {
public:
    std::string name = "net";
    bool TimeSync = false;
    std::int32_t type = 0;  // 0 serial line, 1 Ethernet
    // Serial line.
    std::string port;
    std::int32_t baudrate = 115200;
    std::int32_t parity = 1;    // 0 none, 1 odd, 2 even
    std::int32_t stopbits = 0;  // 0 one, 1 two
    bool exclusive = true;
    std::int32_t rts_control = 2;  // 0 off, 1 on, 2 toggle
    // Ethernet.
    std::string eth_host = "192.168.1.2";
    std::int32_t eth_port = 502;

    TOPCCfgNetwork() = default;
    // A copy takes the name and every setting but never the devices: the
    // target's own are freed and it ends with none.
    TOPCCfgNetwork(const TOPCCfgNetwork& other);
    TOPCCfgNetwork& operator=(const TOPCCfgNetwork& other);
    TOPCCfgNetwork(TOPCCfgNetwork&&) noexcept = default;
    TOPCCfgNetwork& operator=(TOPCCfgNetwork&&) noexcept = default;

    int DeviceCount() const noexcept { return static_cast<int>(FDevices.size()); }
    // Position 0..DeviceCount()-1 (std::out_of_range otherwise).
    TOPCCfgDevice& Device(int index) { return *FDevices.at(static_cast<std::size_t>(index)); }
    const TOPCCfgDevice& Device(int index) const { return *FDevices.at(static_cast<std::size_t>(index)); }
    void ClearDevices() noexcept { FDevices.clear(); }

    // A new device in no list yet: a copy of templ (or the defaults) with
    // the first free "device%.2u" name and a proposed address.
    std::unique_ptr<TOPCCfgDevice> NewDeviceName(const TOPCCfgDevice* templ) const;
    // Appends and takes ownership; returns the device in its place.
    TOPCCfgDevice& AddDevice(std::unique_ptr<TOPCCfgDevice> device);
    // Removes and frees that very object; one not in the list is left alone.
    void DeleteDevice(const TOPCCfgDevice* device);

    // Names are unique within the network, ignoring the case of ASCII
    // letters (the store's keys match that way).
    TCfgCheck CheckNewDeviceName(std::string_view newName) const;
    // isNew: every device counts; else device itself is skipped (renaming).
    TCfgCheck CheckDeviceName(const TOPCCfgDevice* device, std::string_view newName, bool isNew) const;
    // cfgEmpty outside 1..255, cfgUsed when another device has it.
    TCfgCheck CheckDeviceAddress(const TOPCCfgDevice* device, std::int32_t newAddress, bool isNew) const;

    // Frees the devices, then reads the "REG_NETWORK" element's attributes
    // for its line kind and its devices.
    void LoadFromXml(const tinyxml2::XMLElement& element);
    void SaveToXml(TXmlPrinter& printer) const;
    // Sets the network's values and its "DEVICE" subkey with one key per device.
    void SaveToRegistry(rtl::TRegTree& key) const;

private:
    std::vector<std::unique_ptr<TOPCCfgDevice>> FDevices;
};

class TQuandrelo {
public:
    std::int32_t scanrate = 75;         // ms, the poll period of the server's items
    std::int32_t min_updaterate = 150;  // ms
    bool service = false;               // the server installs itself as a service
    std::string syncdir;                // folder of the recorders' archive copies
    bool TimeSync = false;              // clock synchronisation on
    // Minute, hour, day of month, month, day of week (see Cronunit.h).
    std::array<std::string, 5> schedule = DefaultSchedule();

    static std::array<std::string, 5> DefaultSchedule() { return {"0", "0", "*", "*", "*"}; }

    TQuandrelo() = default;
    TQuandrelo(const TQuandrelo&) = delete;
    TQuandrelo& operator=(const TQuandrelo&) = delete;
    TQuandrelo(TQuandrelo&&) noexcept = default;
    TQuandrelo& operator=(TQuandrelo&&) noexcept = default;

    // Empties syncdir, TimeSync, the schedule and the networks; scanrate,
    // min_updaterate and service keep their values.
    void Reset();

    int NetworkCount() const noexcept { return static_cast<int>(FNetworks.size()); }
    TOPCCfgNetwork& Network(int index) { return *FNetworks.at(static_cast<std::size_t>(index)); }
    const TOPCCfgNetwork& Network(int index) const { return *FNetworks.at(static_cast<std::size_t>(index)); }
    int DeviceCount() const noexcept;

    // A new network in no list yet: templ's settings without its devices
    // (or the defaults), with the first free "net%.2u" name.
    std::unique_ptr<TOPCCfgNetwork> NewNetworkName(const TOPCCfgNetwork* templ) const;
    TOPCCfgNetwork& AddNetwork(std::unique_ptr<TOPCCfgNetwork> network);
    void DeleteNetwork(const TOPCCfgNetwork* network);

    TCfgCheck CheckNewNetworkName(std::string_view newName) const;
    TCfgCheck CheckNetworkName(const TOPCCfgNetwork* network, std::string_view newName) const;
    // cfgEmpty for an empty port, cfgUsed when another network of the same
    // type has the same port (letter case counts: device paths differ by it).
    TCfgCheck CheckNetworkPort(const TOPCCfgNetwork* network, std::string_view newPort, bool isNew) const;
    // 1 without networks, 2 when no network has a device, else 0.
    int Check() const noexcept;

    // Replaces the OPC key with the model in one commit of the store: the
    // server sees the old tree or the new one. Values and subkeys the model
    // does not write are kept (of the OPC key, and of network and device
    // keys whose names stay). Raises rtl::ERegistryException, the tree
    // unchanged, when the store cannot be written.
    void SaveToRegistry() const;
    // Adds what the OPC key holds to the model, falling back to defaults
    // and leaving out networks and devices that cannot be read; reports
    // nothing.
    void LoadFromRegistry();
    // The tree SaveToRegistry writes, given the key as it stands (or null).
    rtl::TRegTree RegistryTree(const rtl::TRegTree* old) const;

    // Writes the file through a temporary one beside it, renamed over it
    // (the previous file kept as "<file>.bak" when asked); raises
    // rtl::Exception when it cannot be written.
    void SaveToFile(const std::string& fileName, bool keepBackup = false) const;
    // Reads the file into a fresh model and takes it only when the whole
    // file was read; raises rtl::Exception with the reader's message
    // otherwise, the model unchanged. Bytes that are not UTF-8 are read as
    // code page 1251.
    void LoadFromFile(const std::string& fileName);
    // The file's bytes as SaveToFile writes them, and their reader.
    std::string SaveToText() const;
    void LoadFromText(std::string_view bytes);

    // Reset, then the "KL_MODBUS_OPC" element's attributes and networks; a
    // failure raises and leaves what was read so far (LoadFromText does not).
    void LoadFromXml(const tinyxml2::XMLElement& element);
    // The open "KL_MODBUS_OPC" element's attributes and networks.
    void SaveToXml(TXmlPrinter& printer) const;

private:
    std::vector<std::unique_ptr<TOPCCfgNetwork>> FNetworks;
};

// Where the machine store the server reads is damaged, for the user: the
// same check as the server's at its start, with the file, the line and the
// reason; "" when the store reads whole or is missing. The file is left as
// it is: LoadFromRegistry shows what could be read, and an apply is refused.
std::string MachineStoreDamageText();
