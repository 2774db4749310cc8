#pragma once
// Archives with real samples for the trend loader's tests and benchmark:
// forged tapes of synthetic recorders go through the archive writer as a
// download hands them over, so the blobs, the tape rows and the channel
// rows are the writer's own. Samples follow forge::PredictedCode and
// forge::PredictedBit by tick.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "archive/Archiveschema.h"
#include "archive/Database.h"
#include "archive/Regsyncdb.h"
#include "archive/Regsyncobj.h"
#include "archive/Tapechannelmap.h"
#include "archive/Tapedataspl.h"
#include "model/Regconfig.h"
#include "platform/DateTime.h"
#include "platform/Stream.h"
#include "records/Regtape.h"
#include "support/ConfigBuilder.h"
#include "support/TapeForge.h"

namespace archivemodeltest {

inline constexpr std::uint32_t TrendFirmware = 0x02019D00;  // 2.1.157.0

// A recorder of `ai` analog inputs, `ao` outputs, `di` discrete inputs and
// `dout` outputs on ticks of 100 ms; the analog channels are recorded at
// the archive period code (0 every tick, 2 every tenth), the discrete
// ones on every tick.
inline std::unique_ptr<TRegConfig> TrendConfig(unsigned ai, unsigned ao, unsigned di, unsigned dout,
                                               std::uint8_t archivePeriod = 0) {
    auto cfg = std::make_unique<TRegConfig>();
    testsupport::ConfigBuilder builder(TrendFirmware);
    builder.AI(ai).AO(ao).DI(di).DO(dout).Pages(4, 16);
    builder.Device().Signals({0, 1, 2, 3});
    builder.Build(*cfg);
    for (auto& c : cfg->AI) {
        c.ArchivePeriod = archivePeriod;
        c.Signal = 1;
    }
    for (auto& c : cfg->DI) c.ModeIndex = 1;
    for (auto& c : cfg->AO) c.ArchivePeriod = archivePeriod;
    cfg->DIOLogSpeed = 0;
    return cfg;
}

inline forge::Stamp StampOf(rtl::TDateTime t) {
    int y, mo, d, h, mi, s, ms;
    rtl::DecodeDateTime(t, y, mo, d, h, mi, s, ms);
    forge::Stamp st;
    st.Year = static_cast<unsigned>(y);
    st.Month = static_cast<unsigned>(mo);
    st.Day = static_cast<unsigned>(d);
    st.Hours = static_cast<unsigned>(h);
    st.Minutes = static_cast<unsigned>(mi);
    st.Seconds = static_cast<unsigned>(s);
    st.Hundredths = static_cast<unsigned>(ms / 10);
    return st;
}

// An archive file written through the archive writer; recorders share one
// configuration.
class TTrendArchiveWriter {
public:
    TTrendArchiveWriter(const std::string& path, std::unique_ptr<TRegConfig> config) : Config(std::move(config)) {
        Conn.SetProviderName("SQLite");
        Conn.SetDatabase(path);
        RegArchive::CreateDatabase(Conn);
        Db.SetConnection(&Conn);
    }
    ~TTrendArchiveWriter() {
        Db.SetConnection(nullptr);
        Conn.Disconnect();
    }

    // The device row of a new recorder with its channel rows.
    std::int64_t AddRecorder(std::uint32_t serial) {
        std::int64_t dev = -1;
        Db.AddDevice(0, serial, "M", dev);
        RegSync::TChannelMap& map = Maps[dev];
        Db.AddChannels(Config->Info, &map, dev);
        map.DeviceId = dev;
        Serials[dev] = serial;
        return dev;
    }

    // A tape of `ticks` ticks from `start` (a date-time whose milliseconds
    // are whole hundredths); true when the writer stored it.
    bool AddTape(std::int64_t dev, std::uint32_t tapeId, rtl::TDateTime start, std::uint32_t ticks) {
        const rtl::TDateTime stop = rtl::IncMilliSecond(start, std::int64_t{ticks} * Config->Info.TimeStepMs);
        const forge::Bytes file = forge::WholeTapeV2(*Config, TrendFirmware, 0, Serials.at(dev), tapeId, ticks,
                                                     StampOf(start), StampOf(stop));
        rtl::TMemoryStream s;
        s.WriteBuffer(file.data(), static_cast<std::int64_t>(file.size()));
        s.SetPosition(0);
        Registrator::TTapeRec rec;
        rec.Tape = tapeId;
        rec.Size = static_cast<std::uint32_t>(file.size());
        RegSync::TRegTape tape(rec, Maps.at(dev), false, &s, dev);
        return Db.AddTape(Lock, View, Data, Splitter, tape);
    }

    std::unique_ptr<TRegConfig> Config;
    Db::TConnection Conn;
    RegSync::TRegSyncDB Db;
    std::map<std::int64_t, RegSync::TChannelMap> Maps;
    std::map<std::int64_t, std::uint32_t> Serials;
    RegSync::TRegSyncObjWin Lock;
    TRegViewTape View;
    TRegTapeData Data;
    RegSync::TRegTapeDataSpl Splitter{2};
};

}  // namespace archivemodeltest
