/*
 * Turns a recorder's configuration into groups of channel records and stores the selected ones as
 * the rows of an archive view. BuildGroups fills Groups through a builder that makes groups by
 * channel kind, then one for each display page in use, then one for the event log. CreateViews
 * walks the same groups, finds each record's channel row in the archive, and inserts into
 * history_ch, or into history_event for the event log. It writes only what Groups holds, so
 * BuildGroups has to run first, with the same configuration. The records' Selected flags decide
 * what is written.
 */
#include "archivemodel/Regcfgimp.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "archive/Dbprovider.h"
#include "archive/Tapechannelmap.h"
#include "archivemodel/Archivetime.h"
#include "archivemodel/Regarchive.h"
#include "model/Regconfig.h"
#include "platform/Format.h"
#include "platform/Numbers.h"

namespace RegArchive {

// The conditional parts leave one vindex expression for the provider in use. MySQL refuses to read
// the table being inserted into unless the read is wrapped in a derived table, hence the extra
// SELECT. In an empty table the first vindex is 1 on MySQL and 0 on SQLite. The maximum is taken
// over the whole table, so numbers run on from view to view.
const char* const HistoryChInsertSQL =
    "INSERT INTO history_ch\n  (history_id,\n{if MySQL}vindex,{endif}\n{if SQLite}vindex,{endif}\n"
    "  chinfo_id, lowvalue, highvalue, prec, units, description, color)\nVALUES \n  (:history_id, \n"
    "{if MySQL}(SELECT vindex+1 FROM (SELECT ifnull(max(vindex),0) AS vindex FROM history_ch) as tmp),{endif}\n"
    "{if SQLite}(SELECT ifnull(max(vindex)+1,0) FROM history_ch),{endif}\n"
    "  :chinfo_id, :lowvalue, :highvalue, :prec, :units, :description, :color)";

// Numbers its rows the same way as the channel statement, but from the maximum of history_event,
// so the two sequences are independent.
const char* const HistoryEventInsertSQL =
    "INSERT INTO history_event\n  (history_id,\n{if MySQL}vindex,{endif}\n{if SQLite}vindex,{endif}\n"
    "  device_id)\nVALUES \n  (:history_id, \n"
    "{if MySQL}(SELECT vindex+1 FROM (SELECT ifnull(max(vindex),0) AS vindex FROM history_event) as tmp),{endif}\n"
    "{if SQLite}(SELECT ifnull(max(vindex)+1,0) FROM history_event),{endif}\n"
    "  :device_id)";

namespace {

using TChannelGroup = TRegCfgImp::TChannelGroup;
using TChannelRec = TRegCfgImp::TChannelRec;

// Fixed colours of discrete channels in a view (red in the low byte).
constexpr std::uint32_t DiscreteInputColor = 0x8000;
// In this byte order the value is full blue, and the input colour above is a half-bright green.
constexpr std::uint32_t DiscreteOutputColor = 0xFF0000;

// Seven significant digits are about what a single-precision value holds, so 0.1 read as a float
// and widened to double does not show its rounding tail.
std::string GeneralText(double v) { return rtl::FloatToStrF(v, rtl::ffGeneral, 7, 0); }

// Numbers and texts are set together; changing a limit directly would leave the text showing the
// old one.
void SetRange(TChannelRec& r, double low, double high) {
    r.LowValue = low;
    r.HighValue = high;
    r.LowText = GeneralText(low);
    r.HighText = GeneralText(high);
}

// The number of channels a kind has both on the device and in the records,
// so that a configuration lagging behind its device never indexes past them.
template <class T>
std::size_t Usable(std::size_t deviceCount, const std::vector<T>& records) {
    // With 8 channels on the device and 6 records this gives 6, and with 6 and 8 it also gives 6.
    return std::min(deviceCount, records.size());
}

// A signal of type 0 means that the input is switched off. The index goes straight into the
// records, so callers check it against Usable first.
bool IsAIOn(const TRegConfig& config, std::size_t i) {
    return config.GetAISignalAt(static_cast<std::uint32_t>(i), config.AI[i].Signal).Type != 0;
}

// Appends to the vector it is given and keeps references to that vector and the configuration, so
// both must outlive it. It never clears the vector; BuildGroups does that beforehand.
class TGroupBuilder {
public:
    TGroupBuilder(const TRegConfig& config, std::vector<std::unique_ptr<TChannelGroup>>& groups)
        : FConfig(config), FInfo(config.Info), FGroups(groups) {}

