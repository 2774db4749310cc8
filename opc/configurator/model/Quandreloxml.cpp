// The ".opccfg" file: CONFIG > KL_MODBUS_OPC > REG_NETWORK > DEVICE.

#include <cerrno>

#include <tinyxml2.h>

#include "base/Vystream.h"
#include "base/cp1251.h"
#include "opc/configurator/model/Quandrelounit.h"
#include "opc/configurator/model/Tinyxmlerrorru.h"
#include "opc/configurator/model/Tinyxmlutil.h"
#include "platform/Exception.h"
#include "platform/FileSystem.h"
#include "platform/Format.h"
#include "platform/Stream.h"

namespace {

constexpr std::size_t NameLimit = 256;
constexpr std::size_t PathLimit = 260;
constexpr const char* FileComment = "Varnoko-TL OPC server configuration file";
constexpr const char* ScheduleAttributes[] = {"tsmin", "tshour", "tsdom", "tsmonth", "tsdow"};

std::string_view Flag(bool value) { return XmlFlagWords[value ? 1 : 0]; }

// Names become store keys and archive folders: they keep the model's rule
// (ASCII letters and digits, unique ignoring case) in a file too.
void CheckReadName(const tinyxml2::XMLElement& element, TCfgCheck check) {
    if (check != cfgOk) RaiseInvalidAttribute(element, "name");
}

void ReadName(const tinyxml2::XMLElement& element, std::string& name) {
    ReadRequiredStringAttribute(element, "name", name, NameLimit);
    CheckReadName(element, CheckNameChars(name));
}

[[noreturn]] void RaiseParserError(int number, int line) {
    throw rtl::Exception("[%d] %s\rстрока %d, позиция %d.", number, XmlErrorText(number), line, 0);
}

// The largest file the configurator writes: the server's 512 networks of
// 247 devices each, every text at its limit and each of its bytes written
// as a six-byte entity ("&quot;"): a device element under 2 KiB, a network
// element under 4 KiB besides its devices, the top element under 16 KiB.
// Anything larger is no configuration and is refused before it is read.
constexpr std::int64_t MaxConfigFileSize = 16384 + 512 * (4096 + 247 * std::int64_t{2048});
const std::string TooLargeReason = rtl::Format("файл больше %d МиБ, а файл конфигурации сервера не бывает так велик",
                                               static_cast<int>(MaxConfigFileSize >> 20));

// The whole file, or the parser's open-failure message; for a name that is
// there but no file to read (a folder, a pipe, a device, a file too large
// for a configuration) with what it is.
std::string ReadWholeFile(const std::string& fileName) {
    int lookup = 0;
    std::string reason = rtl::NotAFileReason(fileName, &lookup);
    if (reason.empty() && rtl::FileSize(fileName) > MaxConfigFileSize) reason = TooLargeReason;
    try {
        if (reason.empty()) return rtl::ReadFileBytes(fileName, MaxConfigFileSize, TooLargeReason);
    } catch (const rtl::EStreamError&) {
        // A failing disk, or a file swapped meanwhile: told as it was found.
    }
    if (reason.empty() || lookup == ENOENT) RaiseParserError(xeOpenFile, 0);
    std::string text(XmlErrorText(xeOpenFile));
    if (!text.empty() && text.back() == '.') text.pop_back();
    throw rtl::Exception("[%d] %s (%s).\rстрока %d, позиция %d.", static_cast<int>(xeOpenFile), text, reason, 0, 0);
}

const tinyxml2::XMLElement& RequiredSection(const tinyxml2::XMLNode& parent, const char* name) {
    const tinyxml2::XMLElement* element = parent.FirstChildElement(name);
    if (element == nullptr) throw rtl::Exception("Отсутствует обязательная секция <%s>.", name);
    return *element;
}

}  // namespace

// --- TOPCCfgDevice ------------------------------------------------------------

void TOPCCfgDevice::SaveToXml(TXmlPrinter& printer) const {
    printer.Attribute("name", name);
    if (type != 0) printer.Attribute("type", type);
    printer.Attribute("address", address);
    printer.Attribute("data_updaterate", data_updaterate);
    printer.Attribute("retry_count", retry_count);
    printer.Attribute("timeout", timeout);
    printer.Attribute("do_control", Flag(do_control));
    printer.Attribute("sync", Flag(sync));
}

void TOPCCfgDevice::LoadFromXml(const tinyxml2::XMLElement& element) {
    ReadName(element, name);
    ReadIntAttribute(element, "type", type, 0, 0, 11);
    if (type == 11) type = 0;
    ReadRequiredIntAttribute(element, "address", address, 1, 247);
    ReadRequiredIntAttribute(element, "data_updaterate", data_updaterate, 1, 65535);
    ReadRequiredIntAttribute(element, "retry_count", retry_count, 0, 65535);
    ReadRequiredIntAttribute(element, "timeout", timeout, 1, 65535);
    ReadBoolAttribute(element, "do_control", XmlFlagWords, do_control, false);
    ReadBoolAttribute(element, "sync", XmlFlagWords, sync, false);
}

// --- TOPCCfgNetwork -----------------------------------------------------------

void TOPCCfgNetwork::SaveToXml(TXmlPrinter& printer) const {
    printer.Attribute("name", name);
    printer.Attribute("TimeSync", Flag(TimeSync));
    printer.Attribute("type", type);
    if (type == 0) {
        printer.Attribute("port", port);
        printer.Attribute("baudrate", baudrate);
        printer.Attribute("rts_control", rts_control);
        printer.Attribute("parity", ParityWord(parity));
        printer.Attribute("stopbits", StopBitsWord(stopbits));
        printer.Attribute("exclusive", Flag(exclusive));
    } else if (type == 1) {
        printer.Attribute("eth_host", eth_host);
        printer.Attribute("eth_port", eth_port);
    }
    for (const auto& device : FDevices) {
        printer.OpenElement("DEVICE");
        device->SaveToXml(printer);
        printer.CloseElement();
    }
}

