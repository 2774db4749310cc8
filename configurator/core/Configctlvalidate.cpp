// The regulator section's check: each regulator's settings, then the
// cascades of regulators that take their set point from another.

#include "configurator/core/Configctlframe.h"
#include "platform/Format.h"
#include "platform/StringTable.h"

namespace Configurator {

namespace {

// The indexed forms such as %0:s pick an argument by position, so a name passed once can appear
// twice in a text. In 1769 argument 0 is the regulator and argument 1 its source; changing the
// argument order at a call changes what the user reads.
const rtl::StringTable CtlCheckTexts({
    {1760, "Конфигурация \"%s\": SP.макс должно быть больше SP.мин"},
    {1761, "Конфигурация \"%s\": значение уставки (SP) должно быть в диапазоне: SP.мин<=SP<=SP.макс"},
    {1762, "Конфигурация \"%s\": выберите канал обратной связи"},
    {1763, "Конфигурация \"%s\": канал обратной связи: выбранный канал \"%s\" совпадает с каналом уставки.\n"
           "Регулятор работать не будет.\nПерейти к параметрам регулятора \"%0:s\"?"},
    {1764, "Конфигурация \"%s\": выберите канал измерения положения исполнительного устройства"},
    {1765, "Конфигурация \"%s\": выход: ВП должен быть больше НП"},
    {1766, "Конфигурация \"%s\": источник уставки: выбранный канал \"%s\" выключен.\nРегулятор работать не будет.\n"
           "Перейти к параметрам регулятора \"%0:s\"?"},
    {1767, "Конфигурация \"%s\": канал обратной связи: выбранный канал \"%s\" выключен.\n"
           "Регулятор работать не будет.\nПерейти к параметрам регулятора \"%0:s\"?"},
    {1768, "Конфигурация \"%s\": канал измерения положения исполнительного устройства: выбранный канал \"%s\" "
           "выключен.\nРегулятор работать не будет.\nПерейти к параметрам регулятора \"%0:s\"?"},
    {1769, "Конфигурация \"%s\": рекомендуется так настраивать регуляторы в каскадном режиме, чтобы номер "
           "канала-источника уставки (%1:s) был меньше канала-регулятора (%0:s).\nБыстро поменять местами "
           "конфигурацию регуляторов можно с помощью команды \"Поменять с...\".\n"
           "Перейти к параметрам регулятора \"%0:s\"?"},
    {1770, "Конфигурация \"%s\": источник уставки: обнаружен цикл: \"%s\".\nРегулятор работать не будет.\n"
           "Предлагаю исправить это недоразумение."},
    {1771, "Конфигурация \"%0:s\": значение параметра \"%1:s\" должно быть в диапазоне:\n%2:s"},
    {1775, "Конфигурация \"%s\": выбран неподдерживаемый режим"},
});

// One run of the check: where it sends the user and what it asks.
class TCtlCheck {
public:
    // Everything but the count is kept by reference, so the object must not outlive the arguments;
    // Validate builds it on its stack for one run.
    TCtlCheck(const TRegConfig& config, unsigned count, TEditorFocus& focus, TPrompt& prompt,
              const std::function<void()>& onError)
        : FConfig(config), FCount(count), FFocus(focus), FPrompt(prompt), FOnError(onError) {}

    // True lets the run go on, also after a question answered No; false ends it, as Validate
    // returns at once.
    bool Settings(unsigned i);
    bool Cascade(unsigned j);

private:
    std::string Name(unsigned i) const { return FConfig.Ctl[i].GetName(); }
    // Calling an empty std::function throws, and OnError may be unset, hence the test.
    void Report() const {
        if (FOnError) FOnError();
    }
    // Regulators are columns after the fixed ones, so regulator 0 is column 2. An exception from
    // the focus call is swallowed, and the result is false either way, so a caller can return it
    // directly as its own refusal.
    bool Focus(unsigned i, int row) {
        try {
            FFocus.FocusCell(int(i) + TCtlFrameModel::FixedCols, row);
        } catch (...) {
        }
        return false;
    }
    // The cell focused and its editor open, without a message.
    bool Edit(unsigned i, int row) {
        Report();
        return Focus(i, row);
    }
    // An error box with OK, the cell focused and its editor open.
    bool Refuse(unsigned i, int row, const std::string& text) {
        Report();
        ReportCellError(FFocus, FPrompt, int(i) + TCtlFrameModel::FixedCols, row, text);
        return false;
    }
    // Fits only the texts whose single argument is the regulator's name; those with more arguments
    // are formatted by the caller.
    bool Refuse(unsigned i, int row, int id) { return Refuse(i, row, rtl::Format(rtl::LoadStr(id), Name(i))); }
    // True when the user answered No and the check goes on.
    bool AskGoTo(unsigned i, const TRegChannelRef& ref, int id, int row) {
        // OnError runs before the answer is known, so it can run several times in one check, even
        // in one that ends with true.
        Report();
        const std::string text = rtl::Format(rtl::LoadStr(id), Name(i), FConfig.GetChannelFullName(ref));
        switch (FPrompt.WarnYesNoCancel(text, false)) {
            case TPromptAnswer::Yes: return Focus(i, row);
            case TPromptAnswer::No: return true;
            case TPromptAnswer::Cancel: return false;
        }
        return false;
    }
    // An error with OK and Cancel; OK goes to the cell. Either stops.
    bool RefuseOkCancel(unsigned i, int row, const std::string& text) {
        Report();
        if (FPrompt.ReportErrorOkCancel(text, false)) Focus(i, row);
        return false;
    }
    // The limits come from the value itself. Each end of the range is printed with its own
    // precision, so that a small lower limit and a large upper one can both be shown suitably.
    bool InRange(unsigned i, const fixed::TValBase<std::int32_t>& value, const char* parameter, int row) {
        if (fixed::IsValueInRange(value)) return true;
        const std::string range =
            rtl::Format("%s ≤ %s ≤ %s", fixed::FixedToTextTrimmed(value.Min(), fixed::LowerLimitPrecision(value)),
                        parameter, fixed::FixedToTextTrimmed(value.Max(), value.MinPrecision()));
        return Refuse(i, row, rtl::Format(rtl::LoadStr(1771), Name(i), parameter, range));
    }
    // The index is tested against the configured inputs, while AICount counts those the device
    // describes. An input described but not configured therefore reads as off instead of indexing
    // past the end.
    bool AIOn(unsigned index) const { return index < FConfig.AI.size() && FConfig.AI[index].IsOn(); }
    unsigned AICount() const { return unsigned(FConfig.Info.AIChannels.size()); }
    bool SetpointSource(unsigned i);
    bool Position(unsigned i);