    // Groups are held by pointer, so the returned reference, and the one each record is
    // constructed with, stay valid while more groups are appended.
    TChannelGroup& Group(std::string name, std::int32_t kind) {
        auto g = std::make_unique<TChannelGroup>();
        g->Name = std::move(name);
        g->Kind = kind;
        FGroups.push_back(std::move(g));
        return *FGroups.back();
    }

    // The id has been moved into the record by the time the description is made, so the text is
    // built from r.ID and not from id. Callers finish with the returned reference before they add
    // another record.
    TChannelRec& Add(TChannelGroup& g, TRegChannelID id, const std::string& label) {
        TChannelRec& r = g.Channels.emplace_back(g, std::move(id));
        r.Label = label;
        r.Description = ChannelSettingsText(FConfig, r.ID);
        return r;
    }

    // Needs an index below Usable, since it reads both the device's channel list and the
    // configuration's record. The range set here is the channel's own; Slot replaces it for a
    // display page.
    TChannelRec& AnalogInput(TChannelGroup& g, std::size_t i) {
        const auto& entry = FInfo.AIChannels[i];
        TChannelRec& r = Add(g,
                             TRegChannelID(ckAnalogInput, std::int32_t(i), entry.Kind, entry.Number,
                                           static_cast<std::int32_t>(entry.SignalMask)),
                             FConfig.AI[i].Label);
        float low = 0, high = 0;
        int highDecimals = 0, lowDecimals = 0;
        FConfig.GetAIScale(std::uint32_t(i), low, highDecimals, high, lowDecimals);
        SetRange(r, low, high);
        // The channel's own decimals, those its archived samples carry: a
        // scale read back from the record keeps only as many as its
        // number needs (160 none), which would round every value shown.
        r.Precision = FConfig.GetAIDecimals(std::uint32_t(i));
        r.Units = FConfig.GetAIUnits(std::uint32_t(i));
        return r;
    }

    // Here the channel number in the id is the index itself, unlike an analog input, whose number
    // comes from the device's entry. The low limit's digits serve as the precision of the whole
    // record.
    TChannelRec& AnalogOutput(TChannelGroup& g, std::size_t i) {
        const TRegAOConfig& ao = FConfig.AO[i];
        TChannelRec& r = Add(g, TRegChannelID(ckAnalogOutput, std::int32_t(i), FInfo.AOChannels[i].Kind,
                                              std::int32_t(i), 0),
                             ao.Label);
        // Only current and scaled outputs have a range; the others keep 0.
        float low = 0, high = 0;
        int lowDigits = 0, highDigits = 0;
        ao.GetRangeAndDigits(low, high, lowDigits, highDigits);
        SetRange(r, low, high);
        r.Precision = lowDigits;
        r.Units = ao.GetUnitsText();
        return r;
    }

    void DiscreteOutput(TChannelGroup& g, std::size_t i) {
        Add(g, TRegChannelID(ckDiscreteOutput, std::int32_t(i), FInfo.DOChannels[i].Kind, std::int32_t(i), 0),
            FConfig.DO[i].Label);
    }

    // Serves summators, counters and totalisers alike; the block type only needs Label, Units and
    // Digits. No range is set.
    template <class T>
    void Block(TChannelGroup& g, std::int32_t chType, std::size_t i, const T& block) {
        TChannelRec& r = Add(g, TRegChannelID(chType, std::int32_t(i)), block.Label);
        r.Units = block.Units;
        r.Precision = block.Digits;
    }

