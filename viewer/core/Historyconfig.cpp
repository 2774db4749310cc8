/*
 * Runs the add, edit, delete and move actions on a view's four lists, each backed by a row editor
 * of the data module. Adding and editing ask the windows for the user's choices, change the
 * editor's pending row and post it; carrying an edit over to other rows goes past the editor with
 * a direct UPDATE. These actions run their database work inside Guarded, which drops the pending
 * row and shows the error. OpenLists has to come first, since the actions work on open datasets,
 * and CloseLists ends that period. What differs between the lists, such as channel kinds and
 * question texts, sits in one table.
 */
#include "viewer/core/Historyconfig.h"

#include "archivemodel/Regcfgimp.h"
#include "base/Prompt.h"
#include "base/Regdevroutines.h"
#include "model/Regconfig.h"
#include "platform/Format.h"
#include "viewer/core/Datamodule.h"
#include "viewer/core/Importstatements.h"

namespace Viewer {

namespace {

// What sets one list apart from the others. TypeLo and TypeHi bound the channel kinds offered when
// adding; the event log picks devices instead and does not use them.
struct TListTraits {
    int TypeLo, TypeHi;
    const char* Copied;      // what a new row takes from the current one
    const char* NameField;   // what the delete question names
    const char* AskOne;
    const char* Some[3];  // "Удалить N ...?": the word as many, one, few
    const char* AskAll;
};

const TListTraits& Traits(TViewList list) {
    // Indexed by the numeric value of TViewList, so the rows must stay in the enum's order.
    static const TListTraits traits[] = {
        {0, 1, "lowvalue;highvalue;prec;units;description;color;gridmode;gridparam;loff;uoff", "chname",
         "Удалить канал %s?", {"каналов", "канал", "канала"}, "Удалить все каналы?"},
        {2, 3, "description;color", "chname", "Удалить канал %s?", {"каналов", "канал", "канала"},
         "Удалить все каналы?"},
        {4, 5, "prec;units;description", "chname", "Удалить канал %s?", {"каналов", "канал", "канала"},
         "Удалить все каналы?"},
        {0, 0, "", "devname", "Удалить устройство %s?", {"устройств", "устройство", "устройства"},
         "Удалить все устройства?"},
    };
    return traits[static_cast<int>(list)];
}

// Splits at semicolons: "description;color" gives two names. An empty text gives an empty list,
// and a semicolon at the very end adds no empty name.
std::vector<std::string> FieldList(std::string_view text) {
    std::vector<std::string> out;
    while (!text.empty()) {
        const std::size_t end = text.find(';');
        out.emplace_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return out;
}

// The current row's values of the fields, as the edit buffer or the row holds them.
std::vector<Db::TField> Remember(TRowSetEditor& e, const std::vector<std::string>& fields, bool fromBuffer) {
    std::vector<Db::TField> out;
    for (const std::string& f : fields) {
        Db::TField& v = out.emplace_back(f);
        // Assigning through the TValue base copies the value alone, so the entry keeps the name it
        // was created with and Restore can find its field by it.
        static_cast<Db::TValue&>(v) = fromBuffer ? e.FieldByName(f) : e.Set().FieldByName(f);
    }
    return out;
}

void Restore(TRowSetEditor& e, const std::vector<Db::TField>& values) {
    for (const Db::TField& v : values) static_cast<Db::TValue&>(e.FieldByName(v.Name())) = v;
}

// Whether the buffer differs from the row it was taken from.
bool Modified(TRowSetEditor& e) {
    const RegArchive::TRegDataSet& set = e.Set();
    for (const std::string& name : set.ColumnNames())
        if (!ImportSql::SameValue(e.FieldByName(name), set.FieldByName(name))) return true;
    return false;
}

// NULL and NoColor stand for each other here and in StoreColour, so a row without colour that
// passes through a dialog unchanged stays NULL and does not count as modified.
std::uint32_t RowColour(const Db::TValue& v) {
    return v.IsNull() ? NoColor : static_cast<std::uint32_t>(v.AsLargeInt());
}

// The picked colour into the row: written only when it changed, emptied
// for no colour.
void StoreColour(TRowSetEditor& e, std::uint32_t colour) {
    Db::TField& field = e.FieldByName("color");
    if (colour == NoColor) {
        if (!field.IsNull()) field.SetNullValue();
    } else if (field.IsNull() || static_cast<std::uint32_t>(field.AsLargeInt()) != colour) {
        field.SetIntValue(colour);
    }
}

// Runs an action; a failure cancels what is pending and is shown.
template <class F>
void Guarded(TRowSetEditor& e, F&& action) {
    // The cancel comes before the message, so no half-done insert or edit is pending while the
    // error is on screen. The exception ends here, and code after the call still runs.
    try {
        action();
    } catch (const std::exception& error) {
        e.Cancel();
        Prompt().ShowException(error);
    }
}

}  // namespace

const char* CopiedFields(TViewList list) { return Traits(list).Copied; }

const char* const MarkedRowCondition = "WHERE\n  id = :id\n";
// Kinds 0 and 1 are the same range the analog row of the traits table offers; the two have to
// change together.
const char* const ViewAnalogRowsCondition =
    "WHERE\n  history_id = :history_id AND chinfo_id IN (SELECT ID FROM chinfo WHERE ch_type=0 OR ch_type=1)\n";

// For the fields prec and units the middle part reads "prec = :prec, units = :units". Each
// parameter carries its field's name, which is how CopyToSelected binds them. The list must not be
// empty, or SET would have nothing to assign.
std::string MultiRowUpdateSQL(const std::vector<std::string>& fields, const std::string& condition) {
    std::string sql = "UPDATE history_ch\nSET\n";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) sql += ", ";
        sql += rtl::Format("%0:s = :%0:s", fields[i]);
    }
    return sql + "\n" + condition;
}

