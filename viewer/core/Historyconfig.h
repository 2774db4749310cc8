#pragma once
// The view editor's work on the four lists of a view (analog, discrete and
// totaliser channels, event-log recorders): adding through the pickers and
// the channel display dialogs, editing one row or several at once,
// deleting by the grid's selection and moving by the order column. Every
// change is posted at once, inside the transaction of the window that
// opened the editor. The windows are asked through THistoryConfigWindows
// and the questions and errors go through the prompt interface, so that
// the whole sequence runs with scripted answers. Window thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "viewer/core/Rowsetedit.h"

class TRegConfig;

namespace RegArchive {
class TRegCfgImp;
}

namespace Viewer {

class TDataModule1;

// A colour value with no colour of its own.
inline constexpr std::uint32_t NoColor = 0x1FFFFFFF;

enum class TViewList { Analog, Discrete, Totaliser, EventLog };

// A grid's multi-row selection when an action starts: select-all, or the
// keys of the marked rows in the order they were marked (none: only the
// current row counts).
struct TGridSelection {
    bool All = false;
    std::vector<std::int64_t> Marked;
};

// The windows the list actions open.
class THistoryConfigWindows {
public:
    virtual ~THistoryConfigWindows() = default;
    // The channel select dialog over kinds typeLo..typeHi with several
    // channels allowed and the recorder free; the picked chinfo ids in the
    // order returned and the state of its box "Единые параметры для всех
    // выбранных каналов". False on Cancel.
    virtual bool SelectChannels(int typeLo, int typeHi, std::vector<std::int64_t>& channels, bool& sameParams) = 0;
    // The list's channel display dialog on the editor's pending row (left
    // pending); colour in and out, NoColor for none (the totaliser dialog
    // has no colour). True on OK.
    virtual bool EditChannel(TViewList list, TRowSetEditor& editor, std::uint32_t& colour) = 0;
    // The device select dialog: several devices, or one preselected on
    // `preselect`. True on OK; the ids may still be empty.
    virtual bool SelectDevices(bool several, std::int64_t preselect, std::vector<std::int64_t>& devices) = 0;
    // Drops the grid's multi-row selection before rows are added.
    virtual void ClearSelection(TViewList list) = 0;
};

// The field list a new row copies from the current one.
const char* CopiedFields(TViewList list);
// The fields an analog edit carries over to the other selected rows.
inline constexpr const char* SharedAnalogFields = "prec;lowvalue;highvalue;units;color;description";

// The UPDATE that writes `fields` to other rows: "UPDATE history_ch\nSET\n",
// each field as "%0:s = :%0:s" joined by ", ", "\n", then the condition.
std::string MultiRowUpdateSQL(const std::vector<std::string>& fields, const std::string& condition);
// The conditions of that statement: one marked row by :id, or every row of
// the view (:history_id) whose channel is of the analog kinds.
extern const char* const MarkedRowCondition;
extern const char* const ViewAnalogRowsCondition;

// The order number a new row of `table` takes where the insert statement
// computes none: one above the table's largest, 0 for an empty table.
std::int64_t NextOrderIndex(Db::TConnection& connection, const std::string& table);

class THistoryConfig {
public:
    THistoryConfig(TDataModule1& module, THistoryConfigWindows& windows);
    THistoryConfig(const THistoryConfig&) = delete;
    THistoryConfig& operator=(const THistoryConfig&) = delete;

    TRowSetEditor& Editor(TViewList list);
    void OpenLists();
    void CloseLists() noexcept;

    // Enabling of the list actions.
    bool CanAdd(TViewList list);
    bool CanEdit(TViewList list);
    bool CanMoveUp(TViewList list);
    bool CanMoveDown(TViewList list);
    bool CanAddFromConfig();

    // Each shows its own failures and leaves no insert or edit pending.
    void Add(TViewList list);
    void Edit(TViewList list, const TGridSelection& selection);
    // Asks by the selection (No preselected; only Yes deletes).
    void DeleteSelectedRows(TViewList list, const TGridSelection& selection);
    // direction <= 0 up, else down; nothing at the list's end.
    void Move(TViewList list, int direction);

    // The ticked entries of `imp` into the edited view, then the four lists
    // re-read. Raises what the writer raises.
    void WriteConfigChannels(RegArchive::TRegCfgImp& imp, const TRegConfig& config);
    // The edited view's name as it stands in the edit.
    std::string ViewName();

private:
    void AddChannels(TViewList list);
    void AddDevices();
    void EditChannelRow(TViewList list, const TGridSelection& selection);
    void EditDeviceRow();
    void PostNew(TRowSetEditor& editor);
    void CopyToSelected(const std::vector<Db::TField>& before, const TGridSelection& selection);
    std::int64_t ViewId();

    TDataModule1& FModule;
    THistoryConfigWindows& FWindows;
};

}  // namespace Viewer