    void ChannelGroups() {
        const TRegConfig& c = FConfig;
        const std::size_t ai = Usable(FInfo.AIChannels.size(), c.AI);
        const std::size_t di = Usable(FInfo.DIChannels.size(), c.DI);
        if (c.ChannelsLoaded) {
            // The group is made whenever the device has analog inputs, so it can stay empty when
            // all of them are switched off.
            if (!FInfo.AIChannels.empty()) {
                TChannelGroup& g = Group("Аналоговые входы", ckAnalogInput);
                for (std::size_t i = 0; i < ai; ++i)
                    if (IsAIOn(c, i)) AnalogInput(g, i);
            }
            if (DeviceChannelCount(FInfo, ckAO) != 0) {
                TChannelGroup& g = Group("Аналоговые выходы", ckAnalogOutput);
                for (std::size_t i = 0; i < Usable(DeviceChannelCount(FInfo, ckAO), c.AO); ++i) AnalogOutput(g, i);
            }
            if (!FInfo.DIChannels.empty()) {
                TChannelGroup& g = Group("Дискретные входы", ckDiscreteInput);
                // Inputs that are switched off are listed too, whereas Slot leaves out those whose
                // signal type is 0.
                for (std::size_t i = 0; i < di; ++i)
                    Add(g,
                        TRegChannelID(ckDiscreteInput, std::int32_t(i), 0, std::int32_t(i),
                                      FInfo.DIChannels[i].RawModeByte),
                        c.DI[i].Label);
            }
            if (DeviceChannelCount(FInfo, ckDO) != 0) {
                TChannelGroup& g = Group("Дискретные выходы", ckDiscreteOutput);
                for (std::size_t i = 0; i < Usable(DeviceChannelCount(FInfo, ckDO), c.DO); ++i) DiscreteOutput(g, i);
            }
        }
        // The extra blocks have a loaded flag separate from the channels' one, so a partly read
        // configuration gives only the groups whose records are there.
        if (c.ExtrasLoaded && FInfo.SummatorCount != 0) {
            TChannelGroup& g = Group("Сумматоры", ckSummator);
            for (std::size_t i = 0; i < Usable(FInfo.SummatorCount, c.SM); ++i) Block(g, ckSummator, i, c.SM[i]);
        }
        if (c.ExtrasLoaded && FInfo.CounterCount != 0) {
            TChannelGroup& g = Group("Счетчики", ckCounter);
            for (std::size_t i = 0; i < Usable(FInfo.CounterCount, c.CT); ++i) Block(g, ckCounter, i, c.CT[i]);
        }
        if (c.TTLLoaded && FInfo.TotaliserCount != 0) {
            // The records get ckSummator as their channel type, and that is what CreateViews looks
            // up in the archive. The group keeps its own kind, which CreateViews uses when it
            // chooses the colour and the columns to fill.
            TChannelGroup& g = Group("Сумматоры", 6);
            for (std::size_t i = 0; i < Usable(FInfo.TotaliserCount, c.TTL); ++i) Block(g, ckSummator, i, c.TTL[i]);
        }
    }

    // The record of one page slot, or none where the slot names nothing
    // the configuration can show.
    TChannelRec* Slot(TChannelGroup& g, const TRegDisplayPageChannelConfig& slot) {
        const TRegConfig& c = FConfig;
        // Taken from the configuration unchecked, so each case below tests it against its own list
        // before using it.
        const std::size_t n = slot.Channel.Index;
        TChannelRec* r = nullptr;
        switch (slot.Channel.Kind) {
            case ckAI:
                if (n < Usable(FInfo.AIChannels.size(), c.AI) && IsAIOn(c, n)) {
                    r = &AnalogInput(g, n);
                    // The page can show a channel on a scale of its own, so the slot's limits
                    // replace those AnalogInput has just set, texts included.
                    SetRange(*r, slot.ScaleLow, slot.ScaleHigh);
                }
                break;
            case ckAO:
                if (n < Usable(DeviceChannelCount(FInfo, ckAO), c.AO)) {
                    r = &AnalogOutput(g, n);
                    SetRange(*r, slot.ScaleLow, slot.ScaleHigh);
                }
                break;
            case ckDI:
                if (n < Usable(FInfo.DIChannels.size(), c.DI) && c.DI[n].GetSignalType() != 0)
                    r = &Add(g, TRegChannelID(ckDiscreteInput, std::int32_t(n)), c.DI[n].Label);
                break;
            case ckDO:
                if (n < Usable(DeviceChannelCount(FInfo, ckDO), c.DO)) {
                    // DiscreteOutput and Block return nothing, so the record just appended is
                    // fetched from the end of the group.
                    DiscreteOutput(g, n);
                    r = &g.Channels.back();
                }
                break;
            case ckTTL:
                // Tested here because PageGroups checks only that the channels are loaded, and a
                // page may name a totaliser whose records were not.
                if (c.TTLLoaded && n < Usable(FInfo.TotaliserCount, c.TTL)) {
                    Block(g, ckSummator, n, c.TTL[n]);
                    r = &g.Channels.back();
                }
                break;
            default: break;
        }
        // This is an index into the recorder's colour table, not a colour; ViewColor resolves it
        // when the view is written.
        if (r) r->ColorIndex = slot.Color;
        return r;
    }

