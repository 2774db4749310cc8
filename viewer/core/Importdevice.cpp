// The copy of one device: tapes with their blocks and channel data, the
// event log, totaliser records and labels; and the labels without device.

#include <array>
#include <optional>

#include "platform/Format.h"
#include "platform/Text.h"
#include "viewer/core/Importstatements.h"

namespace Viewer {

using Db::TFieldType;
using namespace ImportSql;

namespace {

using TRow = std::vector<Db::TField>;

// The source's rows read whole first, so that no source cursor stays open
// while other statements run on the same connection (one active statement
// is all some ODBC drivers allow).
std::vector<TRow> ReadRows(Db::TQuery& q) {
    std::vector<TRow> rows;
    ReadQuery(q, [&] {
        for (; !q.Eof(); q.Next()) {
            TRow& row = rows.emplace_back();
            row.reserve(q.FieldCount());
            for (std::size_t i = 0; i < q.FieldCount(); ++i) row.push_back(q.Fields(i));
        }
    });
    return rows;
}

const Db::TField& Col(const TRow& row, std::string_view name) {
    for (const Db::TField& f : row)
        if (rtl::SameText(f.Name(), name)) return f;
    throw Db::EDatabaseError(rtl::Format("Нет поля \"%s\"", std::string(name)));
}

// The target channel of a row's ch_type and ch_index; -1 when either is
// NULL or the device lacks it.
std::int64_t ChannelOf(const RegSync::TChannelMap& map, const Db::TValue& chType, const Db::TValue& chIndex) {
    if (chType.IsNull() || chIndex.IsNull()) return -1;
    return map.FindId(chType.AsInteger(), static_cast<std::uint8_t>(chIndex.AsLargeInt()));
}

void BindChannel(Db::TQuery& q, std::int64_t id) {
    if (id >= 0)
        q.ParamByName("chinfo_id").SetLargeInt(id);
    else
        q.ParamByName("chinfo_id").SetNull(TFieldType::LargeInt);
}

// The nine columns that make two events the same.
constexpr std::array<const char*, 9> EventKeyColumns = {"event_id", "tape",        "gmc",    "alarm", "type",
                                                        "src_type", "ai_type", "src_channel", "tstart"};
using TEventKey = std::array<std::optional<std::int64_t>, 9>;

template <class Row>
TEventKey EventKey(const Row& field) {
    TEventKey key;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const Db::TValue& v = field(EventKeyColumns[i]);
        if (v.IsNull()) continue;
        // The copy writes the alarm flag as a boolean, so another program's
        // true of -1 must meet the 1 it became, or every copy adds it again.
        key[i] = EventKeyColumns[i] == std::string_view("alarm") ? std::int64_t(v.AsBoolean()) : v.AsLargeInt();
    }
    return key;
}

bool IsSet(const Db::TValue& v) { return !v.IsNull() && v.AsBoolean(); }

}  // namespace

// One event of the device: a stored one (Id > 0) or one this copy adds.
struct TImportThread::TEventRow {
    std::int64_t Id = 0;
    bool Changed = false;
    Db::TParam Ack{"ack"}, TStop{"tstop"}, Comment{"comment"};
    const TRow* Source = nullptr;  // the columns of a new event
};

bool TImportThread::CopyDevice(const TImportDevice& device) {
    // A copy: mapping a view's devices later may grow the run's map.
    const RegSync::TChannelMap map = MapDevice(device.Vendor, device.Serial, device.Model, device.Id);
    if (FCopyTapes && !CopyTapes(device, map)) return false;
    if (FCopyEventLog && !CopyEvents(device.Id, map)) return false;
    if (FCopyRecords && !CopyRecords(device.Id, map)) return false;
    if (FCopyLabels && !CopyLabels(device.Id, map)) return false;
    return true;
}

