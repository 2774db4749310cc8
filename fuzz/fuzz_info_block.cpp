// The device information: the information block of every file (by the
// version the file names) and the device records a recorder sends one by
// one. First byte: the reader; then the version word or the records. A
// refused block or record leaves the device information as it was.

#include <string>

#include "fuzz/FuzzInput.h"
#include "model/Registratorinfo.h"
#include "support/DeviceBuilder.h"
#include "support/InfoBlockForge.h"

namespace {

using fuzz::Require;

// Calls the reader; on a refusal the information must read as before.
template <class F>
bool Guarded(TRegInfo& info, F&& read) {
    const std::string before = forge::Describe(info);
    try {
        read();
        return true;
    } catch (const rtl::Exception&) {
        Require(forge::Describe(info) == before, "refused input changed the device information");
        return false;
    }
}

// What the library's writer makes of a loaded device; it must not fault.
void WriteBack(const TRegInfo& info) {
    std::vector<std::uint8_t> block;
    try {
        info.SaveToBuffer({info.FirmwareVersion, info.MeasuringFirmwareVersion}, block);
    } catch (const rtl::Exception&) {
        return;
    }
    fuzz::Touch(block.data(), block.size());
}

void LoadBlock(fuzz::TCursor& in) {
    TRegInfo info;
    testsupport::DeviceBuilder(RegVersion(2, 1, 100)).AI(4).DI(2).DO(2).Build(info);
    const std::uint32_t version = in.Word32();
    fuzz::TInputStream stream(in.Data(), in.Size());
    if (Guarded(info, [&] { info.LoadFromStream(stream, version); })) WriteBack(info);
}

void LoadInPlace(fuzz::TCursor& in, bool legacy) {
    TRegInfo info;
    testsupport::DeviceBuilder(RegVersion(2, 1, 60)).AI(2).DI(1).Build(info);
    info.FirmwareVersion = in.Word32();
    fuzz::TInputStream stream(in.Data(), in.Size());
    Guarded(info, [&] {
        if (legacy)
            info.LoadLegacyInfo(stream);
        else
            info.LoadInfoBlocks(stream);
    });
}

// Records as a download meets them: kind, index, length, the bytes.
void DeviceRecords(fuzz::TCursor& in) {
    TRegInfo info;
    while (in.Size() >= 3) {
        const unsigned kind = in.Byte() % 6;
        const unsigned index = in.Byte();
        std::size_t length = in.Byte();
        if (length > in.Size()) length = in.Size();
        // An exact-size copy: a read past the record is an ASan report.
        std::vector<std::uint8_t> record(in.Data(), in.Data() + length);
        in.Text(length);
        const std::uint8_t* bytes = record.empty() ? nullptr : record.data();
        Guarded(info, [&] {
            switch (kind) {
                case 0: info.DecodeDeviceInfo(bytes, length); break;
                case 1: info.DecodeGeneralInfo(bytes, length); break;
                case 2: info.DecodeSignalInfo(index, bytes, length); break;
                case 3: info.DecodeAIChannelInfo(index, bytes, length); break;
                case 4: info.DecodeDIChannelInfo(index, bytes, length); break;
                default: info.DecodeDOChannelInfo(index, bytes, length); break;
            }
        });
    }
    try {
        info.BuildDerivedTables();
    } catch (const rtl::Exception&) {
        return;
    }
    WriteBack(info);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TCursor in(data, size);
    switch (in.Byte() % 4) {
        case 0: LoadBlock(in); break;
        case 1: LoadInPlace(in, true); break;
        case 2: LoadInPlace(in, false); break;
        default: DeviceRecords(in); break;
    }
    return 0;
}
