#include "viewer/core/Viewedit.h"

#include <algorithm>

#include "ModbusMaster/ModbusMaster.h"
#include "ModbusMaster/ModbusRTU.h"
#include "model/Regconfig.h"
#include "platform/Format.h"
#include "platform/Text.h"
#include "viewer/core/Datamodulesql.h"
#include "viewer/core/Rowsetedit.h"

namespace Viewer {

std::string BuildViewName(const TRegConfig& config) {
    if (!config.DeviceDescription.empty()) return config.DeviceDescription;
    return rtl::Format("№%u (%s)", config.Info.FactoryNumber, config.Info.GetModelName());
}

void ClickSortMarker(std::vector<TSortMarker>& markers, const std::string& field, bool add) {
    if (field.empty()) return;
    const auto it = std::find_if(markers.begin(), markers.end(),
                                 [&](const TSortMarker& m) { return rtl::SameText(m.Field, field); });
    if (add) {
        if (it == markers.end())
            markers.push_back({field, false});
        else
            it->Descending = !it->Descending;
        return;
    }
    const bool descending = it != markers.end() && !it->Descending;
    markers = {{field, descending}};
}

namespace {

const Db::TValue* CurrentField(const RegArchive::TRegDataSet& views, const char* name) {
    if (!views.Active() || views.IsEmpty()) return nullptr;
    return views.FindField(name);
}

}  // namespace

TNewViewValues NewViewValues(const RegArchive::TRegDataSet& views, std::string name) {
    TNewViewValues v;
    v.Name = std::move(name);
    if (!views.Active() || views.IsEmpty()) return v;
    const auto mode = [&](const char* field, std::int32_t& to) {
        if (const Db::TValue* f = CurrentField(views, field)) to = f->AsInteger();
    };
    mode("trenddirection", v.TrendDirection);
    mode("timedirection", v.TimeDirection);
    mode("trendmode", v.TrendMode);
    const auto format = [&](const char* field, std::string& to) {
        const Db::TValue* f = CurrentField(views, field);
        if (f && !f->IsNull()) to = f->AsString();
    };
    format("tagfmt", v.TagFormat);
    format("anaxisfmt", v.AnAxisFormat);
    format("dnaxisfmt", v.DnAxisFormat);
    return v;
}

std::string NewViewName(const RegArchive::TRegDataSet& views) {
    const Db::TValue* f = CurrentField(views, "name");
    if (f && !f->AsString().empty()) return f->AsString();
    return DefaultViewName;
}

void BindNewView(Db::TQuery& insert, const TNewViewValues& values) {
    insert.ParamByName("name").SetString(values.Name);
    insert.ParamByName("trenddirection").SetInteger(values.TrendDirection);
    insert.ParamByName("timedirection").SetInteger(values.TimeDirection);
    insert.ParamByName("trendmode").SetInteger(values.TrendMode);
    insert.ParamByName("tagfmt").SetString(values.TagFormat);
    insert.ParamByName("anaxisfmt").SetString(values.AnAxisFormat);
    insert.ParamByName("dnaxisfmt").SetString(values.DnAxisFormat);
    if (Db::TParam* id = insert.FindParam("id")) {
        id->SetDirection(Db::TParamDirection::Output);
        id->SetDataType(Db::TFieldType::LargeInt);
    }
}

std::int64_t InsertNewView(Db::TConnection& connection, const TNewViewValues& values) {
    Db::TQuery insert(&connection);
    insert.SetSQL(Sql::ViewInsert);
    BindNewView(insert, values);
    insert.Execute();
    if (connection.ProviderName() == Db::SQLServerProviderName) return insert.ParamByName("id").AsLargeInt();
    return insert.LastInsertId();
}

std::string NewViewStatementText(const Db::TConnection& connection) {
    return Db::ExpandProviderSections(Sql::ViewInsert, connection.ProviderName());
}

void RefreshKeepingRow(TRowSetEditor& editor) {
    RegArchive::TRegDataSet& set = editor.Set();
    if (!set.Active()) return;
    const Db::TValue* key = set.IsEmpty() ? nullptr : set.FindField(editor.KeyField());
    const std::int64_t id = key ? key->AsLargeInt() : 0;
    // Re-opening a set closes its details: those that were open open again.
    std::vector<RegArchive::TRegDataSet*> open;
    for (RegArchive::TRegDataSet* f : editor.Followers)
        if (f->Active()) open.push_back(f);
    set.Refresh();
    if (!set.IsEmpty() && (id == 0 || !editor.Locate({{editor.KeyField(), TLocateValue{id}}})))
        editor.GotoPosition(0);
    for (RegArchive::TRegDataSet* f : open)
        if (!f->Active()) f->Open();
}

}  // namespace Viewer