std::int64_t NextOrderIndex(Db::TConnection& connection, const std::string& table) {
    Db::TQuery q(&connection);
    q.SetSQL("SELECT max(vindex) FROM " + table);
    q.Open();
    // max() over an empty table still returns one row, holding NULL, so both that and a missing
    // row give 0. With a largest index of 7 the result is 8.
    const std::int64_t next = q.Eof() || q.Fields(0).IsNull() ? 0 : q.Fields(0).AsLargeInt() + 1;
    q.Close();
    return next;
}

// Both references are kept, so the module and the windows must outlive this object.
THistoryConfig::THistoryConfig(TDataModule1& module, THistoryConfigWindows& windows)
    : FModule(module), FWindows(windows) {}

TRowSetEditor& THistoryConfig::Editor(TViewList list) {
    switch (list) {
        case TViewList::Analog: return FModule.dsAnCh;
        case TViewList::Discrete: return FModule.dsDnCh;
        case TViewList::Totaliser: return FModule.dsTTLCh;
        case TViewList::EventLog: break;
    }
    return FModule.dsEvent;
}

void THistoryConfig::OpenLists() {
    for (TViewList l : {TViewList::Analog, TViewList::Discrete, TViewList::Totaliser, TViewList::EventLog})
        Editor(l).Set().Open();
}

// Pending changes are dropped, not posted, before each dataset closes. Being noexcept, an
// exception escaping from either call would end the program.
void THistoryConfig::CloseLists() noexcept {
    for (TViewList l : {TViewList::Analog, TViewList::Discrete, TViewList::Totaliser, TViewList::EventLog}) {
        Editor(l).Cancel();
        Editor(l).Set().Close();
    }
}

bool THistoryConfig::CanAdd(TViewList list) { return Editor(list).Set().Active(); }

// The open check comes first, so a closed dataset is never asked whether it is empty.
bool THistoryConfig::CanEdit(TViewList list) { return CanAdd(list) && !Editor(list).Set().IsEmpty(); }

bool THistoryConfig::CanMoveUp(TViewList list) { return CanEdit(list) && Editor(list).Position() > 0; }

bool THistoryConfig::CanMoveDown(TViewList list) {
    TRowSetEditor& e = Editor(list);
    // Positions count from 0: with three rows the last is at 2, and 2 + 1 < 3 fails, so it cannot
    // move down.
    return CanEdit(list) && e.Position() + 1 < static_cast<std::ptrdiff_t>(e.RowCount());
}

bool THistoryConfig::CanAddFromConfig() { return FModule.qView.Active(); }

std::int64_t THistoryConfig::ViewId() { return FModule.qView.FieldByName("id").AsLargeInt(); }

std::string THistoryConfig::ViewName() {
    TRowSetEditor& view = FModule.dsView;
    // While the view row is being edited or inserted, its name is taken from the buffer, so a name
    // typed but not yet posted is what the caller gets.
    return view.State() == TEditState::Browse ? view.Set().FieldByName("name").AsString()
                                               : view.FieldByName("name").AsString();
}

void THistoryConfig::PostNew(TRowSetEditor& editor) {
    // Only the SQLite statements compute the order number; elsewhere the
    // rows would all carry none and could not be moved.
    Db::TConnection& c = *editor.Set().Connection();
    // The number is read just before each post, so rows added in a series follow one another: with
    // a largest index of 4 they get 5, then 6.
    if (c.ProviderName() == Db::SQLServerProviderName)
        editor.FieldByName("vindex").SetIntValue(
            NextOrderIndex(c, &editor == &FModule.dsEvent ? "history_event" : "history_ch"));
    editor.Post();
}

