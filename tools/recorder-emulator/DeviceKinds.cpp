#include "tools/recorder-emulator/DeviceKinds.h"

#include <charconv>
#include <map>
#include <mutex>
#include <stdexcept>

#include "tools/recorder-emulator/ArchiveFunctions.h"
#include "tools/recorder-emulator/ControlRecords.h"
#include "tools/recorder-emulator/Controller.h"
#include "tools/recorder-emulator/IoModule.h"
#include "tools/recorder-emulator/RecorderFunctions.h"
#include "tools/recorder-emulator/Transmitter.h"

namespace emulator {

namespace {

struct Registry {
    std::mutex Lock;
    std::map<std::string, DeviceInstaller> Kinds;

    Registry() {
        for (const std::string& name : RecorderProfileNames())
            Kinds[name] = [name](Device& device, const std::string& arg, std::size_t maxReplyPdu) {
                InstallRecorderKind(device, MakeRecorderProfile(name), arg, maxReplyPdu);
            };
        // ARG "other" is the other maker's module.
        Kinds["io-module"] = [](Device& device, const std::string& arg, std::size_t) {
            if (!arg.empty() && arg != "other")
                throw std::invalid_argument("an input/output module's argument is \"other\" or nothing, not \"" +
                                            arg + "\"");
            InstallIoModule(device, arg.empty() ? IoModuleProfile{} : OtherMakerModule());
        };
        Kinds["transmitter"] = [](Device& device, const std::string& arg, std::size_t) {
            if (!arg.empty()) throw std::invalid_argument("a transmitter takes no argument, not \"" + arg + "\"");
            InstallTransmitter(device, {});
        };
        // ARG: the channel count, the line's largest model without it.
        for (const ControllerLine* line : {&Controller5x2(), &Controller5x4()})
            Kinds[line->Name] = [line](Device& device, const std::string& arg, std::size_t) {
                unsigned channels = line->ChannelCounts.back();
                if (!arg.empty()) {
                    const auto [p, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), channels);
                    if (ec != std::errc() || p != arg.data() + arg.size())
                        throw std::invalid_argument("a controller's argument is its channel count, not \"" + arg +
                                                    "\"");
                }
                InstallController(device, *line, channels);
            };
    }
};

Registry& Kinds() {
    static Registry registry;
    return registry;
}

}  // namespace

void RegisterDeviceKind(const std::string& name, DeviceInstaller installer) {
    auto& r = Kinds();
    std::lock_guard lock(r.Lock);
    r.Kinds[name] = std::move(installer);
}

std::vector<std::string> DeviceKindNames() {
    auto& r = Kinds();
    std::lock_guard lock(r.Lock);
    std::vector<std::string> out;
    for (const auto& [name, installer] : r.Kinds) out.push_back(name);
    return out;
}

void InstallDeviceKind(Device& device, const std::string& kind, const std::string& arg, std::size_t maxReplyPdu) {
    DeviceInstaller installer;
    {
        auto& r = Kinds();
        std::lock_guard lock(r.Lock);
        const auto it = r.Kinds.find(kind);
        if (it == r.Kinds.end()) throw std::invalid_argument("no device kind \"" + kind + "\"");
        installer = it->second;
    }
    installer(device, arg, maxReplyPdu);
}

std::optional<std::uint32_t> ParseFactoryNumber(const std::string& arg) {
    if (arg.empty()) return std::nullopt;
    std::uint32_t serial = 0;
    const auto [p, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), serial);
    if (ec != std::errc() || p != arg.data() + arg.size())
        throw std::invalid_argument("a recorder's argument is its factory number, not \"" + arg + "\"");
    return serial;
}

ServedRecorder InstallRecorderKind(Device& device, RecorderProfile profile, const std::string& arg,
                                   std::size_t maxReplyPdu) {
    if (const auto serial = ParseFactoryNumber(arg)) {
        profile.FactoryNumber = *serial;
        BuildProfileRecords(profile);
    }
    ServedRecorder r;
    r.Store = MakeProfileStore(profile);
    const auto control = InstallRecorder(device, r.Store);
    r.Live = InstallRecorderLive(device, profile);
    // A recorder's clock runs from the moment it is switched on.
    RunRecorderClock(device, r.Live);
    RunChangingValues(device, r.Live, ProfileCounts(profile));
    FollowClockRecords(*control, r.Live);
    r.Upgrade = InstallUpgrade(device);
    r.Archive = InstallArchiveProfile(device, profile, maxReplyPdu);
    return r;
}

}  // namespace emulator