    void PageGroups() {
        if (!FConfig.ChannelsLoaded) return;
        for (std::size_t p = 0; p < FConfig.DisplayPages.size(); ++p) {
            // Empty pages get no group but still count in the numbering: with page 2 empty, the
            // next group is titled as page 3 and has PageIndex 2.
            if (FConfig.IsDisplayPageEmpty(p)) continue;
            const TRegDisplayPageConfig& page = FConfig.DisplayPages[p];
            TChannelGroup& g = Group(rtl::Format("Страница %u", unsigned(p + 1)), TRegCfgImp::gkPage);
            g.Caption = page.Label;
            g.PageIndex = std::int32_t(p);
            // A page may hold more slots than the recorder draws, so the smaller number wins. A
            // slot that names nothing usable simply adds no record.
            const std::size_t slots = std::min<std::size_t>(page.Channels.size(), FInfo.TrendsPerPage);
            for (std::size_t s = 0; s < slots; ++s) Slot(g, page.Channels[s]);
        }
    }

    void EventLogGroup() {
        // The device-information word that counts the recorder's event
        // records; 0 on a recorder without an event log.
        if (FInfo.DeviceWord == 0) return;
        // A single record stands for the whole log of the device. CreateViews recognises it by the
        // group's kind and writes a history_event row, with no channel lookup.
        TChannelGroup& g = Group("Журнал событий", TRegCfgImp::gkEventLog);
        TChannelRec& r = g.Channels.emplace_back(g, TRegChannelID(TRegCfgImp::gkEventLog, 0));
        r.Label = rtl::Format("№%u (%s)", FInfo.FactoryNumber, FInfo.GetModelName());
    }

private:
    const TRegConfig& FConfig;
    const TRegInfo& FInfo;
    std::vector<std::unique_ptr<TChannelGroup>>& FGroups;
};

// The two statements of the view rows with their parameter types.
struct TViewInserts {
    Db::TQuery Channel;
    Db::TQuery Event;

    // The view id is the same for every row, so it is bound once here; the other parameters are
    // set again before each Execute.
    TViewInserts(Db::TConnection* connection, std::int64_t viewId) : Channel(connection), Event(connection) {
        Channel.SetSQL(HistoryChInsertSQL);
        Event.SetSQL(HistoryEventInsertSQL);
        Channel.ParamByName("history_id").SetLargeInt(viewId);
        Event.ParamByName("history_id").SetLargeInt(viewId);
    }

    // NULL for an absent value keeps the column's type for the provider.
    static void Float(Db::TParam& p, bool set, double v) {
        if (set)
            p.SetFloat(v);
        else
            p.SetNull(Db::TFieldType::Float);
    }
    // Also carries the colours: a 32-bit unsigned value fits into the signed 64-bit parameter
    // without turning negative.
    static void Integer(Db::TParam& p, bool set, std::int64_t v) {
        if (set)
            p.SetLargeInt(v);
        else
            p.SetNull(Db::TFieldType::LargeInt);
    }