void THistoryConfig::Add(TViewList list) {
    TRowSetEditor& e = Editor(list);
    Guarded(e, [&] {
        if (list == TViewList::EventLog)
            AddDevices();
        else
            AddChannels(list);
    });
}

// The flag `same` decides how often the display dialog appears: once for the whole batch, or once
// per picked channel. With three channels and `same` set, one dialog's values go into three rows
// that differ in chinfo_id and, where it is set, the order number.
void THistoryConfig::AddChannels(TViewList list) {
    TRowSetEditor& e = Editor(list);
    const TListTraits& t = Traits(list);
    const std::vector<std::string> fields = FieldList(t.Copied);
    FWindows.ClearSelection(list);
    std::vector<Db::TField> values;
    const bool copy = !e.Set().IsEmpty();
    // Taken from the stored row before the insert starts, because the new row is to begin as a
    // copy of the current one. An empty list has nothing to copy.
    if (copy) values = Remember(e, fields, false);
    e.Insert();
    if (copy) Restore(e, values);
    std::vector<std::int64_t> channels;
    bool same = false;
    if (!FWindows.SelectChannels(t.TypeLo, t.TypeHi, channels, same) || channels.empty()) {
        e.Cancel();
        return;
    }
    const bool coloured = list != TViewList::Totaliser;
    auto show = [&] {
        std::uint32_t colour = coloured ? RowColour(e.FieldByName("color")) : NoColor;
        if (!FWindows.EditChannel(list, e, colour)) return false;
        if (coloured) StoreColour(e, colour);
        return true;
    };
    if (same && !show()) {
        e.Cancel();
        return;
    }
    // The row is not posted yet, so the values entered in the dialog are read from the buffer.
    if (same) values = Remember(e, fields, true);
    for (std::size_t i = 0; i < channels.size(); ++i) {
        if (!same && !show()) {
            e.Cancel();  // the rows posted before stay
            break;
        }
        // Remembering after each dialog lets the next channel's dialog start from what was just
        // entered.
        if (!same) values = Remember(e, fields, true);
        e.FieldByName("chinfo_id").SetIntValue(channels[i]);
        PostNew(e);
        // No insert is started after the last channel, so nothing stays pending when the loop
        // ends.
        if (i + 1 < channels.size()) {
            e.Insert();
            Restore(e, values);
        }
    }
    e.Set().Refresh();
}

void THistoryConfig::AddDevices() {
    TRowSetEditor& e = FModule.dsEvent;
    FWindows.ClearSelection(TViewList::EventLog);
    e.Insert();
    std::vector<std::int64_t> devices;
    if (!FWindows.SelectDevices(true, -1, devices) || devices.empty()) {
        e.Cancel();
        return;
    }
    // The pending row from the insert above takes the first device; each further device gets a
    // fresh one.
    for (std::size_t i = 0; i < devices.size(); ++i) {
        e.FieldByName("device_id").SetIntValue(devices[i]);
        PostNew(e);
        if (i + 1 < devices.size()) e.Insert();
    }
    e.Set().Refresh();
}

void THistoryConfig::Edit(TViewList list, const TGridSelection& selection) {
    TRowSetEditor& e = Editor(list);
    Guarded(e, [&] {
        if (list == TViewList::EventLog)
            EditDeviceRow();
        else
            EditChannelRow(list, selection);
    });
}

void THistoryConfig::EditChannelRow(TViewList list, const TGridSelection& selection) {
    TRowSetEditor& e = Editor(list);
    e.Edit();
    const bool coloured = list != TViewList::Totaliser;
    // Taken before the dialog can change the buffer, so that CopyToSelected can later tell which
    // shared fields the user altered.
    const std::vector<Db::TField> before = Remember(e, FieldList(SharedAnalogFields), true);
    std::uint32_t colour = coloured ? RowColour(e.FieldByName("color")) : NoColor;
    if (!FWindows.EditChannel(list, e, colour)) {
        e.Cancel();
        return;
    }
    // The colour travels outside the buffer, so it has to be stored before the comparison, or a
    // change of colour alone would be discarded.
    if (coloured) StoreColour(e, colour);
    if (!Modified(e)) {
        e.Cancel();
        return;
    }
    e.Post();
    if (list == TViewList::Analog && (selection.All || !selection.Marked.empty())) CopyToSelected(before, selection);
}

