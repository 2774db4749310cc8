// Storing one tape: its row, the shared information and configuration
// blocks, and one sample row per recorded channel.

#include <cstdlib>
#include <vector>

#include "archive/Regsyncdb.h"
#include "archive/Regsyncobj.h"
#include "archive/Tapechannelmap.h"
#include "archive/Tapedataspl.h"
#include "model/Infoblockcache.h"
#include "platform/Stream.h"
#include "records/Regtape.h"

namespace RegSync {

namespace {

// The discrete archive-rate entry whose divider is 0: discrete channels are
// not recorded.
constexpr std::uint8_t DiscreteNotRecorded = 8;

constexpr std::uint32_t LockTimeout = 10000;

std::vector<std::uint8_t> ReadAll(rtl::TStream& stream) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stream.Size()));
    stream.SetPosition(0);
    if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return bytes;
}

std::vector<std::uint8_t> ReadRange(rtl::TStream& stream, std::int64_t from, std::int64_t to) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(to - from));
    const std::int64_t keep = stream.Position();
    stream.SetPosition(from);
    if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    stream.SetPosition(keep);
    return bytes;
}

std::int64_t ArchiveTime(rtl::TDateTime t) {
    return static_cast<std::int64_t>(MbTimeStampToUInt64(MbTimeStampFromDateTime(t)));
}

void SetFloatOrNull(Db::TParam& p, bool has, float v) {
    if (has)
        p.SetFloat(static_cast<double>(v));
    else
        p.SetNull(Db::TFieldType::Float);
}

}  // namespace

bool TapeSamplePeriod(const TRegViewTape& View, double& Period) {
    const std::int64_t base = View.Config.Info.TimeStepMs;
    Period = static_cast<double>(base);
    if (View.SampleCount == 0) return true;
    const std::int64_t span = std::llabs(rtl::MilliSecondsBetween(View.StopTime, View.StartTime));
    const std::int64_t expected = base * View.SampleCount;
    // |span / n - base| / base > 5 %, in integers so that exactly 5 % passes.
    if (std::llabs(span - expected) * 20 > expected || base == 0) return View.SampleCount <= 2;
    Period = static_cast<double>(span) / View.SampleCount;
    return true;
}

bool TRegSyncDB::InsertTape(const TRegViewTape& View, std::uint32_t InfoId, std::int64_t DeviceId,
                            rtl::TStream& InfoStream, std::uint32_t CfgId, rtl::TStream& CfgStream,
                            std::uint32_t FileSize, const TChannelMap& Map, const TRegTapeDataSpl& Splitter) {
    double period = 0;
    if (!TapeSamplePeriod(View, period)) return false;
    const TProvider provider = Provider();

    const std::int32_t infoId = StoreBlock(false, InfoId, ReadAll(InfoStream));
    const std::int32_t cfgId = StoreBlock(true, CfgId, ReadAll(CfgStream));

    const TRegConfig& cfg = View.Config;
    const TRegInfo& info = cfg.Info;
    Db::TQuery& t = FTapeInsert;
    t.ParamByName("device_id").SetLargeInt(DeviceId);
    t.ParamByName("tape_id").SetLargeInt(View.TapeId);
    t.ParamByName("filesize").SetLargeInt(FileSize);
    t.ParamByName("tstart").SetLargeInt(ArchiveTime(View.StartTime));
    t.ParamByName("tstop").SetLargeInt(ArchiveTime(View.StopTime));
    t.ParamByName("gmc").SetLargeInt(View.SampleCount);
    t.ParamByName("tstime").SetFloat(period);
    t.ParamByName("swver").SetLargeInt(info.FirmwareVersion);
    t.ParamByName("info_id").SetInteger(infoId);
    t.ParamByName("cfg_id").SetInteger(cfgId);
    const std::int64_t tapeRow = ExecuteInsert(t, provider);

    Db::TQuery& d = FDataInsert;
    d.ParamByName("tape_id").SetLargeInt(tapeRow);
    Db::TParam& channelParam = d.ParamByName("chinfo_id");
    Db::TParam& typeParam = d.ParamByName("ch_type");
    Db::TParam& indexParam = d.ParamByName("ch_index");
    Db::TParam& blobParam = d.ParamByName("tdata");
    auto put = [&](std::int32_t type, std::size_t index, std::int64_t channel, const std::vector<std::uint8_t>& blob) {
        channelParam.SetLargeInt(channel);
        typeParam.SetInteger(type);
        indexParam.SetLargeInt(static_cast<std::int64_t>(index));
        blobParam.SetBlob(blob);
        d.Execute();
    };

    const auto& ai = Splitter.Packed(0);
    for (std::size_t i = 0; i < info.AIChannels.size() && i < ai.size(); ++i) {
        const std::int64_t channel = Map.FindId(0, static_cast<std::uint8_t>(i));
        if (ai[i].empty() || channel < 0 || i >= cfg.AI.size() || !cfg.AI[i].IsOn()) continue;
        const auto index = static_cast<std::uint32_t>(i);
        d.ParamByName("s_type").SetInteger(info.AIChannels[i].Kind);
        d.ParamByName("s_index").SetInteger(info.AIChannels[i].Number);
        float low = 0, high = 0;
        const bool range = cfg.GetAIDisplayRange(index, low, high);
        SetFloatOrNull(d.ParamByName("vmin"), range, low);
        SetFloatOrNull(d.ParamByName("vmax"), range, high);
        float s0 = 0, s100 = 0;
        int d0 = 0, d100 = 0;
        const bool scale = cfg.GetAIScale(index, s0, d100, s100, d0);
        SetFloatOrNull(d.ParamByName("v0"), scale, s0);
        SetFloatOrNull(d.ParamByName("v100"), scale, s100);
        d.ParamByName("vfmt").SetInteger(cfg.GetAIDecimals(index));
        d.ParamByName("mcnt").SetLargeInt(i < View.AIData.size() ? View.AIData[i].Divider : 0);
        put(0, i, channel, ai[i]);
    }

    d.ParamByName("s_type").SetNull(Db::TFieldType::Integer);
    d.ParamByName("s_index").SetNull(Db::TFieldType::Integer);
    const auto& ao = Splitter.Packed(1);
    const std::size_t aoCount = std::size_t(info.AOCount) + info.ExtraAOCount;
    for (std::size_t i = 0; i < aoCount && i < ao.size(); ++i) {
        const std::int64_t channel = Map.FindId(1, static_cast<std::uint8_t>(i));
        if (ao[i].empty() || channel < 0) continue;
        const bool has = i < View.AOData.size();
        const float low = has ? View.AOData[i].Low : 0.0f, high = has ? View.AOData[i].High : 0.0f;
        SetFloatOrNull(d.ParamByName("vmin"), has, low);
        SetFloatOrNull(d.ParamByName("vmax"), has, high);
        SetFloatOrNull(d.ParamByName("v0"), has, low);
        SetFloatOrNull(d.ParamByName("v100"), has, high);
        if (i < cfg.AO.size())
            d.ParamByName("vfmt").SetInteger(static_cast<std::int32_t>(cfg.AO[i].Digits.AsDouble()));
        else
            d.ParamByName("vfmt").SetNull(Db::TFieldType::Integer);
        d.ParamByName("mcnt").SetLargeInt(has ? View.AOData[i].Divider : 0);
        put(1, i, channel, ao[i]);
    }

    if (cfg.DIOLogSpeed == DiscreteNotRecorded) return true;
    for (const char* name : {"vmin", "v0", "v100", "vmax"}) d.ParamByName(name).SetNull(Db::TFieldType::Float);
    d.ParamByName("vfmt").SetNull(Db::TFieldType::Integer);
    d.ParamByName("mcnt").SetLargeInt(View.DiscreteDivider);
    for (std::int32_t type : {2, 3}) {
        const auto& packed = Splitter.Packed(static_cast<std::size_t>(type));
        for (std::size_t i = 0; i < packed.size(); ++i) {
            const std::int64_t channel = Map.FindId(type, static_cast<std::uint8_t>(i));
            if (packed[i].empty() || channel < 0) continue;
            std::int32_t source = 0;
            if (type == 2 && i < info.DIChannels.size()) source = info.DIChannels[i].RawModeByte;
            if (type == 3 && i < info.DOChannels.size()) source = info.DOChannels[i].Kind;
            d.ParamByName("s_type").SetInteger(source);
            d.ParamByName("s_index").SetLargeInt(static_cast<std::int64_t>(i));
            put(type, i, channel, packed[i]);
        }
    }
    return true;
}

