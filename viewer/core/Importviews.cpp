// The copy of views: the view row, its channels through the device map
// and its event devices, each in the source's order.

#include "viewer/core/Importstatements.h"

namespace Viewer {

using Db::TFieldType;
using namespace ImportSql;

// The target's names are read once, before the first view, and CopyView keeps the set up to date.
// A false from CopyView means cancel and ends the loop without an exception.
void TImportThread::ImportViews() {
    SetMessage("Импорт видов...");
    InTransactionOf(*FTarget, FSummary, [&] {
        std::set<std::string> names;
        Db::TQuery& stored = Q->TargetViewNames;
        ReadQuery(stored, [&] {
            // A view without a name reads as "", as the source's does, so
            // that the next copy knows it again.
            for (; !stored.Eof(); stored.Next()) names.insert(stored.Fields(0).AsString());
        });
        for (const TImportView& view : FSnapshot.Views)
            if (!CopyView(view, names)) break;
    });
}

// Copies one view in the order its rows depend on: devices, view row, channels, event devices.
// Returns false only for a cancel; a skipped view gives true, so the loop goes on to the next one.
bool TImportThread::CopyView(const TImportView& view, std::set<std::string>& targetNames) {
    // The devices first, also for a view that is then skipped.
    struct TDevice {
        std::int64_t Id;
        std::int32_t Vendor;
        std::int64_t Serial;
        std::string Model;
    };
    std::vector<TDevice> devices;
    Db::TQuery& used = Q->ViewDevices;
    BindId(used, "history_id", view.Id);
    ReadQuery(used, [&] {
        for (; !used.Eof(); used.Next())
            devices.push_back({used.Fields(0).AsLargeInt(), used.Fields(1).AsInteger(), used.Fields(2).AsLargeInt(),
                               used.Fields(3).AsString()});
    });
    // Called for its effect on FDeviceMap, where the loops below look devices up. The list was
    // read to its end first, as MapDevice runs source queries of its own.
    for (const TDevice& d : devices) MapDevice(d.Vendor, d.Serial, d.Model, d.Id);

    if (targetNames.contains(view.Name)) {
        FSummary.ViewsSkipped.push_back(view.Name);
        return true;
    }
    Db::TQuery& insert = Q->ViewInsert;
    for (const Db::TParam& column : view.Columns) {
        // Parameters are matched by name, so the order in the statement does not matter. The whole
        // parameter is assigned, which carries a NULL over as NULL.
        Db::TParam& p = insert.ParamByName(column.Name());
        p = column;
    }
    // The target gives the view a new id; the rows below must use this one and not view.Id.
    const std::int64_t viewId = ExecuteInsert(insert);
    ++FSummary.ViewsCopied;
    // If the snapshot holds two views of one name, the first is copied and the second is skipped.
    targetNames.insert(view.Name);

    // Rows read whole first: one source statement open at a time.
    struct TChannel {
        std::vector<Db::TField> Columns;
        std::int64_t Device;
        // Kept as fields and not as numbers, so that a NULL can still be told from 0 below.
        Db::TField ChType{"ch_type"}, ChIndex{"ch_index"};
    };
    std::vector<TChannel> channels;
    Db::TQuery& source = Q->SourceViewChannels;
    BindId(source, "history_id", view.Id);
    ReadQuery(source, [&] {
        for (; !source.Eof(); source.Next()) {
            TChannel& c = channels.emplace_back();
            for (std::size_t i = 0; i < source.FieldCount(); ++i) c.Columns.push_back(source.Fields(i));
            c.Device = source.FieldByName("device_id").AsLargeInt();
            c.ChType = source.FieldByName("ch_type");
            c.ChIndex = source.FieldByName("ch_index");
        }
    });
    Db::TQuery& put = Q->ViewChannelInsert;
    for (const TChannel& c : channels) {
        if (Cancelled(TImportPoint::ViewChannel)) return false;
        const auto entry = FDeviceMap.find(c.Device);
        // A channel that cannot be matched is left out, while the rest of the view is still
        // copied.
        if (entry == FDeviceMap.end() || c.ChType.IsNull() || c.ChIndex.IsNull()) continue;
        // Type and index are the link between the archives: they lead from the source's row to the
        // target's channel id, which differs from the source's.
        const std::int64_t channel =
            entry->second.FindId(c.ChType.AsInteger(), static_cast<std::uint8_t>(c.ChIndex.AsLargeInt()));
        if (channel < 0) continue;
        BindId(put, "history_id", viewId);
        BindId(put, "chinfo_id", channel);
        for (const Db::TField& f : c.Columns) {
            const std::string& name = f.Name();
            // The source's chinfo_id is replaced by the id bound above; the other three served
            // only to find it.
            if (name == "chinfo_id" || name == "device_id" || name == "ch_type" || name == "ch_index") continue;
            // The type is chosen by column name, and a name in neither list is bound as an
            // integer. A new text or real column therefore has to be added here.
            const bool text = name == "units" || name == "description";
            const bool real = name == "lowvalue" || name == "highvalue" || name == "gridparam" ||
                              name == "axispos" || name == "loff" || name == "uoff";
            Bind(put, name.c_str(), f, text ? TFieldType::String : real ? TFieldType::Float : TFieldType::LargeInt);
        }
        put.Execute();
    }

    std::vector<std::int64_t> eventDevices;
    Db::TQuery& events = Q->SourceViewDevices;
    BindId(events, "history_id", view.Id);
    ReadQuery(events, [&] {
        for (; !events.Eof(); events.Next()) eventDevices.push_back(events.Fields(0).AsLargeInt());
    });
    Db::TQuery& putDevice = Q->ViewDeviceInsert;
    for (const std::int64_t device : eventDevices) {
        if (Cancelled(TImportPoint::ViewDevice)) return false;
        const auto entry = FDeviceMap.find(device);
        // Without a target device there is nothing to refer to, so only this row is dropped.
        if (entry == FDeviceMap.end() || entry->second.DeviceId < 0) continue;
        BindId(putDevice, "history_id", viewId);
        BindId(putDevice, "device_id", entry->second.DeviceId);
        putDevice.Execute();
    }
    return true;
}

}  // namespace Viewer