void TOPCCfgNetwork::LoadFromXml(const tinyxml2::XMLElement& element) {
    ClearDevices();
    ReadName(element, name);
    ReadBoolAttribute(element, "TimeSync", XmlFlagWords, TimeSync, false);
    ReadRequiredIntAttribute(element, "type", type, 0, 1);
    if (type == 0) {
        ReadRequiredStringAttribute(element, "port", port, NameLimit);
        ReadRequiredIntAttribute(element, "baudrate", baudrate, 1, 1000000);
        ReadRequiredChoiceAttribute(element, "parity", XmlParityWords, parity);
        ReadChoiceAttribute(element, "stopbits", XmlStopBitWords, stopbits, 0);
        ReadIntAttribute(element, "rts_control", rts_control, 2, 0, 2);
        ReadRequiredBoolAttribute(element, "exclusive", XmlFlagWords, exclusive);
    } else {
        ReadRequiredStringAttribute(element, "eth_host", eth_host, NameLimit);
        ReadRequiredIntAttribute(element, "eth_port", eth_port, 1, 65535);
    }
    for (auto* e = element.FirstChildElement("DEVICE"); e != nullptr; e = e->NextSiblingElement("DEVICE")) {
        auto device = std::make_unique<TOPCCfgDevice>();
        device->LoadFromXml(*e);
        CheckReadName(*e, CheckNewDeviceName(device->name));
        AddDevice(std::move(device));
    }
}

// --- TQuandrelo ---------------------------------------------------------------

void TQuandrelo::SaveToXml(TXmlPrinter& printer) const {
    printer.Attribute("scanrate", scanrate);
    printer.Attribute("min_updaterate", min_updaterate);
    printer.Attribute("service", Flag(service));
    printer.Attribute("syncdir", syncdir);
    printer.Attribute("TimeSync", Flag(TimeSync));
    for (std::size_t i = 0; i < schedule.size(); ++i) printer.Attribute(ScheduleAttributes[i], schedule[i]);
    for (const auto& network : FNetworks) {
        printer.OpenElement("REG_NETWORK");
        network->SaveToXml(printer);
        printer.CloseElement();
    }
}

void TQuandrelo::LoadFromXml(const tinyxml2::XMLElement& element) {
    Reset();
    ReadRequiredIntAttribute(element, "scanrate", scanrate, 1, 65535);
    ReadRequiredIntAttribute(element, "min_updaterate", min_updaterate, 1, 65535);
    ReadRequiredBoolAttribute(element, "service", XmlFlagWords, service);
    ReadStringAttribute(element, "syncdir", syncdir, "", PathLimit);
    ReadBoolAttribute(element, "TimeSync", XmlFlagWords, TimeSync, false);
    const auto defaults = DefaultSchedule();
    for (std::size_t i = 0; i < schedule.size(); ++i)
        ReadStringAttribute(element, ScheduleAttributes[i], schedule[i], defaults[i], PathLimit);
    for (auto* e = element.FirstChildElement("REG_NETWORK"); e != nullptr;
         e = e->NextSiblingElement("REG_NETWORK")) {
        auto network = std::make_unique<TOPCCfgNetwork>();
        network->LoadFromXml(*e);
        CheckReadName(*e, CheckNewNetworkName(network->name));
        AddNetwork(std::move(network));
    }
}

std::string TQuandrelo::SaveToText() const {
    TXmlPrinter printer;
    printer.Comment(FileComment);
    printer.OpenElement("CONFIG");
    printer.OpenElement("KL_MODBUS_OPC");
    SaveToXml(printer);
    printer.CloseElement();
    printer.CloseElement();
    return printer.Text();
}

void TQuandrelo::LoadFromText(std::string_view bytes) {
    // The old program wrote its texts in code page 1251.
    const std::string text = IsUtf8(bytes) ? std::string(bytes) : cp1251_full_to_utf8(bytes);
    tinyxml2::XMLDocument document;
    // A zero-byte file is no parser error: it lacks CONFIG like any other.
    if (!text.empty()) {
        const tinyxml2::XMLError error = document.Parse(text.data(), text.size());
        if (error == tinyxml2::XML_ELEMENT_DEPTH_EXCEEDED) {
            // The parser's table has no text for it; "internal error" would
            // leave the user guessing.
            throw rtl::Exception("Элементы файла вложены слишком глубоко (больше %d уровней).\rстрока %d, позиция 0.",
                                 TINYXML2_MAX_ELEMENT_DEPTH, document.ErrorLineNum());
        }
        if (error != tinyxml2::XML_SUCCESS) {
            // tinyxml2 counts lines from 1 and gives no column.
            RaiseParserError(XmlErrorNumber(error), document.ErrorLineNum());
        }
    }
    const tinyxml2::XMLElement& config = RequiredSection(document, "CONFIG");
    const tinyxml2::XMLElement& opc = RequiredSection(config, "KL_MODBUS_OPC");
    TQuandrelo fresh;
    fresh.LoadFromXml(opc);
    *this = std::move(fresh);
}

void TQuandrelo::LoadFromFile(const std::string& fileName) { LoadFromText(ReadWholeFile(fileName)); }

void TQuandrelo::SaveToFile(const std::string& fileName, bool keepBackup) const {
    const std::string text = SaveToText();
    const std::string target = rtl::ExpandFileName(fileName);
    VyStream::TTempFileStream file(rtl::ExtractFileDir(target), rtl::ExtractFileName(target), rtl::fmCreate);
    file.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    file.Commit(target, keepBackup);
}
