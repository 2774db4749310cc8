// The test setup: every input and output of the device gets a signal, events
// marked as alarms and a place on the display pages.

#include <algorithm>
#include <cmath>

#include "model/Regtestconfig.h"
#include "platform/Format.h"

namespace {

// Fills the free slots of the display pages in turn, colours cycling.
class TPageFiller {
public:
    explicit TPageFiller(TRegConfig& config)
        : FPages(config.DisplayPages),
          FPageCount(std::min<std::size_t>(config.Info.DisplayPageCount, config.DisplayPages.size())),
          FSlotCount(config.Info.TrendsPerPage),
          FColorCount(config.Info.TrendColorCount) {}

    void Add(std::uint8_t kind, std::uint32_t index, double low, double high, unsigned lowDigits,
             unsigned highDigits) {
        if (FPage >= FPageCount || FSlotCount == 0) return;
        auto& slots = FPages[FPage].Channels;
        // Pages never read from a device have no slots to write into.
        if (FSlot < slots.size()) {
            TRegDisplayPageChannelConfig& slot = slots[FSlot];
            slot.Channel = TRegChannelRef{kind, index};
            slot.Color = static_cast<std::uint8_t>(FColor);
            slot.ScaleLow = static_cast<float>(std::round(low));
            slot.ScaleHigh = static_cast<float>(std::round(high));
            slot.ScaleLowDigits = static_cast<std::uint8_t>(lowDigits);
            slot.ScaleHighDigits = static_cast<std::uint8_t>(highDigits);
        }
        FColor = FColorCount == 0 ? 0 : (FColor + 1) % FColorCount;
        if (++FSlot >= FSlotCount) {
            FSlot = 0;
            ++FPage;
        }
    }

private:
    std::vector<TRegDisplayPageConfig>& FPages;
    std::size_t FPageCount;
    std::size_t FSlotCount;
    unsigned FColorCount;
    std::size_t FPage = 0;
    std::size_t FSlot = 0;
    unsigned FColor = 0;
};

// Set-points arrive without the device's limits on a fresh event, so the
// number is fitted as a seven-digit value and stored raw.
void SetNumber(fixed::TFloatPrecEx<int>& target, double x) {
    TRegValue7 v;
    v.SetDouble(x);
    target.SetRaw(v.Value, v.Precision());
}

void SetChannelEventType(TRegChannelEvent& e, unsigned type) {
    e.Flags = static_cast<std::uint8_t>((e.Flags & 0xF0) | (type & 0x0F));
}

int PositionOf(const auto& list, int code) {
    const auto it = std::find(list.begin(), list.end(), code);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

}  // namespace

void TRegConfig::MakeTestConfig() {
    const TRegInfo& info = Info;
    const bool logOptions = info.HasEventLogOptions();
    const TRegJob alarmJob = MakeJob(jtAlarm, 0);

    // Without log options the event records keep no log or acknowledgement
    // mode: the alarm goes to a job instead, and the modes stay unset so
    // that what is saved loads back the same.
    auto alarmAI = [&](TRegAIEvent& e) {
        if (logOptions)
            e.LogMode = 2;
        else
            e.Jobs[0] = alarmJob;
    };
    auto alarm = [&](TRegChannelEvent& e) {
        e.Flags = static_cast<std::uint8_t>((e.Flags & ~0x30) | 2 << 4);
        if (!logOptions) e.Jobs[0] = alarmJob;
    };

    // SetDefaults leaves the discrete logging period at 2 where the general
    // record takes it (2.x) and at 0 on 1.x, whose records refuse or drop 2.
    SetDefaults();
    DisplayTimeScale = 1;
    VisualAlarmMode = 0;
    BurnoutDetect = 0;
    TPageFiller pages(*this);

    // ---- Analog inputs ----
    const std::size_t aiCount = std::min(AI.size(), info.AIChannels.size());
    for (std::size_t i = 0; i < aiCount; ++i) {
        TRegAIConfig& ai = AI[i];
        const auto& d = info.AIChannels[i];
        auto signal = [&](std::uint8_t type, const char* message) {
            const int k = info.IndexOfAIChannelSignalType(i, type);
            if (k < 0) throw EMervaneException(message, d.Name);
            ai.Signal = static_cast<std::uint8_t>(k);
            if (type != 0) {
                ai.ArchiveSample = 0;
                ai.ArchivePeriod = 0;
                ai.FilterType = 0;
                ai.FilterPeriod = 0;
            }
            return k;
        };
        auto event = [&](unsigned n, std::int8_t type) -> TRegAIEvent& {
            TRegAIEvent& e = ai.Events[n];
            e.Type = type;
            alarmAI(e);
            return e;
        };
        auto addToPages = [&] {
            const auto& s = info.GetAIChannelSignal(i, ai.Signal);
            const unsigned digits = static_cast<unsigned>(std::max(0, s.Decimals));
            pages.Add(ckAI, static_cast<std::uint32_t>(i), s.GetRangeMin(), s.GetRangeMax(), digits, digits);
        };
        switch (d.Kind) {
            case 1:
                signal(1, "Channel %s: signal \"Current, mA\" is not supported");
                SetNumber(event(0, 2).Setpoint, 22.0);
                SetNumber(event(1, 3).Setpoint, 18.0);
                event(2, 6).Setpoint.SetRaw(0, 1);
                addToPages();
                break;
            case 2: {
                signal(info.IndexOfAIChannelSignalType(i, 13) >= 0 ? 13 : 16,
                       "Channel %s: signal \"Frequency, Hz\" is not supported");
                ai.MinFrequency.SetRaw(100, 2);
                ai.FrequencyFilter.SetRaw(0, 2);
                ai.MinFrequencyIndex = 0;
                SetNumber(event(0, 2).Setpoint, info.GetAIChannelSignal(i, ai.Signal).GetSignalMax());
                event(1, 6).Setpoint.SetRaw(0, 1);
                addToPages();
                break;
            }
            case 3: {
                // Not every device lists "none" for its math inputs: such an
                // input keeps its defaults instead of failing the whole setup.
                const int none = info.IndexOfAIChannelSignalType(i, 0);
                if (none >= 0) ai.Signal = static_cast<std::uint8_t>(none);
                break;
            }
            case 0:
            case 4:
                signal(4, "Channel %s: signal \"Resistance, Ohm\" is not supported");
                if (info.WiringNames.IndexOfObject(2) >= 0)
                    ai.Wiring = 2;
                else if (info.WiringNames.IndexOfObject(0) >= 0)
                    ai.Wiring = 0;
                else
                    throw EMervaneException("Channel %s: 4/3 wire mode is not supported", d.Name);
                SetNumber(event(0, 2).Setpoint, 210.0);
                SetNumber(event(1, 3).Setpoint, 190.0);
                event(2, 6).Setpoint.SetRaw(0, 0);
                addToPages();
                break;
            default: break;
        }
    }

    // ---- Discrete inputs ----
    const std::size_t diCount = std::min(DI.size(), info.DIChannels.size());
    for (std::size_t i = 0; i < diCount; ++i) {
        TRegDIConfig& di = DI[i];
        const auto& d = info.DIChannels[i];
        const char* const missing = "Channel %s: signal \"dptPhysical\" is not supported";
        if (d.CounterKind == 1) {
            int mode = d.IndexOfMode(1);
            if (mode < 0) mode = d.IndexOfMode(9);
            if (mode < 0) throw EMervaneException(missing, d.Name);
            di.ModeIndex = static_cast<std::uint8_t>(mode);
            SetChannelEventType(di.Events[0], 1);
            alarm(di.Events[0]);
            const int pulse = d.ConditionNames.IndexOfObject(5);
            if (pulse >= 0) {
                SetChannelEventType(di.Events[1], static_cast<unsigned>(pulse));
                alarm(di.Events[1]);
            }
        } else if (d.CounterKind == 2) {
            const int mode = d.IndexOfMode(1);
            if (mode < 0) throw EMervaneException(missing, d.Name);
            di.ModeIndex = static_cast<std::uint8_t>(mode);
            di.Label = rtl::Format("%s (%s)", d.Name,
                                   rtl::Format("%s%u", "ЧВ", static_cast<unsigned>(d.CounterNumber + 1)));
            SetChannelEventType(di.Events[0], 1);
            SetChannelEventType(di.Events[1], 7);
            alarm(di.Events[0]);
            alarm(di.Events[1]);
        } else {
            continue;
        }
        pages.Add(ckDI, static_cast<std::uint32_t>(i), 0, 1, 1, 1);
    }

    // ---- Analog outputs ----
    const int aoMath = PositionOf(info.AOControlTypes, aoctMath);
    if (!AO.empty() && aoMath >= 0) {
        const TRegAOCurrentRange range = AOCurrentRange(info);
        const int aoExternal = PositionOf(info.AOControlTypes, aoctExternal);
        const int hourly = info.PeriodNames.IndexOfObject(0);
        const std::size_t aoCount = std::min(AO.size(), info.AOChannels.size());
        for (std::size_t i = 0; i < aoCount; ++i) {
            TRegAOConfig& ao = AO[i];
            const std::uint8_t kind = info.AOChannels[i].Kind;
            if (kind == 0) {
                ao.ControlTypeIndex = static_cast<std::uint32_t>(aoMath);
                ao.Expression = rtl::Format("%.0f.0", static_cast<double>(range.High));
                ao.ErrorValue.SetDouble(range.High - 1.0);
                SetChannelEventType(ao.Event, 0);
                alarm(ao.Event);
                pages.Add(ckAO, static_cast<std::uint32_t>(i), range.Low, range.High, range.Digits,
                          range.Digits);
            } else if (kind == 1 && aoExternal >= 0) {
                ao.ControlTypeIndex = static_cast<std::uint32_t>(aoExternal);
            }
            if (hourly >= 0) ao.ArchivePeriod = static_cast<std::uint8_t>(hourly);
            ao.ArchiveSample = 0;
        }
    }

    // ---- Discrete outputs ----
    // Outputs count even where the firmware keeps no records of them.
    if (info.DOCount + info.ExtraDOCount > 0 || !DO.empty()) {
        const int doMath = PositionOf(info.DOControlTypes, doctMath);
        if (info.HasPowerSupplyChannels() && info.FirmwareVersion >= RegVersion(2, 1, 54) && doMath >= 0) {
            const std::size_t doCount = std::min(DO.size(), info.DOChannels.size());
            for (std::size_t i = 0; i < doCount; ++i) {
                TRegDOConfig& out = DO[i];
                const std::uint8_t kind = info.DOChannels[i].Kind;
                if (kind == 2) {
                    out.ControlTypeIndex = 0;
                } else if (kind <= 5) {
                    out.ControlTypeIndex = static_cast<std::uint32_t>(doMath);
                    out.Expression = rtl::Format("sin(mt/30+%d)<0", static_cast<int>(i));
                    pages.Add(ckDO, static_cast<std::uint32_t>(i), 0, 1, 1, 1);
                }
            }
        } else {
            std::uint32_t next = 0;
            const std::uint8_t jobType = logOptions ? jtDOOn : jtDOActivate;
            static constexpr std::int8_t types[4] = {2, 0, 1, 3};
            static constexpr double setpoints[4] = {0.9, 0.35, -0.35, -0.9};
            bool outputsLeft = info.NextUsableDO(next);
            for (std::size_t i = 0; i < aiCount && outputsLeft; ++i) {
                if (info.AIChannels[i].Kind != 3) continue;
                TRegAIConfig& ai = AI[i];
                // A math input without the math signal cannot drive an output:
                // the next one takes its outputs.
                const int k = info.IndexOfAIChannelSignalType(i, 8);
                if (k < 0) continue;
                ai.Signal = static_cast<std::uint8_t>(k);
                ai.Digits = 1;
                ai.RangeLow.SetDouble(-10.0);
                ai.ScaleLow.SetDouble(-10.0);
                ai.RangeHigh.SetDouble(10.0);
                ai.ScaleHigh.SetDouble(10.0);
                ai.Function = 4;
                ai.Expression = rtl::Format("sin(mt/30+%d)<0", static_cast<int>(i));
                ai.ArchiveSample = 0;
                ai.ArchivePeriod = 0;
                ai.FilterType = 0;
                ai.FilterPeriod = 0;
                for (unsigned n = 0; n < 4; ++n) {
                    TRegAIEvent& e = ai.Events[n];
                    e.Type = types[n];
                    SetNumber(e.Setpoint, setpoints[n]);
                    if (logOptions) e.AckMode = 1;
                }
                for (unsigned n = 0; n < 4 && outputsLeft; ++n)
                    for (unsigned j = 0; j < 2 && outputsLeft; ++j) {
                        ai.Events[n].Jobs[j] = MakeJob(jobType, static_cast<std::uint8_t>(next));
                        pages.Add(ckDO, next, 0, 1, 1, 1);
                        ++next;
                        outputsLeft = info.NextUsableDO(next);
                    }
            }
        }
    }

    // ---- Sensor power supplies ----
    for (TRegIPConfig& ip : IP) {
        SetChannelEventType(ip.Event, 0);
        alarm(ip.Event);
    }
}
