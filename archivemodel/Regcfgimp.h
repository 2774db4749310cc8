#pragma once
// Views from a recorder configuration: the configuration becomes ordered
// channel groups (one per channel kind, one per used display page, one for
// the event log) that the viewer's selection dialog shows and marks; the
// marked channels are then written into a view as history_ch and
// history_event rows, the recorder and its channels being added to the
// archive first when it lacks them. Window thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/Database.h"
#include "archive/Regsyncdb.h"
#include "archivemodel/Regchannelid.h"

class TRegConfig;

namespace RegArchive {

// The view row inserts; the provider expander keeps one vindex form.
extern const char* const HistoryChInsertSQL;
extern const char* const HistoryEventInsertSQL;

class TRegCfgImp {
public:
    // Group kinds 0 to 6 are the channel kinds' groups (6: totalisers,
    // whose channels are of kind 4), then the pages and the event log.
    enum TGroupKind : std::int32_t { gkPage = 7, gkEventLog = 8 };

    struct TChannelGroup;

    struct TChannelRec {
        TChannelRec(TChannelGroup& group, TRegChannelID id) : Group(&group), ID(std::move(id)) {}

        TChannelGroup* Group;  // owner; groups are held by pointer, so it stays valid
        TRegChannelID ID;
        std::string Label;        // the configuration's channel name
        std::string Description;  // ChannelSettingsText
        double LowValue = 0;
        double HighValue = 0;
        std::string Units;
        std::int32_t Precision = 0;
        std::int32_t ColorIndex = -1;  // page records only: the slot's colour
        bool Selected = false;
        std::string LowText;  // analog records: 7 significant digits
        std::string HighText;
    };

    struct TChannelGroup {
        std::string Name;
        std::string Caption;  // a page's own name
        std::int32_t Kind = 0;
        std::int32_t PageIndex = 0;
        std::vector<TChannelRec> Channels;
    };

    explicit TRegCfgImp(Db::TConnection* connection);
    TRegCfgImp(const TRegCfgImp&) = delete;
    TRegCfgImp& operator=(const TRegCfgImp&) = delete;

    std::string Name;  // the configuration's device description
    RegSync::TRegSyncDB SyncDB;
    Db::TConnection* Connection;  // not owned
    std::vector<std::unique_ptr<TChannelGroup>> Groups;

    void Clear();
    // Replaces Name and Groups; writes nothing. Raises the configuration's
    // exception for a signal position outside an input's list.
    void BuildGroups(const TRegConfig& config);
    // Writes the selected records of Groups into view `viewId`, adding the
    // recorder and its channel rows first when the archive lacks it. Runs
    // inside the caller's transaction. Raises the database's errors, and
    // ERegArchive when the recorder's stored channels repeat a key (then
    // nothing is written for the view). Returns how many selected channels
    // had no stored channel row and were left out.
    int CreateViews(const TRegConfig& config, std::int64_t viewId);
};

}  // namespace RegArchive
