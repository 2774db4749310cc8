#include "archivemodel/Regdesc.h"

#include <algorithm>
#include <unordered_map>

#include "archive/Dbprovider.h"
#include "archivemodel/Archivetime.h"
#include "archivemodel/Regarchive.h"
#include "model/Regconfig.h"

namespace RegArchive {

namespace {

const char* const DeviceLookupSQL =
    "SELECT id, name FROM device WHERE ((vendor=:vendor1) OR (vendor=:vendor2)) AND serial=:serial";
const char* const DeviceChannelsSQL =
    "SELECT id, ch_type, ch_index, s_type, s_index, name FROM chinfo WHERE device_id=:device_id ORDER BY ch_type, "
    "ch_index";
const char* const DeviceRowSQL = "SELECT id, vendor, serial, model, name, chinfo \nFROM device \nWHERE id=:id";
const char* const DeviceInsertSQL =
    "INSERT INTO device (vendor, serial, model, chinfo, name)\nVALUES (:vendor, :serial, :model, :chinfo, :name)\n"
    "{if SQLServer}\nSET :id = SCOPE_IDENTITY()\n{endif}";
const char* const DeviceNameSQL = "UPDATE device SET name=:name WHERE id=:id";
const char* const DeviceChInfoSQL = "UPDATE device SET chinfo=:chinfo WHERE id=:id";
const char* const ChannelRowsSQL =
    "SELECT id, device_id, ch_type, ch_index, s_type, s_index, data, name \nFROM chinfo \nWHERE "
    "device_id=:device_id \nORDER BY ch_type, ch_index";
const char* const ChannelNameSQL = "UPDATE chinfo\nSET name=:name\nWHERE ID = :Old_ID";
const char* const ChannelInsertSQL =
    "INSERT INTO chinfo \n  (device_id, ch_type, ch_index, s_type, s_index, data, name) \nVALUES \n  (:device_id, "
    ":ch_type, :ch_index, :s_type, :s_index, :data, :name)";

// The label of record i where both the device and the records have it.
template <class T>
std::string LabelAt(const std::vector<T>& records, std::size_t deviceCount, std::int64_t i) {
    if (i < 0 || static_cast<std::size_t>(i) >= std::min(deviceCount, records.size())) return std::string();
    return records[static_cast<std::size_t>(i)].Label;
}

// Every channel of the configuration's device, in the order new records are
// appended, with the configuration's name of it.
template <class F>
void ForEachConfigChannel(const TRegConfig& config, F&& visit) {
    const TRegInfo& info = config.Info;
    for (std::size_t k = 0; k < info.AIChannels.size(); ++k) {
        const auto& entry = info.AIChannels[k];
        visit(TRegChannelID(ckAnalogInput, std::int32_t(k), entry.Kind, entry.Number,
                            static_cast<std::int32_t>(entry.SignalMask)),
              LabelAt(config.AI, info.AIChannels.size(), std::int64_t(k)));
    }
    for (std::size_t j = 0; j < DeviceChannelCount(info, ckAO); ++j)
        visit(TRegChannelID(ckAnalogOutput, std::int32_t(j), info.AOChannels[j].Kind, std::int32_t(j), 0),
              LabelAt(config.AO, DeviceChannelCount(info, ckAO), std::int64_t(j)));
    for (std::size_t k = 0; k < info.DIChannels.size(); ++k)
        visit(TRegChannelID(ckDiscreteInput, std::int32_t(k), 0, std::int32_t(k), info.DIChannels[k].RawModeByte),
              LabelAt(config.DI, info.DIChannels.size(), std::int64_t(k)));
    for (std::size_t i = 0; i < DeviceChannelCount(info, ckDO); ++i)
        visit(TRegChannelID(ckDiscreteOutput, std::int32_t(i), info.DOChannels[i].Kind, std::int32_t(i), 0),
              LabelAt(config.DO, DeviceChannelCount(info, ckDO), std::int64_t(i)));
    for (std::uint32_t k = 0; k < info.TotaliserCount; ++k)
        visit(TRegChannelID(ckSummator, std::int32_t(k)), LabelAt(config.TTL, info.TotaliserCount, k));
    for (std::uint32_t k = 0; k < info.SummatorCount; ++k)
        visit(TRegChannelID(ckSummator, std::int32_t(k)), LabelAt(config.SM, info.SummatorCount, k));
    for (std::uint32_t k = 0; k < info.CounterCount; ++k)
        visit(TRegChannelID(ckCounter, std::int32_t(k)), LabelAt(config.CT, info.CounterCount, k));
    for (std::uint32_t k = 0; k < info.PowerSupplyCount; ++k)
        visit(TRegChannelID(ckPowerSupply, std::int32_t(k)), std::string());
    for (std::uint32_t k = 0; k < info.TimerCount; ++k)
        visit(TRegChannelID(ckTimer, std::int32_t(k)), LabelAt(config.TMR, info.TimerCount, k));
}

// Vendor codes 0 and 2 name the same recorders.
void VendorPair(std::uint8_t vendor, std::int32_t& v1, std::int32_t& v2) {
    v1 = v2 = vendor;
    if (vendor == 0 || vendor == 2) {
        v1 = 0;
        v2 = 2;
    }
}

void SetText(Db::TParam& p, const std::string& text) {
    if (text.empty())
        p.SetNull(Db::TFieldType::String);
    else
        p.SetString(text);
}

}  // namespace

void TRegDesc::Clear() {
    DeviceID = -1;
    Name.clear();
    OldName.clear();
    CfgName.clear();
    Channels.clear();
}

void TRegDesc::Assign(const TRegConfig& config) {
    Clear();
    if (!Connection) throw ERegArchive("Нет подключения к архиву");
    Db::TQuery device(Connection);
    device.SetSQL(DeviceLookupSQL);
    std::int32_t v1 = 0, v2 = 0;
    VendorPair(config.Info.Brand, v1, v2);
    device.ParamByName("vendor1").SetInteger(v1);
    device.ParamByName("vendor2").SetInteger(v2);
    device.ParamByName("serial").SetLargeInt(config.Info.FactoryNumber);
    const bool found = Db::ReadQuery(device, [&] {
        if (device.Eof()) return false;
        DeviceID = device.FieldByName("id").AsLargeInt();
        Name = OldName = device.FieldByName("name").AsString();
        return true;
    });
    if (!found) {
        AssignConfig(config);
        return;
    }
    CfgName = config.DeviceDescription;

    Db::TQuery rows(Connection);
    rows.SetSQL(DeviceChannelsSQL);
    rows.ParamByName("device_id").SetLargeInt(DeviceID);
    Db::ReadQuery(rows, [&] {
        for (; !rows.Eof(); rows.Next()) {
            TChannelRec& r = Channels.emplace_back(
                rows.FieldByName("id").AsLargeInt(),
                TRegChannelID(rows.FieldByName("ch_type").AsInteger(), rows.FieldByName("ch_index").AsInteger(),
                              static_cast<std::uint8_t>(rows.FieldByName("s_type").AsInteger()),
                              rows.FieldByName("s_index").AsInteger(), 0));
            r.Name = r.OldName = rows.FieldByName("name").AsString();
            GetConfigTexts(config, r.Channel, r.CfgName, r.Info);
        }
    });
    AddMissingChannels(config);
}

void TRegDesc::AssignConfig(const TRegConfig& config) {
    Clear();
    Name = OldName = CfgName = config.DeviceDescription;
    AddMissingChannels(config);
}

void TRegDesc::AddMissingChannels(const TRegConfig& config) {
    ForEachConfigChannel(config, [&](TRegChannelID id, const std::string& name) {
        if (Contains(id)) return;
        TChannelRec& r = Channels.emplace_back(-1, std::move(id));
        r.Name = r.OldName = r.CfgName = name;
        r.Info = ChannelSettingsText(config, r.Channel);
    });
}

void TRegDesc::GetConfigTexts(const TRegConfig& config, const TRegChannelID& id, std::string& name,
                              std::string& info) const {
    const TRegInfo& device = config.Info;
    const std::int64_t i = id.ch_index;
    name.clear();
    switch (id.ch_type) {
        case ckAnalogInput:
            for (std::size_t k = 0; k < device.AIChannels.size(); ++k)
                if (device.AIChannels[k].Kind == id.s_type && device.AIChannels[k].Number == id.s_index) {
                    name = LabelAt(config.AI, device.AIChannels.size(), std::int64_t(k));
                    break;
                }
            break;
        case ckAnalogOutput: name = LabelAt(config.AO, DeviceChannelCount(device, ckAO), i); break;
        case ckDiscreteInput: name = LabelAt(config.DI, device.DIChannels.size(), i); break;
        case ckDiscreteOutput: name = LabelAt(config.DO, DeviceChannelCount(device, ckDO), i); break;
        case ckSummator:
            name = device.TotaliserCount != 0 ? LabelAt(config.TTL, device.TotaliserCount, i)
                                              : LabelAt(config.SM, device.SummatorCount, i);
            break;
        case ckCounter: name = LabelAt(config.CT, device.CounterCount, i); break;
        case ckTimer: name = LabelAt(config.TMR, device.TimerCount, i); break;
        default: break;
    }
    info = ChannelSettingsText(config, id);
}

bool TRegDesc::Contains(const TRegChannelID& id) const {
    for (const TChannelRec& r : Channels)
        if (r.Channel == id) return true;
    return false;
}

void TRegDesc::SaveDevice(const TRegConfig& config) {
    Db::TQuery row(Connection);
    row.SetSQL(DeviceRowSQL);
    row.ParamByName("id").SetLargeInt(DeviceID);
    bool found = false;
    std::string stored;
    Db::ReadQuery(row, [&] {
        found = !row.Eof();
        if (found) stored = row.FieldByName("name").AsString();
    });
    if (!found) {
        const TRegInfo& info = config.Info;
        Db::TQuery insert(Connection);
        insert.SetSQL(DeviceInsertSQL);
        insert.ParamByName("vendor").SetInteger(info.Brand);
        insert.ParamByName("serial").SetLargeInt(info.FactoryNumber);
        SetText(insert.ParamByName("model"), info.GetModelName());
        insert.ParamByName("chinfo").SetNull(Db::TFieldType::Boolean);
        insert.ParamByName("name").SetString(Name);
        const bool server = GetDBProviderKind(*Connection) == 1;
        Db::TParam& id = insert.ParamByName("id");
        id.SetDirection(Db::TParamDirection::Output);
        id.SetDataType(Db::TFieldType::LargeInt);
        if (server) insert.Prepare();
        insert.Execute();
        DeviceID = server ? id.AsLargeInt() : insert.LastInsertId();
        return;
    }
    if (stored != Name) {
        Db::TQuery update(Connection);
        update.SetSQL(DeviceNameSQL);
        update.ParamByName("name").SetString(Name);
        update.ParamByName("id").SetLargeInt(DeviceID);
        update.Execute();
    }
}

void TRegDesc::SaveToDB(const TRegConfig& config) {
    if (!Connection) throw ERegArchive("Нет подключения к архиву");
    GetDBProviderKind(*Connection);  // another provider is refused before anything is written
    SaveDevice(config);

    std::unordered_map<std::int64_t, std::string> stored;
    Db::TQuery rows(Connection);
    rows.SetSQL(ChannelRowsSQL);
    rows.ParamByName("device_id").SetLargeInt(DeviceID);
    Db::ReadQuery(rows, [&] {
        for (; !rows.Eof(); rows.Next())
            stored.emplace(rows.FieldByName("id").AsLargeInt(), rows.FieldByName("name").AsString());
    });

    Db::TQuery update(Connection);
    update.SetSQL(ChannelNameSQL);
    Db::TQuery insert(Connection);
    insert.SetSQL(ChannelInsertSQL);
    insert.ParamByName("device_id").SetLargeInt(DeviceID);
    for (const TChannelRec& r : Channels) {
        const auto row = stored.find(r.ID);
        if (row != stored.end()) {
            if (row->second == r.Name) continue;
            update.ParamByName("name").SetString(r.Name);
            update.ParamByName("Old_ID").SetLargeInt(r.ID);
            update.Execute();
            continue;
        }
        const TRegChannelID& c = r.Channel;
        insert.ParamByName("ch_type").SetInteger(c.ch_type);
        insert.ParamByName("ch_index").SetInteger(c.ch_index);
        insert.ParamByName("s_type").SetInteger(c.s_type);
        insert.ParamByName("s_index").SetInteger(c.s_index);
        // Unsigned, as the writer stores an analog input's signal mask.
        insert.ParamByName("data").SetLargeInt(static_cast<std::uint32_t>(c.data));
        insert.ParamByName("name").SetString(r.Name);
        insert.Execute();
    }

    Db::TQuery chinfo(Connection);
    chinfo.SetSQL(DeviceChInfoSQL);
    chinfo.ParamByName("chinfo").SetBoolean(true);
    chinfo.ParamByName("id").SetLargeInt(DeviceID);
    chinfo.Execute();
}

}  // namespace RegArchive