bool TImportThread::CopyTapes(const TImportDevice& device, const RegSync::TChannelMap& map) {
    Db::TQuery& tapes = Q->SourceTapes;
    BindId(tapes, "device_id", device.Id);
    const std::vector<TRow> rows = ReadRows(tapes);
    for (const TRow& tape : rows) {
        if (Cancelled(TImportPoint::Tape)) return false;
        Db::TQuery& look = Q->TapeLookup;
        BindId(look, "device_id", map.DeviceId);
        Bind(look, "tape_id", Col(tape, "tape_id"), TFieldType::LargeInt);
        std::int64_t storedId = -1;
        bool keep = false;
        ReadQuery(look, [&] {
            if (look.Eof()) return;
            storedId = look.Fields(0).AsLargeInt();
            const std::int64_t size = Col(tape, "filesize").AsLargeInt();
            const std::int64_t gmc = Col(tape, "gmc").AsLargeInt();
            keep = !(size > look.Fields(1).AsLargeInt()) && !(gmc > look.Fields(2).AsLargeInt());
        });
        if (keep) continue;

        // Both blocks are settled before the stored copy goes, so that a
        // tape left out for a missing block never costs the stored one.
        bool insertInfo = false, insertCfg = false;
        Db::TBytes info, cfg;
        if (!NeedBlock(true, Col(tape, "info_id"), insertInfo, info) ||
            !NeedBlock(false, Col(tape, "cfg_id"), insertCfg, cfg)) {
            FSummary.TapesWithoutBlocks.push_back(
                rtl::Format("%.8X регистратора №%d", static_cast<std::uint64_t>(Col(tape, "tape_id").AsLargeInt()),
                            device.Serial));
            continue;
        }
        const auto insertBlock = [&](Db::TQuery& q, const Db::TField& id, const Db::TBytes& bytes,
                                     std::set<std::int64_t>& inserted) {
            Bind(q, "id", id, TFieldType::LargeInt);
            q.ParamByName("data").SetBlob(bytes);
            q.Execute();
            inserted.insert(id.AsLargeInt());
        };
        if (insertInfo) insertBlock(Q->InfoInsert, Col(tape, "info_id"), info, FInfoIds);
        if (insertCfg) insertBlock(Q->CfgInsert, Col(tape, "cfg_id"), cfg, FCfgIds);
        if (storedId >= 0) {
            // The schema's cascade takes the old copy's channel data along.
            BindId(Q->TapeDelete, "id", storedId);
            Q->TapeDelete.Execute();
        }
        CopyTape(tape, map);
    }
    return true;
}

bool TImportThread::NeedBlock(bool isInfo, const Db::TField& id, bool& insert, Db::TBytes& bytes) {
    insert = false;
    if (id.IsNull()) return true;
    const std::int64_t key = id.AsLargeInt();
    if ((isInfo ? FInfoIds : FCfgIds).contains(key)) return true;
    Db::TQuery& count = isInfo ? Q->InfoCount : Q->CfgCount;
    BindId(count, "id", key);
    bool stored = false;
    ReadQuery(count, [&] { stored = !count.Eof() && count.Fields(0).AsLargeInt() > 0; });
    if (stored) return true;
    Db::TQuery& read = isInfo ? Q->SourceInfo : Q->SourceCfg;
    BindId(read, "id", key);
    bool found = false;
    ReadQuery(read, [&] {
        if (read.Eof()) return;
        found = true;
        bytes = read.Fields(0).AsBytes();
    });
    insert = found;
    return found;
}

void TImportThread::CopyTape(const TRow& tape, const RegSync::TChannelMap& map) {
    Db::TQuery& insert = Q->TapeInsert;
    BindId(insert, "device_id", map.DeviceId);
    for (const char* name : {"tape_id", "filesize", "tstart", "tstop", "gmc", "swver", "info_id", "cfg_id"})
        Bind(insert, name, Col(tape, name), TFieldType::LargeInt);
    Bind(insert, "tstime", Col(tape, "tstime"), TFieldType::Float);
    const std::int64_t tapeId = ExecuteInsert(insert);
    ++FSummary.TapesCopied;

    Db::TQuery& data = Q->SourceData;
    BindId(data, "tape_id", Col(tape, "id").AsLargeInt());
    Db::TQuery& put = Q->DataInsert;
    // One sample row at a time: a tape's channel data can be large.
    ReadQuery(data, [&] {
        for (; !data.Eof(); data.Next()) {
            const std::int64_t channel = ChannelOf(map, data.Fields(0), data.Fields(1));
            if (channel < 0) continue;
            BindId(put, "tape_id", tapeId);
            BindId(put, "chinfo_id", channel);
            static constexpr std::array<const char*, 4> Keys = {"ch_type", "ch_index", "s_type", "s_index"};
            for (std::size_t i = 0; i < Keys.size(); ++i) Bind(put, Keys[i], data.Fields(i), TFieldType::LargeInt);
            static constexpr std::array<const char*, 4> Scale = {"vmin", "v0", "v100", "vmax"};
            for (std::size_t i = 0; i < Scale.size(); ++i) Bind(put, Scale[i], data.Fields(4 + i), TFieldType::Float);
            Bind(put, "vfmt", data.Fields(8), TFieldType::LargeInt);
            Bind(put, "mcnt", data.Fields(9), TFieldType::LargeInt);
            Bind(put, "tdata", data.Fields(10), TFieldType::Blob);
            put.Execute();
        }
    });
}

