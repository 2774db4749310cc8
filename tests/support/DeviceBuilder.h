#pragma once
// Synthetic device information for tests: a firmware band, channel and block
// counts, option bits and measuring masks, filled into a TRegInfo the way
// a load would leave it, name lists included.

#include <cstdint>
#include <memory>
#include <vector>

#include "model/Registratorinfo.h"

namespace testsupport {

class DeviceBuilder {
public:
    // The measuring firmware follows the device firmware unless set.
    explicit DeviceBuilder(std::uint32_t firmware);

    DeviceBuilder& Measuring(std::uint32_t version);
    DeviceBuilder& TimeStep(std::uint32_t ms);
    DeviceBuilder& Options(std::uint32_t bits);  // added to the bits set so far
    DeviceBuilder& Model(std::uint32_t code, std::uint8_t brand = 0);
    // Signal descriptors by type; every analog input accepts all of them.
    DeviceBuilder& Signals(std::vector<std::uint8_t> types);
    DeviceBuilder& AI(unsigned physical, unsigned further = 0);
    DeviceBuilder& AO(unsigned count, unsigned extra = 0);
    DeviceBuilder& DI(unsigned count, std::uint8_t modeByte = 0x03);
    DeviceBuilder& DO(unsigned count, unsigned extra = 0, std::uint8_t kind = 0);
    DeviceBuilder& PowerSupplies(unsigned count);
    DeviceBuilder& Blocks(unsigned summators, unsigned counters, unsigned totalisers,
                          unsigned timers, unsigned regulators);
    DeviceBuilder& Display(unsigned pages, unsigned trendsPerPage);
    DeviceBuilder& SerialPorts(unsigned count, std::uint8_t interfaceMask = 0);
    DeviceBuilder& Masks(std::uint8_t wiring, std::uint16_t thermocouples, std::uint8_t coldJunction,
                         std::uint8_t rtdTypes, std::uint8_t rtdNominals, std::uint8_t pyrometers);
    DeviceBuilder& MeasuringFlags(std::uint8_t flags);
    // Leaves the derived lists empty and the information marked empty.
    DeviceBuilder& RawOnly();

    void Build(TRegInfo& info) const;
    std::unique_ptr<TRegInfo> Make() const;

private:
    std::uint32_t FFirmware;
    std::uint32_t FMeasuring = 0;
    std::uint32_t FTimeStep = 100;
    std::uint32_t FOptions = 0;
    std::uint32_t FModel = 21;
    std::uint8_t FBrand = 0;
    std::vector<std::uint8_t> FSignalTypes{1, 2, 3, 4, 6, 7};
    unsigned FPhysicalAI = 4;
    unsigned FFurtherAI = 0;
    unsigned FAO = 0;
    unsigned FExtraAO = 0;
    unsigned FDI = 0;
    std::uint8_t FDIMode = 0x03;
    unsigned FDO = 0;
    unsigned FExtraDO = 0;
    std::uint8_t FDOKind = 0;
    unsigned FPowerSupplies = 0;
    unsigned FSummators = 0, FCounters = 0, FTotalisers = 0, FTimers = 0, FRegulators = 0;
    unsigned FPages = 4, FTrends = 6;
    unsigned FSerialPorts = 2;
    std::uint8_t FInterfaceMask = 0;
    std::uint8_t FWiring = 0, FColdJunction = 0, FRTDTypes = 0, FRTDNominals = 0, FPyrometers = 0;
    std::uint16_t FThermocouples = 0;
    std::uint8_t FMeasuringFlags = 0;
    bool FDerive = true;
};

}  // namespace testsupport
