#pragma once
// The descriptions of one recorder and its channels: the names the archive
// stores (device.name, chinfo.name) side by side with the names and
// settings texts of a configuration, for the viewer's description dialog
// to edit, and their writing back, adding the rows the archive lacks.
// Window thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "archive/Database.h"
#include "archivemodel/Regchannelid.h"

class TRegConfig;

namespace RegArchive {

class TRegDesc {
public:
    struct TChannelRec {
        TChannelRec(std::int64_t id, TRegChannelID channel) : ID(id), Channel(std::move(channel)) {}

        std::int64_t ID;  // the chinfo row, -1 while the archive has none
        TRegChannelID Channel;
        std::string Name;     // to store; the dialog edits it
        std::string OldName;  // as loaded
        std::string CfgName;  // the configuration's name, empty when it lacks the channel
        std::string Info;     // ChannelSettingsText
    };

    explicit TRegDesc(Db::TConnection* connection) : Connection(connection) {}

    std::int64_t DeviceID = -1;  // -1 while the archive has no row
    std::string Name;
    std::string OldName;
    std::string CfgName;
    Db::TConnection* Connection;  // not owned
    std::vector<TChannelRec> Channels;

    void Clear();
    // The recorder's stored rows (channels by ch_type and ch_index), then
    // the configuration's channels the archive lacks. Raises the
    // database's errors.
    void Assign(const TRegConfig& config);
    // From the configuration alone, as for a recorder the archive lacks.
    void AssignConfig(const TRegConfig& config);
    void AddMissingChannels(const TRegConfig& config);
    void GetConfigTexts(const TRegConfig& config, const TRegChannelID& id, std::string& name,
                        std::string& info) const;
    bool Contains(const TRegChannelID& id) const;
    static const std::string& GetChannelText(const TChannelRec& rec) { return rec.Channel.Name; }
    // Writes the names, inserting the device and channel rows the archive
    // lacks, and marks the device's channel rows present. Runs inside the
    // caller's transaction; a failure is raised and the caller rolls back.
    void SaveToDB(const TRegConfig& config);

private:
    void SaveDevice(const TRegConfig& config);
};

}  // namespace RegArchive
