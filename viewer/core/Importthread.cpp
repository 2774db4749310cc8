/*
 * Runs the archive copy on a worker thread, taking what to copy from the snapshot and flags stored
 * by Start. SetConnections must come before a run, because it ties each statement to the source or
 * the target. DoWork copies devices first if a device option is set, then views, and finally
 * reports what was done. Both steps reach target devices through MapDevice, which finds or inserts
 * them and remembers the result in FDeviceMap for the rest of the run. FSummary gathers the counts
 * on the way and outlives the run, while the maps are emptied at its end.
 */
#include "viewer/core/Importthread.h"

#include "platform/Format.h"
#include "viewer/core/Importstatements.h"

namespace Viewer {

using Db::TFieldType;

namespace ImportSql {

// The parameter takes its type from kind, the column's type, and not from the value. An Integer
// field bound as LargeInt is therefore sent as LargeInt, and a NULL is still a typed NULL.
void Bind(Db::TParam& param, const Db::TValue& value, TFieldType kind) {
    if (value.IsNull()) {
        param.SetNull(kind);
        return;
    }
    switch (kind) {
        case TFieldType::Integer:
        case TFieldType::LargeInt: param.SetLargeInt(value.AsLargeInt()); break;
        case TFieldType::Float: param.SetFloat(value.AsFloat()); break;
        case TFieldType::Boolean: param.SetBoolean(value.AsBoolean()); break;
        case TFieldType::Blob: param.SetBlob(value.RawText().data(), value.RawText().size()); break;
        default: param.SetString(value.AsString()); break;
    }
}

// Two NULLs are the same, and a NULL differs from any other value, zero and empty text included.
// Numbers are compared across their types, so Integer 5 equals LargeInt 5. If only one side is
// numeric, both are compared as text.
bool SameValue(const Db::TValue& a, const Db::TValue& b) {
    if (a.IsNull() || b.IsNull()) return a.IsNull() == b.IsNull();
    const auto numeric = [](const Db::TValue& v) {
        return v.DataType() == TFieldType::Integer || v.DataType() == TFieldType::LargeInt ||
               v.DataType() == TFieldType::Boolean || v.DataType() == TFieldType::Float;
    };
    if (numeric(a) && numeric(b)) {
        if (a.DataType() == TFieldType::Float || b.DataType() == TFieldType::Float) return a.AsFloat() == b.AsFloat();
        return a.AsLargeInt() == b.AsLargeInt();
    }
    return a.AsString() == b.AsString();
}

}  // namespace ImportSql

using namespace ImportSql;

TImportView MakeImportView(std::int64_t id, const std::function<Db::TValue(std::size_t)>& column) {
    TImportView view;
    view.Id = id;
    view.Name = column(0).AsString();
    for (std::size_t i = 0; i < ImportViewColumns.size(); ++i) {
        // Columns 0 (name) and 4 to 6 (the three formats) are text; 1 to 3 are integers. This must
        // follow the order of ImportViewColumns.
        const bool text = i == 0 || i >= 4;
        Bind(view.Columns[i], column(i), text ? TFieldType::String : TFieldType::LargeInt);
    }
    return view;
}

TImportSnapshot ReadImportSnapshot(Db::TConnection& source) {
    TImportSnapshot snapshot;
    Db::TQuery q(&source);
    q.SetSQL("SELECT id, vendor, serial, model FROM device ORDER BY id");
    ReadQuery(q, [&] {
        for (; !q.Eof(); q.Next())
            snapshot.Devices.push_back({q.Fields(0).AsLargeInt(), q.Fields(1).AsInteger(), q.Fields(2).AsLargeInt(),
                                        q.Fields(3).AsString()});
    });
    // The id comes first, so column i of a view is field i + 1: column(0) reads field 1, the name.
    // The select list must keep the order of ImportViewColumns.
    q.SetSQL("SELECT id, name, trenddirection, timedirection, trendmode, tagfmt, anaxisfmt, dnaxisfmt FROM history "
             "ORDER BY id");
    ReadQuery(q, [&] {
        for (; !q.Eof(); q.Next())
            snapshot.Views.push_back(MakeImportView(q.Fields(0).AsLargeInt(),
                                                    [&](std::size_t i) -> const Db::TValue& { return q.Fields(i + 1); }));
    });
    return snapshot;
}

TImportThread::TImportThread() : Q(std::make_unique<TStatements>()) {
    for (const TStatements::TEntry& e : Q->All()) {
        e.Query->SetSQL(e.SQL);
        e.Query->SetAutoPrepare(true);
    }
    // These four inserts hand back the new row's id. ExecuteInsert reads it from this output
    // parameter on SQL Server.
    for (Db::TQuery* q : {&Q->DeviceInsert, &Q->ChannelInsert, &Q->TapeInsert, &Q->ViewInsert}) {
        Db::TParam& id = q->ParamByName("id");
        id.SetDirection(Db::TParamDirection::Output);
        id.SetDataType(TFieldType::LargeInt);
    }
}

// The thread has to stop here, while the maps and statements it works with still exist; members
// are destroyed only after this body.
TImportThread::~TImportThread() {
    TerminateAndWait();
    FDeviceMap.clear();
    FInfoIds.clear();
    FCfgIds.clear();
}

void TImportThread::DoTerminate() {
    // The statements belong to this thread; they go with it.
    if (Q)
        for (const TStatements::TEntry& e : Q->All()) e.Query->Unprepare();
    TWorkThread::DoTerminate();
}

void TImportThread::SetConnections(Db::TConnection* source, Db::TConnection* target) {
    FSource = source;
    FTarget = target;
    for (const TStatements::TEntry& e : Q->All()) e.Query->SetConnection(e.Source ? source : target);
}

// WaitIdle(0) asks without waiting. The check comes before the fields are written, since a running
// worker reads the same flags and snapshot.
bool TImportThread::Start(bool copyTapes, bool copyEventLog, bool copyLabels, bool copyRecords,
                          TImportSnapshot snapshot) {
    if (WaitIdle(0) != rtl::wrSignaled) return false;
    FCopyTapes = copyTapes;
    FCopyEventLog = copyEventLog;
    FCopyLabels = copyLabels;
    FCopyRecords = copyRecords;
    FSnapshot = std::move(snapshot);
    return Run();
}

std::map<std::string, std::string> TImportThread::StatementTexts(const Db::TConnection& connection) const {
    std::map<std::string, std::string> texts;
    for (const TStatements::TEntry& e : Q->All())
        texts[e.Name] = Db::ExpandProviderSections(e.SQL, connection.ProviderName());
    return texts;
}

// The point is ignored here: each kind of row looks at the same flag. An override can use it to
// stop a run at a chosen kind.
bool TImportThread::Cancelled(TImportPoint) { return IsCancelled(); }

bool TImportThread::IsSQLServer() const { return FTarget->ProviderName() == Db::SQLServerProviderName; }

// The caller binds the values first and gets the new row's id. SQL Server delivers it through the
// output parameter, SQLite through the last insert id; DoWork lets no other provider through.
std::int64_t TImportThread::ExecuteInsert(Db::TQuery& insert) {
    if (IsSQLServer()) {
        insert.Prepare();
        insert.Execute();
        return insert.ParamByName("id").AsLargeInt();
    }
    insert.Execute();
    return insert.LastInsertId();
}

void TImportThread::DoWork() {
    // Every run starts afresh, however the last one ended: an id taken
    // from a rolled-back step or another source must never be reused.
    struct TForget {
        TImportThread& T;
        // A destructor does the clearing so that it happens on each way out of DoWork, by return
        // or by exception. FSummary is not touched, because it is read after the run.
        ~TForget() {
            T.FDeviceMap.clear();
            T.FInfoIds.clear();
            T.FCfgIds.clear();
        }
    } forget{*this};
    FSummary = {};
    // Both checks come before the first transaction, so a refused run has written nothing.
    if (!FSource || !FTarget) throw Db::EDatabaseError("Не заданы базы данных для импорта");
    const std::string& provider = FTarget->ProviderName();
    if (provider != Db::SQLiteProviderName && provider != Db::SQLServerProviderName)
        throw Db::EDatabaseError(rtl::Format("Неизвестный тип базы данных \"%s\"", provider));
    try {
        // With no device option set this step is left out, but the view step still adds the
        // devices its views refer to.
        if (FCopyTapes || FCopyEventLog || FCopyRecords || FCopyLabels) {
            SetMessage("Импорт данных...");
            ImportDevices();
        }
        if (!IsCancelled()) ImportViews();
    } catch (...) {
        // What the committed steps did is shown before the error.
        Report(false);
        throw;
    }
    // A cancel noticed above comes here too, as it skips work without throwing, so the totals are
    // shown even if they are all zero.
    Report(true);
}

void TImportThread::ImportDevices() {
    InTransactionOf(*FTarget, FSummary, [&] {
        for (const TImportDevice& device : FSnapshot.Devices)
            if (!CopyDevice(device)) break;
    });
    // The common labels get a transaction of their own, apart from the one for the devices.
    if (FCopyLabels && !IsCancelled()) InTransactionOf(*FTarget, FSummary, [&] { CopyCommonLabels(); });
}

// A device is recognised in the target by vendor and serial, since its id may differ there: source
// id 7 can be target id 3. If it is found, its channels are loaded; if not, it is inserted from
// the source row. Either way the missing channels are then added. The returned reference stays
// valid while other devices are mapped, because std::map does not move its entries on insertion.
RegSync::TChannelMap& TImportThread::MapDevice(std::int32_t vendor, std::int64_t serial, const std::string& model,
                                               std::int64_t sourceId) {
    if (auto it = FDeviceMap.find(sourceId); it != FDeviceMap.end()) return it->second;
    RegSync::TChannelMap map;
    Db::TQuery& look = Q->DeviceLookup;
    look.ParamByName("vendor").SetInteger(vendor);
    BindId(look, "serial", serial);
    // Stays -1 when the lookup finds no row, which selects the insert below.
    std::int64_t targetId = -1;
    ReadQuery(look, [&] {
        if (!look.Eof()) targetId = look.Fields(0).AsLargeInt();
    });
    if (targetId >= 0) {
        Db::TQuery& channels = Q->TargetChannels;
        BindId(channels, "device_id", targetId);
        ReadQuery(channels, [&] { map.LoadFromDataSet(channels); });
    } else {
        Db::TQuery& src = Q->SourceDevice;
        BindId(src, "id", sourceId);
        Db::TQuery& insert = Q->DeviceInsert;
        BindId(insert, "serial", serial);
        insert.ParamByName("vendor").SetInteger(vendor);
        // An unknown model is stored as NULL, not as empty text.
        if (model.empty())
            insert.ParamByName("model").SetNull(TFieldType::String);
        else
            insert.ParamByName("model").SetString(model);
        insert.ParamByName("chinfo").SetNull(TFieldType::Boolean);
        ReadQuery(src, [&] {
            // The snapshot is older than the run, so the row may have gone since. Throwing here
            // comes before the insert, and no device is made from half the values.
            if (src.Eof()) throw Db::EDatabaseError(rtl::Format("В источнике нет регистратора с id %d", sourceId));
            Bind(insert, "name", src.FieldByName("name"), TFieldType::String);
            Bind(insert, "swver", src.FieldByName("swver"), TFieldType::LargeInt);
            Bind(insert, "hwver", src.FieldByName("hwver"), TFieldType::LargeInt);
            Bind(insert, "info_id", src.FieldByName("info_id"), TFieldType::LargeInt);
        });
        targetId = ExecuteInsert(insert);
        ++FSummary.DevicesAdded;
    }
    // Must be set before AddMissingChannels, which binds it as the owner of new channels.
    map.DeviceId = targetId;
    AddMissingChannels(sourceId, map);
    // The entry is made last, so an exception above leaves no incomplete map to be found by a
    // later call.
    return FDeviceMap.emplace(sourceId, std::move(map)).first->second;
}

// Compares channels by type and index. One already in the map is left as it is, even if its name
// or other data differ in the source.
void TImportThread::AddMissingChannels(std::int64_t sourceId, RegSync::TChannelMap& map) {
    Db::TQuery& src = Q->SourceChannels;
    BindId(src, "device_id", sourceId);
    Db::TQuery& insert = Q->ChannelInsert;
    int added = 0;
    ReadQuery(src, [&] {
        for (; !src.Eof(); src.Next()) {
            const std::int32_t chType = src.Fields(0).AsInteger();
            const auto chIndex = static_cast<std::uint8_t>(src.Fields(1).AsLargeInt());
            if (map.FindId(chType, chIndex) >= 0) continue;
            BindId(insert, "device_id", map.DeviceId);
            BindId(insert, "ch_type", chType);
            BindId(insert, "ch_index", chIndex);
            BindId(insert, "s_type", src.Fields(2).AsLargeInt());
            BindId(insert, "s_index", src.Fields(3).AsLargeInt());
            BindId(insert, "data", src.Fields(4).AsLargeInt());
            insert.ParamByName("name").SetString(src.Fields(5).AsString());
            const std::int64_t id = ExecuteInsert(insert);
            // Added at once, so that later lookups get the new target id, and a second source row
            // with the same type and index is passed over.
            map.Add(chType, chIndex, id, static_cast<std::uint8_t>(src.Fields(2).AsLargeInt()),
                    static_cast<std::uint8_t>(src.Fields(3).AsLargeInt()));
            ++added;
        }
    });
    // With nothing added, the flag in the device row keeps its value.
    if (added == 0) return;
    FSummary.ChannelsAdded += added;
    Db::TQuery& flag = Q->DeviceChannelFlag;
    flag.ParamByName("chinfo").SetBoolean(true);
    BindId(flag, "id", map.DeviceId);
    flag.Execute();
}

void TImportThread::Report(bool completed) {
    const TImportSummary& s = FSummary;
    // What the run wrote, even nothing when it completed: a user otherwise
    // cannot tell a run that copied everything from one that found it all there.
    if (completed || s.TapesCopied || s.EventsCopied || s.RecordsCopied || s.LabelsCopied || s.ViewsCopied)
        SetMessageFmt("Импортировано лент: %d, событий: %d, итоговых записей: %d, меток: %d, видов: %d", s.TapesCopied,
                      s.EventsCopied, s.RecordsCopied, s.LabelsCopied, s.ViewsCopied);
    // Stands apart from the line above: a run that failed after adding only devices or channels
    // shows just this one.
    if (s.DevicesAdded || s.ChannelsAdded)
        SetMessageFmt("Добавлено регистраторов: %d, каналов: %d", s.DevicesAdded, s.ChannelsAdded);
    for (const std::string& tape : s.TapesWithoutBlocks)
        SetMessageFmt("Лента %s пропущена: в источнике нет её блока описания или конфигурации", tape);
    if (s.RecordFailures) SetMessageFmt("Не удалось записать итоговых записей: %d", s.RecordFailures);
    if (s.CommonLabelFailures) SetMessageFmt("Не удалось записать общих меток: %d", s.CommonLabelFailures);
    for (const std::string& name : s.ViewsSkipped)
        SetMessageFmt("Вид \"%s\" пропущен: вид с таким именем уже есть", name);
}

}  // namespace Viewer