    const TRegConfig& FConfig;
    unsigned FCount;
    TEditorFocus& FFocus;
    TPrompt& FPrompt;
    const std::function<void()>& FOnError;
};

// Without a source the regulator's own set point is checked, and that needs the SP limits already
// checked by Settings. An index out of range stops the run, while a source that exists but is off
// only raises a question.
bool TCtlCheck::SetpointSource(unsigned i) {
    const TRegCtlConfig& c = FConfig.Ctl[i];
    const TRegChannelRef& src = c.SetpointSource;
    switch (src.Kind) {
        case ckNone:
            if (!InRange(i, c.SetpointValue, "значение уставки", crSetpoint)) return false;
            // Both ends are allowed: with limits 0 and 100 a set point of 100 passes and 101 is
            // refused.
            if (fixed::Compare(c.SetpointMin, c.SetpointValue) > 0 || fixed::Compare(c.SetpointValue, c.SetpointMax) > 0)
                return Refuse(i, crSetpoint, 1761);
            return true;
        case ckAI:
            if (src.Index >= AICount()) return Edit(i, crSource);
            return AIOn(src.Index) || AskGoTo(i, src, 1766, crSource);
        case ckCtl:
            if (src.Index >= FCount) return Edit(i, crSource);
            // A regulator naming itself as source passes here, because its own mode is not 0;
            // Cascade then reports it as a cycle of one.
            return FConfig.Ctl[src.Index].Mode != 0 || AskGoTo(i, src, 1766, crSource);
        default: return Edit(i, crSource);
    }
}

// Having no position channel is accepted. A discrete input must exist both in the device's list
// and in the configuration before its settings are read.
bool TCtlCheck::Position(unsigned i) {
    const TRegChannelRef& p = FConfig.Ctl[i].Actuator;
    switch (p.Kind) {
        case ckNone: return true;
        case ckAI:
            if (p.Index >= AICount()) return Refuse(i, crPosition, 1764);
            return AIOn(p.Index) || AskGoTo(i, p, 1768, crPosition);
        case ckDI:
            if (p.Index >= FConfig.Info.DIChannels.size() || p.Index >= FConfig.DI.size())
                return Refuse(i, crPosition, 1764);
            return FConfig.DI[p.Index].IsUsed() || AskGoTo(i, p, 1768, crPosition);
        default: return Edit(i, crPosition);
    }
}

bool TCtlCheck::Settings(unsigned i) {
    const TRegCtlConfig& c = FConfig.Ctl[i];
    // The mode comes first because the later steps branch on it.
    if (FConfig.Info.PIDModes.IndexOfValue(TRegPIDMode(c.Mode)) < 0) return Refuse(i, crMode, 1775);
    if (!InRange(i, c.SetpointMin, "SP мин.", crSPMin) || !InRange(i, c.SetpointMax, "SP макс.", crSPMax))
        return false;
    // Equal limits are refused too: 50 and 50 compare as 0.
    if (fixed::Compare(c.SetpointMax, c.SetpointMin) <= 0) return Refuse(i, crSPMax, 1760);
    if (!SetpointSource(i)) return false;
    if (!InRange(i, c.SetpointRateLimit, "ограничение скорости", crSPRate)) return false;

    if (c.Feedback >= AICount()) return Refuse(i, crFeedback, 1762);
    // The feedback is stored as a bare analog input index, so it is wrapped in a reference to be
    // named and compared like the set-point source.
    const TRegChannelRef feedback{ckAI, c.Feedback};
    if (!AIOn(c.Feedback) && !AskGoTo(i, feedback, 1767, crFeedback)) return false;
    if (c.SetpointSource == feedback)
        return RefuseOkCancel(i, crFeedback,
                              rtl::Format(rtl::LoadStr(1763), Name(i), FConfig.GetChannelFullName(feedback)));

    if (c.Mode == 1 && !Position(i)) return false;

    TRegInfo::TRegExprCheckResult result;
    if (!c.CheckExpression(result)) {
        Report();
        ReportExprError(FFocus, FPrompt, int(i) + TCtlFrameModel::FixedCols, crExpr, result, Name(i));
        return false;
    }
    // Any other mode ends here, so its tuning and output values are not checked and cannot hold up
    // the user.
    if (c.Mode != 1 && c.Mode != 2) return true;
    if (!InRange(i, c.ErrorDeadband, "½ error deadband", crDeadband) || !InRange(i, c.Pb, "Pb", crPb) ||
        !InRange(i, c.Ti, "Ti", crTi) || !InRange(i, c.FFGain, "FF gain", crFFGain))
        return false;
    if (c.Mode == 1 && (!InRange(i, c.Td, "Td", crTd) || !InRange(i, c.Kc, "Kc", crKc) ||
                        !InRange(i, c.TdFilter, "фильтр Td", crTdFilter)))
        return false;
    if (!InRange(i, c.CPb, "CPb", crCPb)) return false;
    if (!InRange(i, c.OutLow, "НП, %", crOutLow) || !InRange(i, c.OutHigh, "ВП, %", crOutHigh)) return false;
    // The stored numbers are compared directly, and equal limits are refused: a low and a high of
    // 0 leave no output span.
    if (c.OutLow.Value >= c.OutHigh.Value) return Refuse(i, crOutHigh, 1765);
    if (!InRange(i, c.OutBias, "смещение, %", crOutBias)) return false;
    if (c.Mode != 1) return true;
    // Kb and the alarm value count only while their option is 1; with another option an
    // out-of-range value left in them raises nothing.
    if (c.AntiWindup == 1 && !InRange(i, c.Kb, "Kb", crKb)) return false;
    if (c.AlarmAction == 1 && !InRange(i, c.AlarmValue, "значение при Alarm", crAlarmValue)) return false;
    return true;
}

// Looks for a source numbered above its regulator, then follows the sources from j to see whether
// they lead back to it.
bool TCtlCheck::Cascade(unsigned j) {
    const TRegCtlConfig& c = FConfig.Ctl[j];
    if (c.Mode == 0 || c.SetpointSource.Kind != ckCtl) return true;
    const unsigned s = c.SetpointSource.Index;
    // Regulator 1 fed by 0 passes in silence, while 0 fed by 1 is asked about. The answer No still
    // leads on to the search for a cycle, since that is an error and not a recommendation.
    if (s > j) {
        Report();
        const std::string text = rtl::Format(rtl::LoadStr(1769), Name(j), s < FCount ? Name(s) : std::string());
        switch (FPrompt.WarnYesNoCancel(text, false)) {
            case TPromptAnswer::Yes: return Focus(j, crSource);
            case TPromptAnswer::Cancel: return false;
            case TPromptAnswer::No: break;
        }
    }
    std::string chain = Name(j);
    unsigned at = s;
    // With 0 fed by 1 and 1 fed by 0, the walk from 0 visits 1, then 0, and reports the chain
    // 0->1->0. The step limit ends walks caught in a cycle that leaves j out: if 0 is fed by 1,
    // and 1 and 2 feed each other, the walk from 0 gives true and the one from 1 finds the cycle.
    for (unsigned step = 0; step < FCount && at < FCount; ++step) {
        const TRegCtlConfig& r = FConfig.Ctl[at];
        // A regulator that is off, or has no regulator as source, ends the chain, so no cycle can
        // pass through it.
        if (r.Mode == 0 || r.SetpointSource.Kind != ckCtl) return true;
        chain += "->" + Name(at);
        if (at == j) return RefuseOkCancel(j, crSource, rtl::Format(rtl::LoadStr(1770), Name(j), chain));
        at = r.SetpointSource.Index;
    }
    return true;
}

}  // namespace

bool TCtlFrameModel::Validate(TEditorFocus& focus, TPrompt& prompt) {
    const unsigned count = Count();
    if (count == 0) return true;
    TCtlCheck check(*FConfig, count, focus, prompt, OnError);
    // Regulators in mode 0 are skipped whole. All settings pass before any cascade is followed, so
    // by then each active regulator's source index has been checked against the count.
    for (unsigned i = 0; i < count; ++i)
        if (FConfig->Ctl[i].Mode != 0 && !check.Settings(i)) return false;
    for (unsigned j = 0; j < count; ++j)
        if (!check.Cascade(j)) return false;
    return true;
}

}  // namespace Configurator
