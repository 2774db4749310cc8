#pragma once
// The statements of the data module's row sets, as the lines they are
// written in, joined by line breaks.

namespace Viewer::Sql {

inline constexpr const char* ViewInsert =
    "INSERT INTO history\n"
    "  (name, trenddirection, timedirection, trendmode, tagfmt, anaxisfmt, dnaxisfmt)\n"
    "VALUES\n"
    "  (:name, :trenddirection, :timedirection, :trendmode, :tagfmt, :anaxisfmt, :dnaxisfmt)\n"
    "{if SQLServer}SET :id = SCOPE_IDENTITY(){endif}";
inline constexpr const char* ViewDelete =
    "DELETE FROM history\n"
    "WHERE\n"
    "  ID = :Old_ID";
inline constexpr const char* ViewUpdate =
    "UPDATE history\n"
    "SET\n"
    "  name = :name, trenddirection = :trenddirection, timedirection = :timedirection, trendmode = :trendmode, "
    "tagfmt = :tagfmt, anaxisfmt = :anaxisfmt, dnaxisfmt = :dnaxisfmt\n"
    "WHERE\n"
    "  ID = :Old_ID";
inline constexpr const char* ViewRefresh =
    "SELECT name, trenddirection, timedirection, trendmode, tagfmt, anaxisfmt, dnaxisfmt FROM history\n"
    "WHERE\n"
    "  ID = :ID";
inline constexpr const char* ViewLock =
    "SELECT * FROM history\n"
    "WITH (UPDLOCK, ROWLOCK, HOLDLOCK)\n"
    "WHERE\n"
    "  ID = :Old_ID";

#define VIEWER_CH_SELECT(kinds)                                                                              \
    "SELECT \n"                                                                                              \
    "  history_ch.*,device.name as devname, device.serial, device.model,\n"                                  \
    "  chinfo.name as chname, chinfo.ch_type as ch_type, chinfo.ch_index as ch_index, chinfo.s_type as s_type, " \
    "chinfo.s_index as s_index\n"                                                                            \
    "FROM \n"                                                                                                \
    "  (history_ch JOIN chinfo ON history_ch.chinfo_id=chinfo.ID\n"                                          \
    "   JOIN device ON device.ID=chinfo.device_id)\n"                                                        \
    "WHERE\n" kinds

inline constexpr const char* AnChSelect = VIEWER_CH_SELECT("  (chinfo.ch_type=0 OR chinfo.ch_type=1)");
inline constexpr const char* DnChSelect = VIEWER_CH_SELECT("  (chinfo.ch_type=2 OR chinfo.ch_type=3)");
inline constexpr const char* TTLChSelect = VIEWER_CH_SELECT("  (chinfo.ch_type=4 or chinfo.ch_type=5)");
#undef VIEWER_CH_SELECT

inline constexpr const char* AnChInsert =
    "INSERT INTO history_ch\n"
    "  (history_id, \n"
    "{if SQLite}vindex,{endif}{if SQLServer}vindex,{endif}\n"
    "chinfo_id, lowvalue, highvalue, prec, units, description, color, gridmode, gridparam, loff, uoff)\n"
    "VALUES\n"
    "  (:history_id, \n"
    "{if SQLite}\n"
    "(SELECT ifnull(max(vindex)+1,0) FROM history_ch),\n"
    "{endif}{if SQLServer}:vindex,{endif}\n"
    ":chinfo_id, :lowvalue, :highvalue, :prec, :units, :description, :color, :gridmode, :gridparam, :loff, :uoff)";
inline constexpr const char* ChDelete =
    "DELETE FROM history_ch\n"
    "WHERE\n"
    "  ID = :Old_ID";
inline constexpr const char* AnChUpdate =
    "UPDATE history_ch\n"
    "SET\n"
    "  history_id = :history_id, vindex = :vindex, chinfo_id = :chinfo_id, lowvalue = :lowvalue, highvalue = "
    ":highvalue, prec = :prec, units = :units, description = :description, color = :color, gridmode=:gridmode, "
    "gridparam=:gridparam, loff=:loff, uoff=:uoff\n"
    "WHERE\n"
    "  ID = :Old_ID";
inline constexpr const char* AnChRefresh =
    "SELECT history_id, vindex, chinfo_id, lowvalue, highvalue, prec, units, description, color, gridmode, "
    "gridparam, loff, uoff FROM history_ch\n"
    "WHERE\n"
    "  ID = :P_1_ID";

inline constexpr const char* DnChInsert =
    "INSERT INTO history_ch\n"
    "  (history_id, \n"
    "{if SQLite}vindex,{endif}{if SQLServer}vindex,{endif}\n"
    "  chinfo_id, lowvalue, highvalue, prec, units, description, color)\n"
    "VALUES\n"
    "  (:history_id, \n"
    "{if SQLite}(SELECT ifnull(max(vindex)+1,0) FROM history_ch),{endif}{if SQLServer}:vindex,{endif}\n"
    ":chinfo_id, :lowvalue, :highvalue, :prec, :units, :description, :color)";
inline constexpr const char* DnChUpdate =
    "UPDATE history_ch\n"
    "SET\n"
    "  history_id = :history_id, vindex = :vindex, chinfo_id = :chinfo_id, lowvalue = :lowvalue, highvalue = "
    ":highvalue, prec = :prec, units = :units, description = :description, color = :color\n"
    "WHERE\n"
    "  ID = :Old_ID";
inline constexpr const char* DnChRefresh =
    "SELECT history_id, vindex, chinfo_id, lowvalue, highvalue, prec, units, description, color FROM history_ch\n"
    "WHERE\n"
    "  ID = :P_1_ID";

inline constexpr const char* EventSelect =
    "SELECT \n"
    "  history_event.*, device.name as devname, device.serial, device.model\n"
    "FROM \n"
    "  history_event join device on device.id = history_event.device_id";
inline constexpr const char* EventInsert =
    "INSERT INTO history_event\n"
    "  (history_id, \n"
    "{if SQLite}vindex,{endif}{if SQLServer}vindex,{endif}\n"
    "  device_id)\n"
    "VALUES\n"
    "  (:history_id, \n"
    "{if SQLite}(SELECT ifnull(max(vindex)+1,0) FROM history_event),{endif}{if SQLServer}:vindex,{endif}\n"
    "  :device_id)";
inline constexpr const char* EventDelete =
    "DELETE FROM history_event\n"
    "WHERE\n"
    "  ID = :Old_ID";
inline constexpr const char* EventUpdate =
    "UPDATE history_event\n"
    "SET\n"
    "  history_id = :history_id, vindex = :vindex, device_id = :device_id\n"
    "WHERE\n"
    "  ID = :Old_ID";
inline constexpr const char* EventRefresh =
    "SELECT history_id, vindex, device_id FROM history_event\n"
    "WHERE\n"
    "  ID = :P_1_ID";

inline constexpr const char* EventLogUpdate =
    "UPDATE eventlog\n"
    "SET\n"
    "  comment = :comment\n"
    "WHERE\n"
    "  ID = :Old_ID";

#define VIEWER_LABELS_SELECT(idLine)                                                                         \
    "SELECT\n" idLine                                                                                        \
    "  labels.tagid, labels.rtime, labels.username, labels.description,\n"                                   \
    "  device.name as devname, device.serial, device.model,\n"                                               \
    "  chinfo.name as chname, chinfo.ch_type as ch_type, chinfo.ch_index as ch_index, chinfo.s_type as s_type, " \
    "chinfo.s_index as s_index\n"                                                                            \
    "FROM (labels LEFT OUTER JOIN device ON device.id=labels.device_id\n"                                    \
    "\tLEFT OUTER JOIN chinfo ON chinfo.id=labels.chinfo_id)\n"                                              \
    "WHERE\n"                                                                                                \
    "  (labels.rtime >= :tbegin) AND (labels.rtime < :tend)\n"                                               \
    "ORDER BY labels.rtime"
inline constexpr const char* LabelsSelect =
    VIEWER_LABELS_SELECT("  labels.id, labels.device_id, labels.chinfo_id, labels.type,\n");
inline constexpr const char* ReportTagsSelect =
    VIEWER_LABELS_SELECT("  labels.device_id, labels.chinfo_id, labels.type,\n");
#undef VIEWER_LABELS_SELECT
inline constexpr const char* LabelsInsert =
    "INSERT INTO labels\n"
    "  (device_id, chinfo_id, type, tagid, rtime, username, description)\n"
    "VALUES\n"
    "  (:device_id, :chinfo_id, :type, :tagid, :rtime, :username, :description)";
inline constexpr const char* LabelsDelete =
    "DELETE FROM labels\n"
    "WHERE\n"
    "  ID = :Old_ID";
inline constexpr const char* LabelsUpdate =
    "UPDATE labels\n"
    "SET\n"
    "  device_id = :device_id, chinfo_id = :chinfo_id, type = :type, tagid = :tagid, rtime = :rtime, username = "
    ":username, description = :description\n"
    "WHERE\n"
    "  ID = :Old_ID";
inline constexpr const char* LabelsRefresh =
    "SELECT device_id, chinfo_id, type, tagid, rtime, username, description FROM labels\n"
    "WHERE\n"
    "  ID = :ID";

inline constexpr const char* ReportTTLSelect =
    "SELECT \n"
    "  report.period, report.ntime, report.value, report.counter,\n"
    "  history_ch.description, history_ch.units, history_ch.prec,\n"
    "  device.name as devname, device.serial, device.model, \n"
    "  chinfo.name as chname, chinfo.ch_type as ch_type, chinfo.ch_index as ch_index, chinfo.s_type as s_type, "
    "chinfo.s_index as s_index\n"
    "FROM\n"
    "  history_ch JOIN chinfo ON history_ch.chinfo_id=chinfo.ID  \n"
    "  JOIN device ON device.id=chinfo.device_id\n"
    "  JOIN report ON report.chinfo_id=chinfo.ID\n"
    "WHERE\n"
    "  (ch_type BETWEEN :ch_type_l AND :ch_type_h)\n"
    "  AND (report.ntime >= :tbegin) AND (report.ntime < :tend)\n"
    "ORDER BY report.ntime, report.period";

}  // namespace Viewer::Sql