    // Sets every parameter other than the view id on each call, NULL included, because the
    // statement is reused and a skipped one would keep the previous channel's value. The precision
    // flag governs the units as well.
    void WriteChannel(std::int64_t chinfoId, const TChannelRec& r, bool range, bool precision,
                      std::optional<std::uint32_t> color) {
        Channel.ParamByName("chinfo_id").SetLargeInt(chinfoId);
        Float(Channel.ParamByName("lowvalue"), range, r.LowValue);
        Float(Channel.ParamByName("highvalue"), range, r.HighValue);
        Integer(Channel.ParamByName("prec"), precision, r.Precision);
        if (precision)
            Channel.ParamByName("units").SetString(r.Units);
        else
            Channel.ParamByName("units").SetNull(Db::TFieldType::String);
        // The column takes the channel's label; the settings text in r.Description is not stored.
        Channel.ParamByName("description").SetString(r.Label);
        Integer(Channel.ParamByName("color"), color.has_value(), color.value_or(0));
        Channel.Execute();
    }
};

// A page record takes its slot's entry of the colour table (none outside it
// and for totalisers); an analog record the entry of its turn; discrete
// records their fixed colours; the blocks none.
std::optional<std::uint32_t> ViewColor(const std::vector<std::uint32_t>& table, bool page, std::int32_t kind,
                                       std::int32_t colorIndex, int turn) {
    if (page) {
        // The negative test has to come before the cast, which would turn -1 into a huge index.
        if (kind == ckSummator || colorIndex < 0 || static_cast<std::size_t>(colorIndex) >= table.size()) return {};
        return table[static_cast<std::size_t>(colorIndex)];
    }
    if (IsAnalogKind(kind)) {
        if (table.empty()) return {};
        // The table is used in a circle: with 12 colours, turn 13 takes entry 1. The empty table
        // is ruled out above, as the remainder would divide by zero.
        return table[static_cast<std::size_t>(turn) % table.size()];
    }
    if (IsDiscreteKind(kind)) return kind == ckDiscreteInput ? DiscreteInputColor : DiscreteOutputColor;
    return {};
}

// The key is the channel type with the one-byte index, the same pair CreateViews passes to FindId.
// A set refuses the second copy of a key, which ends the search.
bool HasRepeatedKey(const RegSync::TChannelMap& map) {
    std::set<std::pair<std::int32_t, std::uint8_t>> keys;
    for (int i = 0; i < map.Count(); ++i)
        if (!keys.emplace(map.Items(i).ChType, map.Items(i).ChIndex).second) return true;
    return false;
}

}  // namespace

TRegCfgImp::TRegCfgImp(Db::TConnection* connection) : Connection(connection) {}

void TRegCfgImp::Clear() {
    Name.clear();
    Groups.clear();
}

// The old groups are destroyed first, so references to earlier records, and the selections made in
// them, do not survive a rebuild.
void TRegCfgImp::BuildGroups(const TRegConfig& config) {
    Clear();
    Name = config.DeviceDescription;
    TGroupBuilder builder(config, Groups);
    builder.ChannelGroups();
    builder.PageGroups();
    builder.EventLogGroup();
}

// Writes the selected records under an existing view id and returns how many of them were left
// out. It throws when there is no connection or when the device's channels are stored with
// repeats.
int TRegCfgImp::CreateViews(const TRegConfig& config, std::int64_t viewId) {
    if (!Connection) throw ERegArchive("Нет подключения к архиву");
    GetDBProviderKind(*Connection);  // another provider is refused before anything is written
    SyncDB.SetConnection(Connection);
    const TRegInfo& info = config.Info;
    std::int64_t deviceId = -1;
    // Channel rows are added only when AddDevice returns true. In both cases the deviceId it fills
    // in is what the map and the event rows use from here on.
    if (SyncDB.AddDevice(info.Brand, info.FactoryNumber, info.GetModelName(), deviceId)) {
        SyncDB.AddChannels(info, nullptr, deviceId);
        SyncDB.SetDeviceChInfo(deviceId);
    }
    RegSync::TChannelMap map;
    // A repeated key would send channels to the wrong rows; the caller rolls
    // back, so no half-made view stays. The map keeps every row it reads, so
    // its keys are checked here as well.
    if (SyncDB.LoadChannelMap(ckAnalogInput, ckTimer, deviceId, map) || HasRepeatedKey(map))
        throw ERegArchive(rtl::Format("Каналы регистратора №%u хранятся в архиве с повторами: представление не "
                                      "создано",
                                      info.FactoryNumber));

    TViewInserts inserts(Connection, viewId);
    int counter = 0;  // the analog records' turn in the colour table
    int missing = 0;
    for (const auto& group : Groups) {
        const bool page = group->Kind == gkPage;
        for (const TChannelRec& r : group->Channels) {
            // Skipped before anything is counted, so an unselected record neither uses up a colour
            // nor adds to the missing ones.
            if (!r.Selected) continue;
            if (group->Kind == gkEventLog) {
                inserts.Event.ParamByName("device_id").SetLargeInt(deviceId);
                inserts.Event.Execute();
                continue;
            }
            // The index is cut to one byte because the map's keys hold it in that form.
            const std::int64_t chinfoId = map.FindId(r.ID.ch_type, static_cast<std::uint8_t>(r.ID.ch_index));
            // A page mixes channels of several kinds, so the record's own type decides there;
            // elsewhere the group's kind holds for all its records.
            const std::int32_t kind = page ? r.ID.ch_type : group->Kind;
            if (chinfoId <= 0 || (page && kind > ckSummator)) {
                ++missing;
                continue;
            }
            const std::optional<std::uint32_t> color = ViewColor(info.TrendColors, page, kind, r.ColorIndex, counter);
            // Discrete outputs advance the turn as well, although their colour is fixed. A missing
            // record has already left the loop body and does not: if the second of three analog
            // inputs is missing, the third takes entry 1.
            if (!page && kind <= ckDiscreteOutput) ++counter;
            // Only analog records store a range, and all but the discrete ones store precision and
            // units; the rest of these columns become NULL.
            inserts.WriteChannel(chinfoId, r, IsAnalogKind(kind), !IsDiscreteKind(kind), color);
        }
    }
    return missing;
}

}  // namespace RegArchive
