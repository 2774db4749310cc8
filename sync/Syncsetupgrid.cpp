#include "sync/Syncsetupgrid.h"

#include <charconv>

#include "platform/Format.h"
#include "platform/IniFile.h"
#include "sync/Synclist.h"

namespace RegSynchronizer {

namespace {

using rtl::TGridBackground;
using rtl::TGridEditorKind;
using rtl::TGridHAlign;

const char* const Headers[SetupGridCols] = {"",       "Включено", "Интерфейс", "Подключение", "Адрес Modbus",
                                            "Таймаут, сек", "Данные", "Журнал", "Сумматоры", "Метки", "Описание"};

bool* SwitchOf(TSyncDeviceItem& E, int Col) {
    switch (Col) {
        case 1: return &E.Enabled;
        case 6: return &E.Data;
        case 7: return &E.EventLog;
        case 8: return &E.Report;
        case 9: return &E.Tags;
        default: return nullptr;
    }
}

std::uint32_t Bounded(const std::string& Text, std::uint32_t Min, std::uint32_t Max) {
    std::uint32_t value = 0;
    const auto [p, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), value);
    if (Text.empty() || ec != std::errc() || p != Text.data() + Text.size() || value < Min || value > Max)
        throw ESyncSetupValue(rtl::Format("Ошибка. Введите значение от %d до %d", static_cast<int>(Min), static_cast<int>(Max)));
    return value;
}

}  // namespace

int TSyncSetupGrid::RowCount() const { return SetupGridFixedRows + std::max(1, FList.Count()); }

int TSyncSetupGrid::EntryOf(int Row) const {
    const int entry = Row - SetupGridFixedRows;
    return entry >= 0 && entry < FList.Count() ? entry : -1;
}

void TSyncSetupGrid::DescribeCell(int Col, int Row, bool Focused, rtl::TGridCellLook& Look) {
    if (Row < SetupGridFixedRows) {
        Look.HAlign = TGridHAlign::Center;
        Look.WordWrap = Col == 4 || Col == 5;
        if (Row == 0) Look.Text = Col >= 6 && Col <= 9 ? "Загрузка" : Headers[Col];
        else if (Col >= 6 && Col <= 9) Look.Text = Headers[Col];
        return;
    }
    const int entry = EntryOf(Row);
    if (entry < 0) {
        if (!Focused) Look.Background = TGridBackground::ButtonFace;
        return;
    }
    TSyncDeviceItem& E = FList.Item(entry);
    if (bool* on = SwitchOf(E, Col)) {
        Look.CheckBox = true;
        Look.Checked = *on;
        Look.HAlign = TGridHAlign::Center;
        return;
    }
    switch (Col) {
        case 0:
            Look.Text = std::to_string(entry + 1);
            Look.HAlign = TGridHAlign::Center;
            break;
        case 2: Look.Text = E.Interface == 0 ? "RS-485" : "Ethernet"; break;
        case 3: Look.Text = E.Caption(); break;
        case 4:
            if (E.Interface == 0) Look.Text = std::to_string(E.Address);
            else if (!Focused) Look.Background = TGridBackground::ButtonFace;
            break;
        case 5: Look.Text = std::to_string((static_cast<std::uint64_t>(E.Timeout) + 999) / 1000); break;
        case 10: Look.Text = E.Description; break;
        default: break;
    }
}

bool TSyncSetupGrid::CreateEditor(int Col, int Row, rtl::TGridEditor& Editor) {
    const int entry = EntryOf(Row);
    if (entry < 0) return false;
    TSyncDeviceItem& E = FList.Item(entry);
    if (bool* on = SwitchOf(E, Col)) {
        Editor.Kind = TGridEditorKind::CheckBox;
        Editor.Checked = *on;
        return true;
    }
    Editor.Kind = TGridEditorKind::Text;
    switch (Col) {
        case 3:
            if (E.Interface != 1) return false;
            Editor.Text = E.Host;
            Editor.MaxLength = 255;
            return true;
        case 4:
            if (E.Interface != 0) return false;
            Editor.Text = std::to_string(E.Address);
            Editor.MaxLength = 3;
            Editor.DigitsOnly = true;
            return true;
        case 5:
            Editor.Text = std::to_string((static_cast<std::uint64_t>(E.Timeout) + 999) / 1000);
            Editor.MaxLength = 5;
            Editor.DigitsOnly = true;
            return true;
        case 10:
            Editor.Text = E.Description;
            return true;
        default: return false;
    }
}

void TSyncSetupGrid::StoreEditor(int Col, int Row, const rtl::TGridEditor& Editor) {
    const int entry = EntryOf(Row);
    if (entry < 0) return;
    TSyncDeviceItem& E = FList.Item(entry);
    if (bool* on = SwitchOf(E, Col)) {
        *on = Editor.Checked;
    } else if (Col == 3) {
        E.Host = Editor.Text;
    } else if (Col == 4) {
        E.Address = Bounded(Editor.Text, 1, 247);
    } else if (Col == 5) {
        // What the list's loader keeps: up to 200 000 ms.
        E.Timeout = Bounded(Editor.Text, 1, 200) * 1000;
    } else if (Col == 10) {
        E.Description = Editor.Text;
    } else {
        return;
    }
    FList.Modified = true;
}

void TSyncSetupGrid::ResizeEditor(int Col, int Row, rtl::TGridRect& Rect) {
    (void)Row;
    if (Col == 1 || (Col >= 6 && Col <= 9)) {
        Rect.X += 2;
        Rect.Width -= 2;
    }
}

bool TSyncSetupGrid::CanMoveRow(int From, int To) { return EntryOf(From) >= 0 && EntryOf(To) >= 0; }

void TSyncSetupGrid::ExchangeRows(int Row1, int Row2) {
    const int a = EntryOf(Row1), b = EntryOf(Row2);
    // The order is taken as dragged; the next load sorts again.
    if (a >= 0 && b >= 0) FList.Exchange(a, b);
}

void ApplyColumnWidths(const std::string& Stored, std::array<int, SetupGridCols>& Widths, int MinWidth) {
    std::size_t at = 0;
    for (int i = 0; i < SetupGridCols && at <= Stored.size() && !Stored.empty(); ++i) {
        const std::size_t comma = Stored.find(',', at);
        const std::string part = Stored.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        int width = 0;
        const auto [p, ec] = std::from_chars(part.data(), part.data() + part.size(), width);
        if (part.empty() || ec != std::errc() || p != part.data() + part.size() || width < MinWidth) return;
        Widths[static_cast<std::size_t>(i)] = width;
        if (comma == std::string::npos) return;
        at = comma + 1;
    }
}

std::string ColumnWidthsText(const std::array<int, SetupGridCols>& Widths) {
    std::string out;
    for (int w : Widths) out += (out.empty() ? "" : ",") + std::to_string(w);
    return out;
}

void ImportSyncList(TSyncList& List, const std::string& FileName) {
    rtl::TIniDocument file;
    file.Load(FileName);
    List.LoadFromIni(file);
    List.Modified = true;
}

void ExportSyncList(const TSyncList& List, const std::string& FileName) {
    rtl::TIniDocument file;
    List.SaveToIni(file);
    file.SaveUtf16(FileName);
}

}  // namespace RegSynchronizer
