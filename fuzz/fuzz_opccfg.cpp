// The OPC server configuration file: whatever the bytes, the import either
// takes a whole model or raises and leaves the model as it was, and what
// it takes exports to a file that imports to the same model and bytes.

#include <string>

#include "fuzz/FuzzInput.h"
#include "opc/configurator/model/Quandrelounit.h"
#include "support/OpcConfigFixture.h"

using fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TQuandrelo model = opcfixture::Plant();
    const std::string before = model.SaveToText();
    try {
        model.LoadFromText(bytes);
    } catch (const rtl::Exception& e) {
        fuzz::TouchText(e.Message());
        Require(model.SaveToText() == before, "a failed import changed the model");
        return 0;
    }
    for (int i = 0; i < model.NetworkCount(); ++i) {
        const TOPCCfgNetwork& n = model.Network(i);
        Require(model.CheckNetworkName(&n, n.name) == cfgOk, "an imported network name breaks the rule");
        for (int j = 0; j < n.DeviceCount(); ++j)
            Require(n.CheckDeviceName(&n.Device(j), n.Device(j).name, false) == cfgOk,
                    "an imported device name breaks the rule");
    }
    const std::string text = model.SaveToText();
    TQuandrelo again;
    try {
        again.LoadFromText(text);
    } catch (const rtl::Exception&) {
        fuzz::Fail("an exported model does not import");
    }
    Require(again.SaveToText() == text, "export and import do not round-trip");
    return 0;
}