bool TImportThread::CopyEvents(std::int64_t sourceId, const RegSync::TChannelMap& map) {
    Db::TQuery& source = Q->SourceEvents;
    BindId(source, "device_id", sourceId);
    const std::vector<TRow> events = ReadRows(source);
    if (events.empty()) return true;

    std::vector<TEventRow> rows;
    std::map<TEventKey, std::size_t> index;
    Db::TQuery& stored = Q->TargetEvents;
    BindId(stored, "device_id", map.DeviceId);
    ReadQuery(stored, [&] {
        for (; !stored.Eof(); stored.Next()) {
            TEventRow& row = rows.emplace_back();
            row.Id = stored.FieldByName("id").AsLargeInt();
            Bind(row.Ack, stored.FieldByName("ack"), TFieldType::Boolean);
            Bind(row.TStop, stored.FieldByName("tstop"), TFieldType::LargeInt);
            Bind(row.Comment, stored.FieldByName("comment"), TFieldType::String);
            index.emplace(EventKey([&](const char* n) -> const Db::TValue& { return stored.FieldByName(n); }),
                          rows.size() - 1);
        }
    });

    for (const TRow& event : events) {
        // Nothing of this device's events is written before the loop ends.
        if (Cancelled(TImportPoint::Event)) return false;
        const TEventKey key = EventKey([&](const char* n) -> const Db::TValue& { return Col(event, n); });
        const Db::TField& ack = Col(event, "ack");
        const Db::TField& tstop = Col(event, "tstop");
        const Db::TField& comment = Col(event, "comment");
        if (auto it = index.find(key); it != index.end()) {
            TEventRow& row = rows[it->second];
            const bool acknowledges = IsSet(ack) && !IsSet(row.Ack);
            const bool later = !tstop.IsNull() && (row.TStop.IsNull() || tstop.AsLargeInt() > row.TStop.AsLargeInt());
            const bool commented = comment.AsString() != row.Comment.AsString();
            if (!acknowledges && !later && !commented) continue;
            // An acknowledgement is never taken back, a stop never moved
            // earlier: only the comment follows the source as it is.
            if (acknowledges) row.Ack.SetBoolean(true);
            if (later) row.TStop.SetLargeInt(tstop.AsLargeInt());
            Bind(row.Comment, comment, TFieldType::String);
            row.Changed = true;
            continue;
        }
        TEventRow& row = rows.emplace_back();
        row.Source = &event;
        row.Changed = true;
        Bind(row.Ack, ack, TFieldType::Boolean);
        Bind(row.TStop, tstop, TFieldType::LargeInt);
        Bind(row.Comment, comment, TFieldType::String);
        index.emplace(key, rows.size() - 1);
    }
    FlushEvents(rows, map);
    return true;
}

// The new and changed events in one go, after the loop.
void TImportThread::FlushEvents(std::vector<TEventRow>& rows, const RegSync::TChannelMap& map) {
    Q->EventInsert.ParamByName("device_id").SetLargeInt(map.DeviceId);
    for (TEventRow& row : rows) {
        if (!row.Changed) continue;
        Db::TQuery& q = row.Source ? Q->EventInsert : Q->EventUpdate;
        q.ParamByName("ack") = row.Ack;
        q.ParamByName("tstop") = row.TStop;
        q.ParamByName("comment") = row.Comment;
        if (row.Source) {
            const TRow& e = *row.Source;
            for (const char* name : {"event_id", "tape", "gmc", "type", "src_type", "ai_type", "src_channel", "tstart",
                                     "prec"})
                Bind(q, name, Col(e, name), TFieldType::LargeInt);
            Bind(q, "alarm", Col(e, "alarm"), TFieldType::Boolean);
            Bind(q, "value", Col(e, "value"), TFieldType::Float);
            BindChannel(q, ChannelOf(map, Col(e, "ch_type"), Col(e, "ch_index")));
        } else {
            BindId(q, "id", row.Id);
        }
        q.Execute();
        ++FSummary.EventsCopied;
    }
}

