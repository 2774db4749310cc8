/*
 * Shows the discrete inputs of a configuration as a grid with two rows per channel, one for each
 * event, and lets the user edit, copy, swap and check them. SetConfig comes first: it stores the
 * configuration that everything else reads and lays out the columns for the device's firmware.
 * Typed cells go from CreateEditor to StoreEditor, while button cells change the configuration in
 * EditorButtonClick, mostly through menus whose chosen tag is decoded there. Changes go straight
 * into the shared configuration, and the host is then told which rows to repaint. Validate works
 * on the same data and stops at the first finding the user does not wave through.
 */
#include "configurator/core/Configdiframe.h"

#include <algorithm>
#include <cmath>

#include "base/cp1251.h"
#include "platform/Format.h"
#include "platform/StringTable.h"

namespace Configurator {

namespace {

// Each %.*f takes its precision as an argument of its own, so Validate passes a 1 before either
// number of seconds.
const rtl::StringTable DIFrameTexts({
    {1836, "Канал %s: для правильной работы уставки №%u (%s)\nтребуется ввести в поле \"Задержка выкл.\" время,\n"
           "в течение которого будет выполняться действие (значение от %.*f до %.*f сек).\r\n"
           "Перейти к вводу параметра?"},
});

// The position in these lists is the protocol number stored in the configuration and put into the
// menu tags, so entries must not be reordered.
const char* const DISerialProtocolTexts[] = {"Modbus RTU", "RNet", "Owen"};
const char* const DIEthProtocolTexts[] = {"Modbus TCP", "Modbus UDP"};
// Indexed by the event type code. Codes 2 to 4, the two transitions and the change of level, are
// those for which Validate may ask for an off delay.
const char* const DIEventModeDescriptions[] = {
    "Высокий лог. уровень", "Низкий лог. уровень", "Переход из низкого в высокий уровень",
    "Переход из высокого в низкий уровень", "Изменение уровня", "Обрыв сенсора/линии", "Замыкание сенсора/линии",
    "Обрыв или Замыкание сенсора/линии"};

// Both header rows follow the column order. The empty titles next to a filled one lie under its
// span: the signal title covers two columns and the event title the last eight.
const char* const DIHeader0[TDIFrameModel::colCount] = {"", "Сигнал", "", "Выражение", "Описание", "Событие",
                                                        "", "", "", "", "", "", ""};
const char* const DIHeader1[TDIFrameModel::colCount] = {
    "", "тип", "параметры", "", "", "№", "тип", "журнал", "режим ПТД", "Задержка вкл., сек", "Задержка выкл., сек",
    "действие 1", "действие 2"};

// The array's length is deduced, so a number beyond the list shows as itself: serial protocol 3
// gives "{3}" instead of reading past the end.
template <std::size_t N>
std::string DIListText(unsigned index, const char* const (&texts)[N]) {
    return index < N ? texts[index] : rtl::Format("{%d}", int(index));
}

// Only the low byte holds the type; the rest of the job is ignored, so 0x0105 counts as type 5.
bool IsSwitchingOnJob(TRegJob job) {
    const unsigned type = job & 0xFF;
    return type == 5 || type == 9 || type == 16 || type == 22;
}

}  // namespace

// Taking the shorter of the two lists keeps each channel number below the count valid in both. A
// null configuration gives 0, on which SetConfig and Validate rely.
unsigned TDIFrameModel::Count() const {
    return FConfig ? unsigned(std::min(FConfig->DI.size(), FConfig->Info.DIChannels.size())) : 0;
}

// With two header rows, row 5 is channel 1 and its second event: (5 - 2) / 2 = 1, remainder 1.
// Header rows are refused before the subtraction, whose negative result would turn into a huge
// unsigned number. The outputs mean something only when the result is true.
bool TDIFrameModel::Locate(int row, unsigned& ch, unsigned& ev) const {
    if (!FConfig || row < FixedRows) return false;
    ch = unsigned(row - FixedRows) / 2;
    ev = unsigned(row - FixedRows) % 2;
    return ch < Count();
}

std::uint8_t TDIFrameModel::ModeOf(unsigned ch) const { return FConfig->DI[ch].GetSignalType(); }

bool TDIFrameModel::HasExpression(unsigned ch) const { return FConfig->Info.HasDIExpression(ModeOf(ch) != 0); }

bool TDIFrameModel::Supports(unsigned ch, std::uint8_t mode) const {
    return FConfig->Info.DIChannels[ch].SupportsMode(mode);
}

// The list of names is not part of the count, so it can be shorter than the channels; the number
// in braces then stands in.
std::string TDIFrameModel::ChannelName(unsigned ch) const {
    const auto& names = FConfig->Info.DINames;
    return int(ch) < names.Count() ? names[int(ch)] : rtl::Format("{%u}", ch);
}

void TDIFrameModel::SetConfig(TRegConfig* config) {
    FConfig = config;
    // Without channels the former layout stays, and a null configuration leaves here before it is
    // dereferenced.
    if (Count() == 0) return;
    const TRegInfo& info = config->Info;
    const std::uint32_t version = info.FirmwareVersion;
    FLayout.ClearSpans();
    FLayout.SetSize(colCount, 2 * int(Count()) + FixedRows);
    FLayout.SetFixed(1, FixedRows);
    // Name, parameters and label belong to the channel and not to an event, so each of these cells
    // covers both rows.
    for (int c = 0; c < int(Count()); ++c)
        for (int col : {colName, colParams, colLabel}) FLayout.SetCellSpan(col, FixedRows + 2 * c, 1, 2);
    const int w = FLayout.DefaultColWidth();
    FLayout.SetColWidth(colName, 45);
    FLayout.SetColWidth(colSignal, 76);
    // A column the firmware lacks gets width 0 instead of being removed, so the column numbers
    // hold for every device.
    FLayout.SetColWidth(colParams, version >= RegVersion(1, 10, 0) ? 2 * w : 0);
    FLayout.SetColWidth(colExpr, version >= RegVersion(2, 1, 51) ? 2 * w : 0);
    FLayout.SetColWidth(colLabel, 2 * w);
    FLayout.SetRowHeight(1, 34);  // the delay headers take two lines
    FLayout.SetCellSpan(colName, 0, 1, 2);
    FLayout.SetCellSpan(colSignal, 0, 2, 1);
    FLayout.SetCellSpan(colExpr, 0, 1, 2);
    FLayout.SetCellSpan(colLabel, 0, 1, 2);
    FLayout.SetCellSpan(colEventNo, 0, 8, 1);
    FLayout.SetColWidth(colEventNo, 25);
    FLayout.SetColWidth(colLogMode, info.HasEventLogOptions() ? w : 0);
    FLayout.SetColWidth(colAckMode, info.HasEventLogOptions() ? w : 0);
    // A default width of 64 gives 102, the fraction being cut off; without off delays both delay
    // columns vanish.
    const int delay = info.HasEventOffDelay() ? int(std::trunc(1.6 * w)) : 0;
    FLayout.SetColWidth(colOnDelay, delay);
    FLayout.SetColWidth(colOffDelay, delay);
}

std::string TDIFrameModel::SignalText(unsigned ch) const {
    const TRegDIConfig& di = FConfig->DI[ch];
    const auto& info = FConfig->Info.DIChannels[ch];
    // Modes 2 and 6 are named by their protocol, the others by the device's own mode name. Mode 8,
    // modes from 12 up and an index beyond the names give an empty text; SignalMenu leaves the
    // same modes out.
    switch (const std::uint8_t mode = ModeOf(ch)) {
        case 2: return DIListText(di.SerialProtocol, DISerialProtocolTexts);
        case 6: return DIListText(di.EthProtocol, DIEthProtocolTexts);
        default:
            if (mode == 8 || mode >= 12 || di.ModeIndex >= info.ModeNames.size()) return {};
            return info.ModeNames[di.ModeIndex];
    }
}

// ---- Drawing ----

void TDIFrameModel::DescribeCell(int col, int row, bool focused, rtl::TGridCellLook& look) {
    if (!FConfig || col < 0 || col >= colCount) return;
    look.HAlign = rtl::TGridHAlign::Center;
    if (row < FixedRows) {
        look.Text = row == 0 ? DIHeader0[col] : DIHeader1[col];
        look.WordWrap = row == 1;
        return;
    }
    const unsigned ch = unsigned(row - FixedRows) / 2, ev = unsigned(row - FixedRows) % 2;
    // Rows below the last channel stay empty, and the configuration is not indexed for them.
    if (ch >= Count()) {
        look.HAlign = rtl::TGridHAlign::Left;
        return;
    }
    if (col == colName) {
        look.VAlign = rtl::TGridVAlign::Top;
        look.Text = ChannelName(ch);
        return;
    }
    // Left is only the default: DescribeData centres buttons and the event number afterwards.
    look.HAlign = rtl::TGridHAlign::Left;
    DescribeData(col, ch, ev, focused, look);
    if (col >= colEventNo) PaintEventCell(look, FConfig->DI[ch].Events[ev], col == colEventNo, focused);
}

void TDIFrameModel::DescribeData(int col, unsigned ch, unsigned ev, bool focused, rtl::TGridCellLook& look) const {
    const TRegDIConfig& di = FConfig->DI[ch];
    const TRegChannelEvent& event = di.Events[ev];
    const auto button = [&](std::string text) {
        look.Text = std::move(text);
        look.ButtonLook = true;
        look.HAlign = rtl::TGridHAlign::Center;
    };
    switch (col) {
        case colSignal:
            // A channel has one signal for both events, so the second row is grey, and
            // CreateEditor refuses an editor there.
            if (ev == 0)
                button(SignalText(ch));
            else
                GreyCell(look, focused);
            return;
        case colParams: {
            rtl::TStringList lines;
            if (DescribeDI(*FConfig, ch, lines, false, false, true)) {
                look.Text = JoinStrings(lines, "; ");
                look.WordWrap = true;
                look.VAlign = rtl::TGridVAlign::Top;
            } else {
                GreyCell(look, focused);
            }
            return;
        }
        case colExpr:
            // The same condition decides in CreateEditor, so a grey cell cannot be edited. The
            // text is held in CP1251 and shown in UTF-8; StoreEditor converts it back.
            if (ev == 0 && HasExpression(ch)) {
                look.Text = cp1251_to_utf8(di.Expression);
                look.WordWrap = true;
            } else {
                GreyCell(look, focused);
            }
            return;
        case colLabel:
            look.Text = di.Label;
            look.WordWrap = true;
            look.VAlign = rtl::TGridVAlign::Top;
            return;
        case colEventNo:
            look.Text = ev == 0 ? "1" : "2";
            look.HAlign = rtl::TGridHAlign::Center;
            return;
        case colEventType: return button(FConfig->Info.DIChannels[ch].GetModeName(event.EventType()));
        case colLogMode:
        case colAckMode:
        case colOnDelay:
        case colOffDelay:
        case colAction1:
        // The event cell is found by subtraction, so the columns from the log mode to the second
        // action must stand in the same order as TEventCell.
        case colAction2: return DescribeEventCell(*FConfig, event, TEventCell(col - colLogMode), focused, look);
        default: return;
    }
}

// ---- Editors ----

bool TDIFrameModel::CreateEditor(int col, int row, rtl::TGridEditor& e) {
    unsigned ch = 0, ev = 0;
    if (col < 1 || !Locate(row, ch, ev)) return false;
    const TRegInfo& info = FConfig->Info;
    const TRegDIConfig& di = FConfig->DI[ch];
    const TRegChannelEvent& event = di.Events[ev];
    using K = rtl::TGridEditorKind;
    const auto button = [&](std::string text) {
        e.Kind = K::Button;
        e.Text = std::move(text);
        return true;
    };
    switch (col) {
        case colSignal: return ev == 0 && button(SignalText(ch));
        case colExpr:
            if (ev != 0 || !HasExpression(ch)) return false;
            e.Kind = K::ButtonEdit;
            e.MaxLength = info.MaxExpressionLength;
            e.Text = cp1251_to_utf8(di.Expression);
            return true;
        // Either row of the channel opens the same label, as the cell spans both.
        case colLabel:
            e.Kind = K::Text;
            e.MaxLength = info.GetMaxDescriptionLength();
            e.Text = di.Label;
            return true;
        case colEventType: return button(info.DIChannels[ch].GetModeName(event.EventType()));
        case colLogMode:
        case colAckMode:
        case colOnDelay:
        case colOffDelay:
        case colAction1:
        case colAction2: return CreateEventCellEditor(*FConfig, event, TEventCell(col - colLogMode), e);
        default: return false;
    }
}

void TDIFrameModel::StoreEditor(int col, int row, const rtl::TGridEditor& e) {
    unsigned ch = 0, ev = 0;
    if (!Locate(row, ch, ev)) return;
    TRegDIConfig& di = FConfig->DI[ch];
    TRegChannelEvent& event = di.Events[ev];
    // Signal, event type and action cells fall through to the default: their buttons have already
    // written to the configuration, and the editor's text is only a caption.
    switch (col) {
        case colExpr:
            if (HasExpression(ch)) di.Expression = utf8_to_cp1251(e.Text);
            break;
        case colLabel: di.Label = e.Text; break;
        case colLogMode:
        case colAckMode:
        case colOnDelay:
        case colOffDelay:
            if (StoreEventCellEditor(*FConfig, event, TEventCell(col - colLogMode), e)) FHost.RepaintRow(row);
            break;
        default: break;
    }
}

// ---- Menus ----

TMenuItem TDIFrameModel::SignalMenu(unsigned t) const {
    // A mode's tag carries its position in the upper 16 bits and the protocol in the lower:
    // position 3 with protocol 1 gives 0x30001. SignalButtonClick takes it apart the same way.
    const TRegInfo& info = FConfig->Info;
    const TRegDIConfig& di = FConfig->DI[t];
    const auto& channel = info.DIChannels[t];
    const std::uint32_t version = info.FirmwareVersion;
    TMenuItem menu;
    if (version >= RegVersion(1, 10, 0)) {
        AddMenuItem(menu, "параметры", ParamsTag).Enabled = di.IsSignalAllowed(ModeOf(t));
        AddMenuSeparator(menu);
    }
    for (std::size_t p = 0; p < channel.ModeCodes.size(); ++p) {
        const std::uint8_t m = channel.ModeCodes[p];
        const std::string caption = p < channel.ModeNames.size() ? channel.ModeNames[p] : std::string();
        const bool current = di.ModeIndex == p;
        const std::int32_t tag = std::int32_t(p) << 16;
        if (m == 2) {
            TMenuItem& sub = AddMenuItem(menu, caption, 0);
            // Firmware before 2.1.30 is offered one serial protocol, and that item is checked
            // whatever protocol number is stored.
            const int count = version >= RegVersion(2, 1, 30) ? 3 : 1;
            for (int i = 0; i < count; ++i)
                AddMenuItem(sub, DISerialProtocolTexts[i], tag | i).Checked = current && (count == 1 || di.SerialProtocol == i);
        } else if (m == 6) {
            TMenuItem& sub = AddMenuItem(menu, caption, 0);
            for (int i = 0; i < 2; ++i) AddMenuItem(sub, DIEthProtocolTexts[i], tag | i).Checked = current && di.EthProtocol == i;
        } else if (m != 8 && m < 12) {
            AddMenuItem(menu, caption, tag).Checked = current;
        }
    }
    std::vector<TChannelTarget> copy, swap;
    for (unsigned i = 0; i < Count(); ++i) {
        // A copy needs only the target to support this channel's mode. A swap needs it both ways,
        // so a channel can be listed for copying and be missing for swapping.
        if (i == t || !Supports(i, ModeOf(t))) continue;
        copy.push_back({int(i), info.DIChannels[i].Name});
        if (Supports(t, ModeOf(i))) swap.push_back({int(i), info.DIChannels[i].Name});
    }
    AddCopySwapMenus(menu, copy, swap);
    return menu;
}

TMenuItem TDIFrameModel::EventTypeMenu(unsigned ch, unsigned ev) const {
    const rtl::TStringList& modes = FConfig->Info.DIChannels[ch].ConditionNames;
    // The position in the channel's own list is compared, but the tag is the event code, since the
    // list need not hold the codes in order or without gaps.
    const int current = modes.IndexOfObject(FConfig->DI[ch].Events[ev].EventType());
    TMenuItem menu;
    for (int k = 0; k < modes.Count(); ++k) {
        const auto code = unsigned(modes.Objects(k));
        AddMenuItem(menu, rtl::Format("%s (%s)", modes[k], DIListText(code, DIEventModeDescriptions)), int(code))
            .Checked = k == current;
    }
    return menu;
}

// ---- Buttons ----

void TDIFrameModel::RepaintChannel(unsigned ch) {
    FHost.RepaintRow(FixedRows + 2 * int(ch));
    FHost.RepaintRow(FixedRows + 2 * int(ch) + 1);
}

void TDIFrameModel::CopyToChosen(unsigned t) {
    const auto describe = [&](unsigned j, bool full, bool& has) {
        rtl::TStringList lines;
        // The source is described in full and the targets briefly. The flag is overwritten by each
        // call, so it must be read before the next channel is described.
        has = DescribeDI(*FConfig, j, lines, full, full, full);
        return JoinStrings(lines, "; ");
    };
    const auto name = [&](unsigned j) { return NameWithComment(FConfig->Info.DIChannels[j].Name, FConfig->DI[j].Label); };
    bool has = false;
    const std::string source = name(t) + " [" + describe(t, true, has) + "]";
    std::vector<TCopyRow> rows;
    for (unsigned i = 0; i < Count(); ++i) {
        if (i == t || !Supports(i, ModeOf(t))) continue;
        const std::string settings = describe(i, false, has);
        rows.push_back({name(i), has ? settings : std::string(), int(i)});
    }
    const auto chosen = FHost.ChooseCopyTargets(source, rows);
    // No value means the choice was called off, and nothing is copied.
    if (!chosen) return;
    // The returned numbers are tested again before use; the sign comes first because -1 would
    // become a huge unsigned channel number.
    for (int i : *chosen)
        if (i >= 0 && unsigned(i) < Count() && unsigned(i) != t && Supports(unsigned(i), ModeOf(t))) {
            FConfig->CopyDIChannel(t, unsigned(i));
            RepaintChannel(unsigned(i));
        }
}

// Only the chosen mode's protocol is stored: a serial protocol number
// means nothing to the Ethernet field, and the reverse.
void TDIFrameModel::ChooseMode(unsigned ch, int position, std::uint8_t protocol) {
    TRegDIConfig& di = FConfig->DI[ch];
    const std::uint8_t mode = FConfig->Info.GetDIChannelMode(ch, std::size_t(position));
    // Choosing mode 2 with protocol 1 gives serial 1 and keeps the Ethernet number; mode 6 does
    // the reverse. With any other mode both start from 0.
    std::uint8_t serial = 0, eth = 0;
    if (mode == 2) serial = protocol, eth = di.EthProtocol;
    if (mode == 6) serial = di.SerialProtocol, eth = protocol;
    if (di.IsSignalAllowed(mode)) {
        if (FConfig->Info.FirmwareVersion >= RegVersion(2, 0, 0)) {
            // The dialog gets the new mode and protocols while the channel still has the old ones,
            // so a refusal returns before anything is assigned here.
            if (!FHost.EditDISignal(ch, position, serial, eth)) return;
            di.SerialProtocol = serial;
            di.EthProtocol = eth;
        }
        di.ModeIndex = std::uint8_t(position);
    } else {
        di.ModeIndex = std::uint8_t(position);
        di.SerialProtocol = serial;
        di.EthProtocol = eth;
    }
    RepaintChannel(ch);
}

void TDIFrameModel::SignalButtonClick(unsigned t, rtl::TGridEditor& editor) {
    const auto tag = FHost.ChooseMenu(SignalMenu(t));
    if (!tag) return;
    const int v = *tag;
    TRegDIConfig& di = FConfig->DI[t];
    // The tags for all and for chosen channels are compared whole before the base bits are tested,
    // so neither can be taken for a single channel's number.
    if (v == CopyAllTag) {
        // Channels that do not support this one's mode are passed over without a message.
        for (unsigned i = 0; i < Count(); ++i)
            if (i != t && Supports(i, ModeOf(t))) {
                FConfig->CopyDIChannel(t, i);
                RepaintChannel(i);
            }
    } else if (v == CopyChosenTag) {
        CopyToChosen(t);
    } else if ((v & CopyTagBase) != 0) {
        // The low 16 bits name the channel. Count and modes are checked again, as for a swap,
        // where both directions must fit.
        const unsigned target = unsigned(v & 0xFFFF);
        if (target < Count() && Supports(target, ModeOf(t))) {
            FConfig->CopyDIChannel(t, target);
            RepaintChannel(target);
        }
    } else if ((v & SwapTagBase) != 0) {
        const unsigned other = unsigned(v & 0xFFFF);
        if (other != t && other < Count() && Supports(other, ModeOf(t)) && Supports(t, ModeOf(other))) {
            FConfig->SwapDIChannels(t, other);
            RepaintChannel(t);
            RepaintChannel(other);
        }
    } else if (v == ParamsTag) {
        if (FHost.EditDISignal(t, di.ModeIndex, di.SerialProtocol, di.EthProtocol)) RepaintChannel(t);
    } else {
        const int position = v >> 16;
        // A negative position becomes a huge unsigned number here, so this one test covers both
        // ends.
        if (std::size_t(position) < FConfig->Info.DIChannels[t].ModeCodes.size())
            ChooseMode(t, position, std::uint8_t(v & 0xFFFF));
    }
    // The open editor holds a caption taken when it was created, so it is renewed after any choice
    // that could have changed the signal.
    editor.Text = SignalText(t);
}

void TDIFrameModel::EditorButtonClick(int col, int row, rtl::TGridEditor& editor) {
    unsigned ch = 0, ev = 0;
    if (!Locate(row, ch, ev)) return;
    TRegDIConfig& di = FConfig->DI[ch];
    TRegChannelEvent& event = di.Events[ev];
    switch (col) {
        case colSignal:
            if (ev == 0) SignalButtonClick(ch, editor);
            return;
        case colEventType:
            if (const auto tag = FHost.ChooseMenu(EventTypeMenu(ch, ev))) {
                SetEventType(event, *tag, 8);
                editor.Text = FConfig->Info.DIChannels[ch].GetModeName(event.EventType());
                FHost.RepaintRow(row);
            }
            return;
        case colAction1:
        case colAction2:
            // The column's distance from the first action picks job 0 or 1.
            if (PickFrameEventAction(FHost, *FConfig, event.Jobs[col - colAction1], editor)) RepaintChannel(ch);
            return;
        case colExpr: {
            // The dialog works on CP1251 text, and its result goes only into the editor. The
            // configuration gets it later through StoreEditor.
            std::string text = utf8_to_cp1251(editor.Text);
            if (FHost.EditExpression(2, ChannelName(ch), text)) editor.Text = cp1251_to_utf8(text);
            return;
        }
        default: return;
    }
}

// ---- Check ----

bool TDIFrameModel::Validate(TEditorFocus& focus, TPrompt& prompt) {
    if (!FConfig || Count() == 0) return true;
    const TRegInfo& info = FConfig->Info;
    // The question about a missing off delay needs both the field and firmware 2.1.126 or later;
    // for other devices only the expressions are checked.
    const bool offDelay = info.HasEventOffDelay() && info.FirmwareVersion >= RegVersion(2, 1, 126);
    for (unsigned c = 0; c < Count(); ++c) {
        const TRegDIConfig& di = FConfig->DI[c];
        TRegInfo::TRegExprCheckResult result;
        if (!di.CheckExpression(result)) {
            if (OnError) OnError();
            ReportExprError(focus, prompt, colExpr, 2 * int(c), result, ChannelName(c));
            return false;
        }
        if (!offDelay) continue;
        for (unsigned e = 0; e < TRegDIConfig::EventCount; ++e) {
            const TRegChannelEvent& event = di.Events[e];
            const unsigned mode = event.EventType();
            // Asked about are only events with acknowledge mode 1, no off delay and type 2, 3 or
            // 4. One matching job out of the two is then enough.
            if (event.AckMode() != 1 || event.OffDelay != 0 || mode < 2 || mode > 4) continue;
            if (!IsSwitchingOnJob(event.Jobs[0]) && !IsSwitchingOnJob(event.Jobs[1])) continue;
            if (OnError) OnError();
            // Events are numbered from 1, as in the grid. The limits are 1 and 255 time steps
            // turned into seconds: a step of 0.1 s would give 0.1 to 25.5.
            const std::string text =
                rtl::Format(rtl::LoadStr(1836), ChannelName(c), e + 1, info.DIChannels[c].GetModeName(std::uint8_t(mode)),
                            1, double(info.TimeStepsToSeconds(1)), 1, double(info.TimeStepsToSeconds(255)));
            // No moves on to the next event, so several questions can follow one another. Yes and
            // Cancel both end the check with false, even when moving the focus throws.
            switch (prompt.WarnYesNoCancel(text, true)) {
                case TPromptAnswer::Yes:
                    try {
                        focus.FocusCell(colOffDelay, 2 * int(c) + int(e));
                    } catch (...) {
                    }
                    return false;
                case TPromptAnswer::No: break;
                case TPromptAnswer::Cancel: return false;
            }
        }
    }
    return true;
}

}  // namespace Configurator