bool TRegSyncDB::AddTape(TRegSyncObj& Lock, TRegViewTape& View, TRegTapeData& Data, TRegTapeDataSpl& Splitter,
                         TRegTape& Tape) {
    rtl::TStream* stream = Tape.Stream();
    if (!stream) throw ERegSyncError("The tape has no stream");
    View.ReadHeader(*stream);
    const std::int64_t p1 = stream->Position();
    FInfoBlocks->LoadInfoBlock(View.Config, *stream, View.Config.Info.FirmwareVersion);
    const std::int64_t p2 = stream->Position();
    View.Config.LoadChannelBlock(*stream);
    const std::int64_t p3 = stream->Position();
    View.ReadEventItems(*stream);
    View.ReadChannelTable(*stream);

    Splitter.Attach(View);
    if (stream->Position() < stream->Size()) {
        View.ReadSamples(*stream, Data);
        Splitter.Split(View, Data);
    } else {
        Splitter.Clear();
    }

    // Tested before a smaller stored copy can be deleted for it.
    double period = 0;
    if (!TapeSamplePeriod(View, period))
        throw ERegSyncError("The tape's sample period is more than 5 % off the device's base period");

    TRegSyncObjLock hold(Lock, LockTimeout);
    Db::TConnection& conn = *FConnection;
    conn.StartTransaction();
    try {
        bool result = false;
        if (!FindTape(Tape.Rec.Tape, Tape.Rec.Size, Tape.DeviceId, View.SampleCount, true)) {
            rtl::TMemoryStream info, cfg;
            const std::vector<std::uint8_t> infoBytes = ReadRange(*stream, p1, p2);
            const std::vector<std::uint8_t> cfgBytes = ReadRange(*stream, p2, p3);
            info.WriteBuffer(infoBytes.data(), static_cast<std::int64_t>(infoBytes.size()));
            cfg.WriteBuffer(cfgBytes.data(), static_cast<std::int64_t>(cfgBytes.size()));
            InsertTape(View, BlockCrc32(infoBytes.data(), static_cast<std::uint32_t>(infoBytes.size())),
                       Tape.DeviceId, info,
                       BlockCrc32(cfgBytes.data(), static_cast<std::uint32_t>(cfgBytes.size())), cfg,
                       Tape.Rec.Size, Tape.ChannelMap, Splitter);
            result = true;
        }
        conn.Commit();
        return result;
    } catch (...) {
        if (conn.InTransaction()) conn.Rollback();
        throw;
    }
}

}  // namespace RegSync
