// The analog input page's check before a save or write: channel by channel,
// the first finding reported at its cell.

#include <algorithm>

#include "base/Regexceptions.h"
#include "configurator/core/Configaigrid.h"
#include "model/Regconfig.h"
#include "platform/Format.h"

namespace Configurator {

namespace {

constexpr std::uint8_t ColdJunctionByChannel = 0x04;

struct TAICheck {
    const TRegConfig& Config;
    TEditorFocus& Focus;
    TPrompt& Prompt;
    const std::function<void()>& OnError;

    std::string Name(unsigned channel) const { return Config.Info.AIChannels[channel].Name; }

    bool Fail(unsigned c, int col, int sub, const std::string& message) const {
        if (OnError) OnError();
        ReportCellError(Focus, Prompt, col, AIRowsPerChannel * static_cast<int>(c) + sub, message);
        return false;
    }
    // A finding the user may accept: only Yes goes on.
    bool Warn(unsigned c, int col, const std::string& message) const {
        if (OnError) OnError();
        try {
            Focus.FocusCell(col, AIRowsPerChannel * static_cast<int>(c));
        } catch (const std::exception&) {
            // The question is asked all the same.
        }
        return Prompt.WarnYesNoCancel(message, true) == TPromptAnswer::Yes;
    }

    bool Channel(unsigned c) const;
    bool MathSource(unsigned c) const;
    bool Event(unsigned c, unsigned k) const;
};

bool TAICheck::MathSource(unsigned c) const {
    const TRegInfo& info = Config.Info;
    const TRegAIConfig& ai = Config.AI[c];
    const TRegChannelRef& ref = ai.FunctionChannel;
    const unsigned n = static_cast<unsigned>(info.AIChannels.size());
    if (ref.Kind > 7 || (info.GetAIFunctionMask() & (1u << ref.Kind)) == 0)
        return Fail(c, aicValue, 0,
                    rtl::Format("Ошибка. Канал %s: Параметр \"Канал\" указывает на источник, недоступный в этом "
                                "регистраторе.",
                                Name(c)));
    if (ref.Kind == ckNone) {
        if (ai.Function == 4) return true;
        return Warn(c, aicValue,
                    rtl::Format("Предупреждение. Канал %s: Параметр \"Канал\" выбран \"нет\" и передаточная "
                                "функция не \"пользовательская\".\nПрактического смысла такой выбор не "
                                "имеет.\nПродолжить?",
                                Name(c)));
    }
    if (ref.Kind != ckAI) return true;
    const unsigned s = ref.Index;
    if (s >= n || s >= Config.AI.size())
        return Fail(c, aicValue, 0,
                    rtl::Format("Ошибка. Канал %s: Параметр \"Канал\" ссылается на канал №%u, которого нет в "
                                "этом регистраторе.",
                                Name(c), s + 1));
    if (s == c &&
        !Warn(c, aicValue,
              rtl::Format("Предупреждение. Канал %s: Параметр \"Канал\" ссылается сам на себя.\nПрактического "
                          "смысла такой выбор не имеет.\nПродолжить?",
                          Name(c))))
        return false;
    if (!Config.AI[s].IsOn())
        return Warn(c, aicValue,
                    rtl::Format("Предупреждение. Канал %s: Параметр \"Канал\" ссылается на канал %s, который "
                                "выключен.\nПрактического смысла такой выбор не имеет.\nПродолжить?",
                                Name(c), Name(s)));
    return true;
}

bool TAICheck::Event(unsigned c, unsigned k) const {
    const TRegInfo& info = Config.Info;
    const TRegAIEvent& e = Config.AI[c].Events[k];
    if (!e.IsActive()) return true;
    const int sub = static_cast<int>(k);
    if ((e.Type == aietRateUp || e.Type == aietRateDown) && info.HasAIEventExt()) {
        const std::int32_t steps = info.SecondsToTimeSteps(e.Hysteresis.AsDouble());
        const auto low = static_cast<std::int32_t>(info.GetAIEventDelayMin());
        const auto high = static_cast<std::int32_t>(info.GetAIEventDelayMax());
        if (steps < low || steps > high)
            return Fail(c, aicHysteresis, sub,
                        rtl::Format("Канал %s: для правильной работы уставки №%u (%s)\nтребуется ввести в поле "
                                    "\"гистерезис\" время,\nза которое нужно проводить анализ скорости (значение "
                                    "от %s до %s сек).",
                                    Name(c), k + 1, AIEventTypeText(e.Type), info.TimeStepsToText(low),
                                    info.TimeStepsToText(high)));
    }
    if ((e.Type == aietInRange || e.Type == aietOutOfRange) && info.HasAIEventDelay() && e.Hysteresis.Value < 1)
        return Fail(c, aicHysteresis, sub,
                    rtl::Format("Канал %s: для правильной работы уставки №%u (%s)\nтребуется ввести в поле "
                                "\"гистерезис\" значение диапазона\nработы уставки (не нулевое значение).",
                                Name(c), k + 1, AIEventTypeText(e.Type)));
    return true;
}

bool TAICheck::Channel(unsigned c) const {
    const TRegInfo& info = Config.Info;
    const TRegAIConfig& ai = Config.AI[c];
    TRegAIVisibleParams p;
    ai.GetVisibleParams(p);
    if (!p.On) return true;
    if (p.HasScale && fixed::Compare(ai.RangeLow, ai.RangeHigh) == 0)
        return Fail(c, aicRange, 1,
                    rtl::Format("Ошибка (канал %s). Верхнее и нижнее значение предела измерений (НП и ВП) совпадают.",
                                Name(c)));
    if (p.HasUnits && fixed::Compare(ai.ScaleLow, ai.ScaleHigh) == 0)
        return Fail(c, aicScale, 1,
                    rtl::Format("Ошибка (канал %s). Верхнее и нижнее значение масштаба (НПИ и ВПИ) совпадают.",
                                Name(c)));
    if (p.HasRatePeriod) {
        TRegInfo::TRegExprCheckResult result;
        if (!ai.CheckExpression(result)) {
            if (OnError) OnError();
            ReportExprError(Focus, Prompt, aicRange, AIRowsPerChannel * static_cast<int>(c) + 2, result, Name(c));
            return false;
        }
    }
    const unsigned n = static_cast<unsigned>(info.AIChannels.size());
    if ((info.ColdJunctionMask & ColdJunctionByChannel) && p.SignalType == 6 && ai.CJMode >= 2 &&
        ai.CJMode - 2u < n && ai.CJMode - 2u < Config.AI.size()) {
        const unsigned m = ai.CJMode - 2u;
        const std::uint8_t t = Config.AI[m].GetSignalType();
        if (t != 6 && t != 7)
            return Fail(c, aicValue, 0,
                        rtl::Format("Ошибка. Канал %s: Канал измерения Тхс (%s) должен быть\nсконфигурирован на "
                                    "измерение ТС или ТП",
                                    Name(c), Name(m)));
    }
    if (p.SignalType == 8 && info.HasAIFunction() && !MathSource(c)) return false;
    if (p.SignalType == 9) {
        try {
            ai.FlowParams.Validate();
        } catch (const EMervaneException& e) {
            return Fail(c, aicSignal, 1, rtl::Format("Ошибка. Канал %s: %s", Name(c), e.what()));
        }
    }
    if (p.SignalType == 14 && ai.PulseWeight.Value < 1)
        return Fail(c, aicValue, 3,
                    rtl::Format("Ошибка. Канал %s: Параметр \"Вес импульса\" должен быть больше %s", Name(c),
                                fixed::FixedToTextTrimmed(1, ai.PulseWeight.MaxPrecision())));
    const std::uint8_t t = p.SignalType;
    if ((t == 13 || t == 14 || (t >= 16 && t <= 18)) && ai.Function != 0 && ai.ScaleHigh.Value == 0)
        return Fail(c, aicScale, 1,
                    rtl::Format("Ошибка. Канал %s: Параметр \"ВПИ\" не должен быть равен нулю", Name(c)));
    for (unsigned k = 0; k < TRegAIConfig::EventCount; ++k)
        if (!Event(c, k)) return false;
    return true;
}

}  // namespace

bool ValidateAIChannels(const TRegConfig& config, TEditorFocus& focus, TPrompt& prompt,
                        const std::function<void()>& onError) {
    const TAICheck check{config, focus, prompt, onError};
    const std::size_t n = std::min(config.Info.AIChannels.size(), config.AI.size());
    for (unsigned c = 0; c < n; ++c)
        if (!check.Channel(c)) return false;
    return true;
}

}  // namespace Configurator
