#include "viewer/core/Devicedescgrid.h"

#include "archivemodel/Regdesc.h"

namespace Viewer {

namespace {

const char* const Arrow = "->";

}  // namespace

int TDeviceDescGrid::RowCount() const { return static_cast<int>(FDesc.Channels.size()) + 3; }

std::string TDeviceDescGrid::CellText(int Col, int Row) const {
    if (Row == 0) {
        static const char* const top[Cols] = {"", "источник", "", Arrow, "получатель"};
        return top[Col];
    }
    if (Row == 1) {
        static const char* const second[Cols] = {"", "описание", "сигнал", "", "описание"};
        return second[Col];
    }
    if (Row == RecorderRow) {
        switch (Col) {
            case 0: return "регистратор";
            case 1: return FDesc.CfgName;
            case 3: return Arrow;
            case 4: return FDesc.Name;
            default: return {};
        }
    }
    const std::size_t entry = static_cast<std::size_t>(Row - RecorderRow - 1);
    if (entry >= FDesc.Channels.size()) return {};
    const auto& rec = FDesc.Channels[entry];
    switch (Col) {
        case 0: return RegArchive::TRegDesc::GetChannelText(rec);
        case 1: return rec.CfgName;
        case 2: return rec.Info;
        case 3: return Arrow;
        case 4: return rec.Name;
        default: return {};
    }
}

void TDeviceDescGrid::DescribeCell(int Col, int Row, bool Focused, rtl::TGridCellLook& Look) {
    Look.Text = CellText(Col, Row);
    if (Row < FixedRows) {
        Look.HAlign = rtl::TGridHAlign::Center;
        return;
    }
    if (Col == 3) {
        Look.ButtonLook = true;
        Look.HAlign = rtl::TGridHAlign::Center;
    } else if ((Col == 1 || Col == 2) && !Focused) {
        Look.Background = rtl::TGridBackground::ButtonFace;
    }
}

bool TDeviceDescGrid::CreateEditor(int Col, int Row, rtl::TGridEditor& Editor) {
    if (Row < FixedRows || Col < FixedCols || Row >= RowCount()) return false;
    if (Col == 3) {
        Editor.Kind = rtl::TGridEditorKind::Button;
        Editor.Text = Arrow;
        return true;
    }
    Editor.Kind = rtl::TGridEditorKind::Text;
    Editor.Text = CellText(Col, Row);
    Editor.ReadOnly = Col != 4;
    if (Col == 4) Editor.MaxLength = MaxNameLength;
    return true;
}

void TDeviceDescGrid::StoreEditor(int Col, int Row, const rtl::TGridEditor& Editor) {
    if (Col != 4 || Row < RecorderRow) return;
    if (Row == RecorderRow) {
        FDesc.Name = Editor.Text;
        return;
    }
    const std::size_t entry = static_cast<std::size_t>(Row - RecorderRow - 1);
    if (entry < FDesc.Channels.size()) FDesc.Channels[entry].Name = Editor.Text;
}

void TDeviceDescGrid::CopySource(int buttonRow) {
    if (buttonRow == 0) {
        FDesc.Name = FDesc.CfgName;
    } else {
        const std::size_t entry = static_cast<std::size_t>(buttonRow - 1);
        if (entry >= FDesc.Channels.size()) return;
        FDesc.Channels[entry].Name = FDesc.Channels[entry].CfgName;
    }
    if (OnChanged) OnChanged(4, RecorderRow + buttonRow);
}

void TDeviceDescGrid::EditorButtonClick(int Col, int Row, rtl::TGridEditor& Editor) {
    if (Col != 3 || Row < RecorderRow) return;
    CopySource(Row - RecorderRow);
    Editor.Text = Arrow;
}

}  // namespace Viewer
