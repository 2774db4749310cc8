// Merging the recorder's ring buffers (event log, totaliser reports, tags)
// into the archive: each merge reads the device's rows in the range the
// download covers once, finds every downloaded record among them in memory,
// and updates or inserts only what changed.

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <utility>

#include "archive/Dbprovider.h"
#include "archive/Regsyncdb.h"
#include "records/Regtags.h"
#include "archive/Tapechannelmap.h"
#include "records/Regeventlog.h"
#include "records/Regreport.h"

namespace RegSync {

namespace {

using TKeyValue = std::optional<std::int64_t>;

TKeyValue KeyOf(const Db::TField& f) {
    if (f.IsNull()) return std::nullopt;
    return f.AsLargeInt();
}

std::int64_t ArchiveTime(const TMbTimeStamp& t) { return static_cast<std::int64_t>(MbTimeStampToUInt64(t)); }

std::int64_t ArchiveTime(const rdt_stamp& s) { return ArchiveTime(MbTimeStampFromRegDate(s)); }

void SetKeyParam(Db::TParam& p, const TKeyValue& v) {
    if (v)
        p.SetLargeInt(*v);
    else
        p.SetNull(Db::TFieldType::LargeInt);
}

// ---- Event log ----

constexpr std::uint32_t FirstSourceFirmware = 0x02012E00;  // 2.1.46.0: events name the channel's source

using TEventKey = std::array<TKeyValue, 9>;

struct TStoredEvent {
    std::int64_t Id;
    bool Ack;
    std::int64_t Stop;
};

TEventKey EventKey(const TRegEventLog::TRegEventItem& item) {
    return {
        std::int64_t(item.EventId),
        item.HasTape() ? TKeyValue(std::int64_t(item.Tape)) : std::nullopt,
        item.HasCounter() ? TKeyValue(std::int64_t(item.Gmc)) : std::nullopt,
        std::int64_t(item.Alarm ? 1 : 0),
        std::int64_t(item.Type),
        std::int64_t(item.SrcType),
        std::int64_t(static_cast<std::uint8_t>(item.AiType)),
        std::int64_t(item.SrcChannel),
        ArchiveTime(item.Begin),
    };
}

std::int64_t EventChannel(const TChannelMap& map, const TRegEventLog& log, const TRegEventLog::TRegEventItem& item) {
    const auto channel = static_cast<std::uint8_t>(item.SrcChannel);
    std::int64_t id = -1;
    switch (item.SrcType) {
        case 0:
            id = log.Version < FirstSourceFirmware
                     ? map.FindId(0, channel)
                     : map.FindIdBySource(static_cast<std::uint8_t>(item.AiType), channel);
            break;
        case 1: id = map.FindId(2, channel); break;
        case 2: id = map.FindId(4, channel); break;
        case 3: id = map.FindId(5, channel); break;
        case 5: id = map.FindId(7, channel); break;
        case 6: id = map.FindId(1, channel); break;
        case 7: id = map.FindId(6, channel); break;
        default: break;
    }
    return id;
}

}  // namespace

int TRegSyncDB::SyncEventLog(const TChannelMap& Map, const TRegEventLog& Log, std::int64_t DeviceId, int& Total,
                             int& Added, int& Updated) {
    if (Log.Items.empty()) return 0;

    // The first row of a key wins, as a look-up from the start would find it.
    std::map<TEventKey, TStoredEvent> stored;
    FEventRange.ParamByName("device_id").SetLargeInt(DeviceId);
    FEventRange.ParamByName("EventID_L").SetLargeInt(std::int64_t(Log.LastId) - std::int64_t(Log.Count));
    FEventRange.ParamByName("EventID_H").SetLargeInt(std::int64_t(Log.LastId));
    Db::ReadQuery(FEventRange, [&] {
        const char* names[9] = {"event_id", "tape",    "gmc",         "alarm", "type",
                                "src_type", "ai_type", "src_channel", "tstart"};
        std::array<const Db::TField*, 9> key{};
        for (std::size_t i = 0; i < key.size(); ++i) key[i] = &FEventRange.FieldByName(names[i]);
        const Db::TField& stop = FEventRange.FieldByName("tstop");
        const Db::TField& ack = FEventRange.FieldByName("ack");
        const Db::TField& id = FEventRange.FieldByName("ID");
        for (; !FEventRange.Eof(); FEventRange.Next()) {
            TEventKey k;
            for (std::size_t i = 0; i < key.size(); ++i) k[i] = KeyOf(*key[i]);
            stored.try_emplace(k, TStoredEvent{id.AsLargeInt(), ack.AsBoolean(), stop.AsLargeInt()});
        }
    });

    for (const TRegEventLog::TRegEventItem& item : Log.Items) {
        const TEventKey key = EventKey(item);
        const std::int64_t stop = ArchiveTime(item.End);
        if (auto found = stored.find(key); found != stored.end()) {
            const TStoredEvent& row = found->second;
            if ((!row.Ack && item.Ack) || row.Stop < stop) {
                FEventUpdate.ParamByName("id").SetLargeInt(row.Id);
                FEventUpdate.ParamByName("ack").SetBoolean(item.Ack);
                if (item.HasEnd())
                    FEventUpdate.ParamByName("tstop").SetLargeInt(stop);
                else
                    FEventUpdate.ParamByName("tstop").SetNull(Db::TFieldType::LargeInt);
                FEventUpdate.Execute();
                ++Updated;
            }
        } else {
            Db::TQuery& q = FEventInsert;
            q.ParamByName("device_id").SetLargeInt(DeviceId);
            q.ParamByName("event_id").SetLargeInt(*key[0]);
            SetKeyParam(q.ParamByName("tape"), key[1]);
            SetKeyParam(q.ParamByName("gmc"), key[2]);
            q.ParamByName("alarm").SetBoolean(item.Alarm);
            q.ParamByName("ack").SetBoolean(item.Ack);
            q.ParamByName("type").SetInteger(item.Type);
            q.ParamByName("src_type").SetInteger(item.SrcType);
            q.ParamByName("ai_type").SetInteger(static_cast<std::uint8_t>(item.AiType));
            q.ParamByName("src_channel").SetLargeInt(*key[7]);
            const std::int64_t channel = EventChannel(Map, Log, item);
            if (channel >= 0)
                q.ParamByName("chinfo_id").SetLargeInt(channel);
            else
                q.ParamByName("chinfo_id").SetNull(Db::TFieldType::LargeInt);
            q.ParamByName("tstart").SetLargeInt(*key[8]);
            if (item.HasEnd())
                q.ParamByName("tstop").SetLargeInt(stop);
            else
                q.ParamByName("tstop").SetNull(Db::TFieldType::LargeInt);
            if (item.HasValue()) {
                SetValueParam(q.ParamByName("value"), item);
                q.ParamByName("prec").SetInteger(item.Prec);
            } else {
                q.ParamByName("value").SetNull(Db::TFieldType::Float);
                q.ParamByName("prec").SetNull(Db::TFieldType::Integer);
            }
            q.Execute();
            ++Added;
        }
        ++Total;
    }
    return 0;
}

int TRegSyncDB::SyncReport(const TChannelMap& Map, const TRegistratorReport& Report, std::int64_t DeviceId,
                           int& Total, int& Added, int& Updated) {
    // A report whose tables are not built has nothing to merge.
    if (Report.Tables.size() < 4) return 0;
    // The header's count is one byte; the rows hold at most MaxTTL cells.
    const std::size_t ttlCount = std::min<std::size_t>(Report.GetTTLCount(), TRegistratorReport::MaxTTL);
    int withoutChannel = 0;

    struct TStoredReport {
        std::int64_t Id;
        double Value;
        std::uint32_t Counter;
    };
    FReportRange.ParamByName("device_id").SetLargeInt(DeviceId);
    Db::TParam& insertChannel = FReportInsert.ParamByName("chinfo_id");
    Db::TParam& insertPeriod = FReportInsert.ParamByName("period");
    Db::TParam& insertTime = FReportInsert.ParamByName("ntime");
    Db::TParam& insertValue = FReportInsert.ParamByName("value");
    Db::TParam& insertCounter = FReportInsert.ParamByName("counter");
    for (std::int32_t period = ttlpHour; period <= ttlpMonth; ++period) {
        const auto& table = Report.Tables[std::size_t(period)];
        if (table.empty()) continue;

        std::map<std::pair<std::int64_t, std::int64_t>, TStoredReport> stored;
        FReportRange.ParamByName("period").SetInteger(period);
        FReportRange.ParamByName("ntime_l").SetLargeInt(table.front().Time);
        FReportRange.ParamByName("ntime_h").SetLargeInt(table.back().Time);
        Db::ReadQuery(FReportRange, [&] {
            const Db::TField& id = FReportRange.FieldByName("ID");
            const Db::TField& channel = FReportRange.FieldByName("chinfo_id");
            const Db::TField& time = FReportRange.FieldByName("ntime");
            const Db::TField& value = FReportRange.FieldByName("value");
            const Db::TField& counter = FReportRange.FieldByName("counter");
            for (; !FReportRange.Eof(); FReportRange.Next())
                stored.try_emplace({channel.AsLargeInt(), time.AsLargeInt()},
                                   TStoredReport{id.AsLargeInt(), value.AsFloat(),
                                                 static_cast<std::uint32_t>(counter.AsLargeInt())});
        });

        for (const TRegistratorReport::TReportItem& row : table) {
            for (std::size_t k = 0; k < ttlCount; ++k) {
                ++Total;
                const std::int64_t channel = Map.FindId(4, static_cast<std::uint8_t>(k));
                const std::uint32_t count = row.Cells[k].Count;
                if (channel < 0) {
                    if (count != 0) ++withoutChannel;
                    continue;
                }
                const double value = row.Values[k];
                if (auto found = stored.find({channel, std::int64_t(row.Time)}); found != stored.end()) {
                    if (found->second.Value != value && found->second.Counter < count) {
                        FReportUpdate.ParamByName("id").SetLargeInt(found->second.Id);
                        FReportUpdate.ParamByName("value").SetFloat(value);
                        FReportUpdate.ParamByName("counter").SetLargeInt(count);
                        FReportUpdate.Execute();
                        ++Updated;
                    }
                } else if (count != 0) {
                    insertChannel.SetLargeInt(channel);
                    insertPeriod.SetInteger(period);
                    insertTime.SetLargeInt(row.Time);
                    insertValue.SetFloat(value);
                    insertCounter.SetLargeInt(count);
                    FReportInsert.Execute();
                    ++Added;
                }
            }
        }
    }
    return withoutChannel;
}

int TRegSyncDB::SyncTags(const TChannelMap&, const TRegTags& Tags, std::int64_t DeviceId, int& Total, int& Added,
                         int& Updated) {
    struct TStoredLabel {
        std::int64_t Id;
        std::string Description;
    };
    std::map<std::pair<std::int64_t, std::int64_t>, TStoredLabel> stored;
    FLabelRange.ParamByName("device_id").SetLargeInt(DeviceId);
    FLabelRange.ParamByName("TagsID_L").SetLargeInt(Tags.FirstItemId);
    FLabelRange.ParamByName("TagsID_H").SetLargeInt(Tags.LastItemId);
    Db::ReadQuery(FLabelRange, [&] {
        const Db::TField& id = FLabelRange.FieldByName("ID");
        const Db::TField& tag = FLabelRange.FieldByName("tagid");
        const Db::TField& time = FLabelRange.FieldByName("rtime");
        const Db::TField& description = FLabelRange.FieldByName("description");
        for (; !FLabelRange.Eof(); FLabelRange.Next())
            stored.try_emplace({tag.AsLargeInt(), time.AsLargeInt()},
                               TStoredLabel{id.AsLargeInt(), description.AsString()});
    });

    for (const TRegTags::TRegTagItem& item : Tags.Items) {
        const std::int64_t rtime = ArchiveTime(TagTimeToArchiveTime(item.Time));
        const std::string description = FormatTagDescription(Tags, item);
        if (auto found = stored.find({std::int64_t(item.Id), rtime}); found != stored.end()) {
            if (description != found->second.Description) {
                FLabelUpdate.ParamByName("id").SetLargeInt(found->second.Id);
                FLabelUpdate.ParamByName("description").SetString(description);
                FLabelUpdate.Execute();
                ++Updated;
            }
        } else {
            FLabelInsert.ParamByName("device_id").SetLargeInt(DeviceId);
            FLabelInsert.ParamByName("tagid").SetLargeInt(item.Id);
            FLabelInsert.ParamByName("rtime").SetLargeInt(rtime);
            FLabelInsert.ParamByName("description").SetString(description);
            FLabelInsert.Execute();
            ++Added;
        }
        ++Total;
    }
    return 0;
}

}  // namespace RegSync
