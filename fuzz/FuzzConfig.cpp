#include "fuzz/FuzzConfig.h"

#include <memory>
#include <string>

#include "fuzz/FuzzInput.h"
#include "model/Regconfig.h"
#include "support/ConfigBuilder.h"
#include "support/InfoBlockForge.h"

namespace fuzz {

namespace {

const TRegConfig& Original() {
    static const std::unique_ptr<TRegConfig> config =
        testsupport::ConfigBuilder(RegVersion(2, 1, 140)).AI(4).DI(2).DO(2).Totalisers().Make();
    return *config;
}

}  // namespace

void LoadConfigFile(const std::uint8_t* data, std::size_t size) {
    TRegConfig config(Original());
    const std::string infoBefore = forge::Describe(config.Info);
    TInputStream stream(data, size);
    try {
        config.LoadFromStream(stream);
    } catch (const rtl::Exception&) {
        Require(config == Original(), "refused file changed the configuration");
        Require(forge::Describe(config.Info) == infoBefore, "refused file changed the device information");
        return;
    }
    // Not compared for equality: a loaded NaN is never equal to itself.
    TRegConfig copy(config);
    TouchValue(copy == config);
    rtl::TMemoryStream out;
    try {
        config.SaveToStream(out);
    } catch (const rtl::Exception&) {
        // The writer may refuse what it cannot lay out; it must say so.
    }
}

}  // namespace fuzz