bool TImportThread::CopyRecords(std::int64_t sourceId, const RegSync::TChannelMap& map) {
    Db::TQuery& source = Q->SourceRecords;
    BindId(source, "device_id", sourceId);
    for (const TRow& record : ReadRows(source)) {
        if (Cancelled(TImportPoint::Record)) return false;
        const std::int64_t channel = ChannelOf(map, Col(record, "ch_type"), Col(record, "ch_index"));
        if (channel < 0) continue;
        Db::TQuery& look = Q->RecordLookup;
        BindId(look, "chinfo_id", channel);
        Bind(look, "period", Col(record, "period"), TFieldType::LargeInt);
        Bind(look, "ntime", Col(record, "ntime"), TFieldType::LargeInt);
        std::int64_t storedId = -1;
        bool update = false;
        ReadQuery(look, [&] {
            if (look.Eof()) return;
            storedId = look.Fields(0).AsLargeInt();
            update = !SameValue(look.Fields(1), Col(record, "value")) &&
                     look.Fields(2).AsLargeInt() < Col(record, "counter").AsLargeInt();
        });
        if (storedId >= 0 && !update) continue;
        Db::TQuery& write = storedId >= 0 ? Q->RecordUpdate : Q->RecordInsert;
        Bind(write, "value", Col(record, "value"), TFieldType::Float);
        Bind(write, "counter", Col(record, "counter"), TFieldType::LargeInt);
        if (storedId >= 0) {
            BindId(write, "id", storedId);
        } else {
            BindId(write, "chinfo_id", channel);
            Bind(write, "period", Col(record, "period"), TFieldType::LargeInt);
            Bind(write, "ntime", Col(record, "ntime"), TFieldType::LargeInt);
        }
        // One record that cannot be written does not stop the others; the
        // failures are counted and reported.
        try {
            write.Execute();
            ++FSummary.RecordsCopied;
        } catch (const Db::EDatabaseError&) {
            ++FSummary.RecordFailures;
        }
    }
    return true;
}

namespace {

// The id of the stored label that is the same as the source one, -1 when
// none is; `changed` when its type or description differs.
std::int64_t FindLabel(Db::TQuery& stored, const TRow& label, std::initializer_list<const char*> keys,
                       bool& changed) {
    std::int64_t found = -1;
    ReadQuery(stored, [&] {
        for (; found < 0 && !stored.Eof(); stored.Next()) {
            bool same = true;
            for (const char* k : keys) same = same && SameValue(stored.FieldByName(k), Col(label, k));
            if (!same) continue;
            found = stored.FieldByName("id").AsLargeInt();
            changed = !SameValue(stored.FieldByName("type"), Col(label, "type")) ||
                      stored.FieldByName("description").AsString() != Col(label, "description").AsString();
        }
    });
    return found;
}

// The statement, bound, that brings the stored label up to date or adds
// the source's (the caller binds an insert's own columns); null when the
// stored one is the same.
Db::TQuery* LabelWrite(Db::TQuery& stored, const TRow& label, std::initializer_list<const char*> keys,
                       Db::TQuery& update, Db::TQuery& insert) {
    bool changed = false;
    const std::int64_t id = FindLabel(stored, label, keys, changed);
    if (id >= 0 && !changed) return nullptr;
    Db::TQuery& write = id >= 0 ? update : insert;
    Bind(write, "type", Col(label, "type"), TFieldType::LargeInt);
    Bind(write, "description", Col(label, "description"), TFieldType::String);
    if (id >= 0) {
        BindId(write, "id", id);
    } else {
        Bind(write, "rtime", Col(label, "rtime"), TFieldType::LargeInt);
        Bind(write, "username", Col(label, "username"), TFieldType::String);
    }
    return &write;
}

}  // namespace

bool TImportThread::CopyLabels(std::int64_t sourceId, const RegSync::TChannelMap& map) {
    Db::TQuery& source = Q->SourceLabels;
    BindId(source, "device_id", sourceId);
    for (const TRow& label : ReadRows(source)) {
        if (Cancelled(TImportPoint::Label)) return false;
        Db::TQuery& stored = Q->TargetLabels;
        BindId(stored, "device_id", map.DeviceId);
        Bind(stored, "rtime", Col(label, "rtime"), TFieldType::LargeInt);
        Db::TQuery* write = LabelWrite(stored, label, {"tagid", "rtime", "username"}, Q->LabelUpdate, Q->LabelInsert);
        if (!write) continue;
        if (write == &Q->LabelInsert) {
            BindId(*write, "device_id", map.DeviceId);
            BindChannel(*write, ChannelOf(map, Col(label, "ch_type"), Col(label, "ch_index")));
            Bind(*write, "tagid", Col(label, "tagid"), TFieldType::LargeInt);
        }
        write->Execute();
        ++FSummary.LabelsCopied;
    }
    return true;
}

bool TImportThread::CopyCommonLabels() {
    for (const TRow& label : ReadRows(Q->SourceCommonLabels)) {
        if (Cancelled(TImportPoint::CommonLabel)) return false;
        Db::TQuery& stored = Q->TargetCommonLabels;
        Bind(stored, "rtime", Col(label, "rtime"), TFieldType::LargeInt);
        Db::TQuery* write = LabelWrite(stored, label, {"rtime", "username"}, Q->LabelUpdate, Q->CommonLabelInsert);
        if (!write) continue;
        // As with records: one label that cannot be written is counted and
        // the others still go.
        try {
            write->Execute();
            ++FSummary.LabelsCopied;
        } catch (const Db::EDatabaseError&) {
            ++FSummary.CommonLabelFailures;
        }
    }
    return true;
}

}  // namespace Viewer