// Carries over only the fields that this edit changed. If prec went from 2 to 3 on row 11 while
// rows 10, 11 and 12 are marked, rows 10 and 12 get prec 3 and keep their own units, limits and
// colour. Called after the post, so the dataset's row already holds the new values.
void THistoryConfig::CopyToSelected(const std::vector<Db::TField>& before, const TGridSelection& selection) {
    TRowSetEditor& e = FModule.dsAnCh;
    RegArchive::TRegDataSet& set = e.Set();
    const std::int64_t edited = set.FieldByName("ID").AsLargeInt();
    std::vector<const Db::TValue*> changed;
    std::vector<std::string> names;
    for (const Db::TField& old : before) {
        const Db::TValue& now = set.FieldByName(old.Name());
        if (!ImportSql::SameValue(now, old)) {
            // The pointer refers to a value of the dataset's current row, so the values are bound
            // before the refresh below replaces the rows.
            changed.push_back(&now);
            names.push_back(old.Name());
        }
    }
    if (names.empty()) return;
    Db::TQuery q(set.Connection());
    q.SetSQL(MultiRowUpdateSQL(names, selection.All ? ViewAnalogRowsCondition : MarkedRowCondition));
    for (std::size_t i = 0; i < names.size(); ++i) BindFieldValue(q.ParamByName(names[i]), *changed[i]);
    // With select-all one statement covers the whole view, including the edited row, which just
    // receives its own values again. Marked rows take one execution each, with only the id
    // rebound.
    if (selection.All) {
        q.ParamByName("history_id").SetLargeInt(ViewId());
        q.Execute();
    } else {
        for (std::int64_t id : selection.Marked) {
            if (id == edited) continue;
            q.ParamByName("id").SetLargeInt(id);
            q.Execute();
        }
    }
    set.Refresh();
    // The refresh may move the cursor, so it is put back on the edited row.
    set.Locate("ID", edited);
}

void THistoryConfig::EditDeviceRow() {
    TRowSetEditor& e = FModule.dsEvent;
    e.Edit();
    std::vector<std::int64_t> devices;
    if (!FWindows.SelectDevices(false, e.FieldByName("device_id").AsLargeInt(), devices) || devices.empty()) {
        e.Cancel();
        return;
    }
    // A row holds one device, so only the first id counts even if the dialog returns more.
    e.FieldByName("device_id").SetIntValue(devices.front());
    e.Post();
    e.Set().Refresh();
}

void THistoryConfig::DeleteSelectedRows(TViewList list, const TGridSelection& selection) {
    TRowSetEditor& e = Editor(list);
    const TListTraits& t = Traits(list);
    if (!e.Set().Active() || e.Set().IsEmpty()) return;
    std::string question;
    if (selection.All)
        question = t.AskAll;
    else if (selection.Marked.size() >= 2)
        question = "Удалить " +
                   PluralCount(static_cast<unsigned>(selection.Marked.size()), t.Some[0], t.Some[1], t.Some[2]) + "?";
    else
        question = rtl::Format(t.AskOne, e.Set().FieldByName(t.NameField).AsString());
    if (Prompt().AskYesNoCancel(question) != TPromptAnswer::Yes) return;
    RegArchive::TRegDataSet& set = e.Set();
    // Keeps the attached controls from following every single deletion. Guarded swallows the
    // failures it reports, so the matching EnableControls is reached after an error too.
    set.DisableControls();
    Guarded(e, [&] {
        if (selection.All) {
            // Deleting the first row until none is left needs no list of keys. An exception leaves
            // the loop, so a row that cannot be deleted does not make it spin.
            while (!set.IsEmpty()) {
                e.GotoPosition(0);
                e.Delete();
            }
        } else if (selection.Marked.empty()) {
            e.Delete();
        } else {
            for (std::int64_t id : selection.Marked)
                if (set.Locate(e.KeyField(), id)) e.Delete();
        }
    });
    set.EnableControls();
}

void THistoryConfig::Move(TViewList list, int direction) {
    TRowSetEditor& e = Editor(list);
    Guarded(e, [&] { FModule.SwapOrderField(e, "vindex", direction); });
}

void THistoryConfig::WriteConfigChannels(RegArchive::TRegCfgImp& imp, const TRegConfig& config) {
    // Not wrapped in Guarded: an exception goes to the caller and the refreshes are skipped. The
    // import gets the view's id but no editor, so the open lists are re-read to show its rows.
    imp.CreateViews(config, ViewId());
    for (TViewList l : {TViewList::Analog, TViewList::Discrete, TViewList::Totaliser, TViewList::EventLog})
        Editor(l).Set().Refresh();
}

}  // namespace Viewer
