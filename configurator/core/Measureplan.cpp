/*
 * Turns a firmware version and channel counts into a list of reads, and the replies to them into
 * values and display texts. MakeMeasurePlan picks one of three register layouts, and TPlanBuilder
 * notes for the channels which read holds their value and where in it. Replies must reach
 * StoreMeasureValues in the order of the plan's reads, because sources refer to them by index. The
 * plan and the value lists belong to the same TMeasureCounts; sources that point outside the lists
 * are skipped. MeasureRows and MeasureValueText then supply the names, labels and formatted values
 * to display.
 */
#include "configurator/core/Measureplan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/Regconfig.h"
#include "model/Registratorinfo.h"
#include "platform/DateTime.h"
#include "platform/Numbers.h"

namespace Configurator {

namespace {

constexpr std::uint32_t MeasureVersion(unsigned major, unsigned minor, unsigned build, unsigned sub = 0) {
    return major << 24 | minor << 16 | build << 8 | sub;
}

// The reads of a plan come in order; each one's sources point at it.
class TPlanBuilder {
public:
    // The builder keeps a reference, so the plan must outlive it.
    explicit TPlanBuilder(TMeasurePlan& plan) : FPlan(plan) {}
    // The index the read gets, or -1 for a read of nothing (skipped).
    long Read(std::uint8_t function, std::uint16_t start, std::uint32_t count) {
        // The -1 lets callers nest Read directly in Floats, Bits or Mask: Source drops entries
        // with a negative read, so a device without such channels gets neither a request nor
        // sources.
        if (count == 0) return -1;
        FPlan.Reads.push_back({function, start, count});
        return static_cast<long>(FPlan.Reads.size() - 1);
    }
    void Source(TMeasureKind kind, std::uint32_t channel, long read, std::uint32_t index,
                TMeasureSource::TForm form, std::uint8_t bit = 0) {
        if (read < 0) return;
        FPlan.Sources.push_back({kind, channel, static_cast<std::size_t>(read), index, form, bit});
    }
    void Floats(TMeasureKind kind, std::uint32_t first, std::uint32_t count, long read, std::uint32_t at) {
        // A float takes two registers, hence the step of 2. With first 22 and at 0, channel 24
        // starts at index 4 of the reply.
        for (std::uint32_t i = 0; i < count; ++i)
            Source(kind, first + i, read, at + 2 * i, TMeasureSource::Float);
    }
    void Bits(TMeasureKind kind, std::uint32_t count, long read) {
        for (std::uint32_t i = 0; i < count; ++i) Source(kind, i, read, i, TMeasureSource::Bit);
    }
    // A state mask of two registers from `at`: channels 0-15, then 16-31.
    void Mask(TMeasureKind kind, std::uint32_t channels, long read, std::uint32_t at) {
        // Two 16-bit registers hold 32 states, so later channels get no source. Channel 17 is bit
        // 1 of register at + 1.
        for (std::uint32_t i = 0; i < std::min(channels, 32u); ++i)
            Source(kind, i, read, at + i / 16, TMeasureSource::MaskBit, static_cast<std::uint8_t>(i % 16));
    }

private:
    TMeasurePlan& FPlan;
};

void PlanBefore20(TPlanBuilder& b, const TMeasureCounts& c) {
    // This layout covers at most 16 channels of a kind and has no read for analog outputs, whose
    // entries therefore stay invalid.
    const std::uint32_t ai = std::min(c.AI, 16u);
    b.Floats(TMeasureKind::AI, 0, ai, b.Read(4, 0, 2 * ai), 0);
    b.Bits(TMeasureKind::DI, std::min(c.DI, 16u), b.Read(2, 0, std::min(c.DI, 16u)));
    b.Bits(TMeasureKind::DO, std::min(c.DO, 16u), b.Read(1, 0, std::min(c.DO, 16u)));
}

void Plan20(TPlanBuilder& b, std::uint32_t v, const TMeasureCounts& c) {
    // From 2.1.25 the output states come as a mask inside the status read; before that they take a
    // separate read of coils.
    const bool doMask = v >= MeasureVersion(2, 1, 25);
    // 22 floats fill registers 0 to 43, right up to the status registers at 44.
    const std::uint32_t low = std::min(c.AI, 22u);
    b.Floats(TMeasureKind::AI, 0, low, b.Read(4, 0, 2 * low), 0);
    // Indexes are relative to register 44: the input mask at 48 is index 4 and the output mask at
    // 52 is index 8. The second mask ends at register 53, which is why the read grows from 8 to 10
    // registers.
    const long status = b.Read(4, 44, doMask ? 10 : 8);
    b.Mask(TMeasureKind::DI, c.DI, status, 48 - 44);
    if (doMask)
        b.Mask(TMeasureKind::DO, c.DO, status, 52 - 44);
    else
        b.Bits(TMeasureKind::DO, std::min(c.DO, 32u), b.Read(1, 0, std::min(c.DO, 32u)));
    // Inputs from 22 on lie in a separate area. With 30 inputs the read takes 16 registers from
    // 120, and input 22 is at index 0. The outer test also keeps the unsigned subtraction from
    // wrapping.
    if (c.AI > 22) b.Floats(TMeasureKind::AI, 22, std::min(c.AI, 32u) - 22, b.Read(4, 120, 2 * (c.AI - 22)), 0);
    const std::uint32_t ao = std::min(c.AO, 32u);
    b.Floats(TMeasureKind::AO, 0, ao, b.Read(3, 0, 2 * ao), 0);
}

// One block of input registers from 300, in two requests when it is longer
// than one carries; a float never straddles them, as both start even.
void PlanBlock(TPlanBuilder& b, std::uint32_t v, const TMeasureCounts& c) {
    // Offsets within the block: input mask at 12, output mask at 16, then from 18 two registers
    // for each analog input followed by each analog output.
    const std::uint32_t total = 18 + 2 * (c.AI + c.AO);
    const std::uint32_t limit = v >= MeasureVersion(2, 1, 117, 4) ? 125 : 123;
    // Clearing the lowest bit makes 123 into 122 and 125 into 124. With 60 analog channels the
    // total is 138, so the older limit gives 122 registers from 300 and 16 from 422.
    const std::uint32_t first = limit & ~1u;
    const long head = b.Read(4, 300, std::min(total, first));
    const long rest = total > first ? b.Read(4, static_cast<std::uint16_t>(300 + first), total - first) : -1;
    // Maps a block offset to its read and to the index within that read. With first at 122, offset
    // 130 is index 8 of the second read.
    const auto place = [&](std::uint32_t r, std::uint32_t& index) {
        index = r < first ? r : r - first;
        return r < first ? head : rest;
    };
    std::uint32_t index = 0;
    for (std::uint32_t i = 0; i < std::min(c.DI, 32u); ++i) {
        // The call to place stands in its own statement because it also sets index; inside the
        // argument list of Source the order of evaluation would be unspecified.
        const long read = place(12 + i / 16, index);
        b.Source(TMeasureKind::DI, i, read, index, TMeasureSource::MaskBit, static_cast<std::uint8_t>(i % 16));
    }
    for (std::uint32_t i = 0; i < std::min(c.DO, 32u); ++i) {
        const long read = place(16 + i / 16, index);
        b.Source(TMeasureKind::DO, i, read, index, TMeasureSource::MaskBit, static_cast<std::uint8_t>(i % 16));
    }
    for (std::uint32_t i = 0; i < c.AI + c.AO; ++i) {
        const long read = place(18 + 2 * i, index);
        // Outputs continue where the inputs end: with 8 inputs, i = 8 is output 0 at offset 34.
        const bool ai = i < c.AI;
        b.Source(ai ? TMeasureKind::AI : TMeasureKind::AO, ai ? i : i - c.AI, read, index, TMeasureSource::Float);
    }
    // The mask ends at input 31. Later inputs, up to 63, are read as three bits each, of which the
    // first is used: input 33 is bit 3. On earlier firmware they get no source and stay invalid.
    if (v >= MeasureVersion(2, 1, 160, 3) && c.DI > 32) {
        const std::uint32_t extra = std::min(c.DI - 32, 32u);
        const long read = b.Read(2, 196, 3 * extra);
        for (std::uint32_t k = 0; k < extra; ++k) b.Source(TMeasureKind::DI, 32 + k, read, 3 * k, TMeasureSource::Bit);
    }
}

float FloatOfWords(std::uint16_t low, std::uint16_t high) {
    // The low word comes first: 1.0 is 0x3F800000 and arrives as 0x0000, 0x3F80. The bits are
    // copied with memcpy because reading a float through an integer pointer is undefined.
    const std::uint32_t bits = std::uint32_t{low} | std::uint32_t{high} << 16;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::uint32_t FloatBits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace

TMeasureCounts MeasureCounts(const TRegInfo& info) {
    TMeasureCounts c;
    c.AI = static_cast<std::uint32_t>(info.AIChannels.size());
    c.AO = info.AOCount + info.ExtraAOCount;
    c.DI = static_cast<std::uint32_t>(info.DIChannels.size());
    c.DO = info.DOCount + info.ExtraDOCount;
    return c;
}

void TMeasureValues::Reset(const TMeasureCounts& counts) {
    // Old values and their Valid flags are discarded, so texts stay empty until the next poll is
    // stored.
    AI.assign(counts.AI, {});
    AO.assign(counts.AO, {});
    DI.assign(counts.DI, {});
    DO.assign(counts.DO, {});
}

std::vector<TMeasureData>& TMeasureValues::Of(TMeasureKind kind) {
    switch (kind) {
        case TMeasureKind::AI: return AI;
        case TMeasureKind::AO: return AO;
        case TMeasureKind::DI: return DI;
        default: return DO;
    }
}

const std::vector<TMeasureData>& TMeasureValues::Of(TMeasureKind kind) const {
    // Forwards to the other overload, which changes nothing; the result is const again for the
    // caller.
    return const_cast<TMeasureValues*>(this)->Of(kind);
}

TMeasurePlan MakeMeasurePlan(std::uint32_t firmware, const TMeasureCounts& counts) {
    TMeasurePlan plan;
    TPlanBuilder builder(plan);
    // The tests run from oldest to newest, so each branch may rely on the earlier ones having
    // failed.
    if (firmware < MeasureVersion(2, 0, 0)) {
        plan.StampEachRead = true;
        PlanBefore20(builder, counts);
    } else if (firmware < MeasureVersion(2, 1, 28)) {
        Plan20(builder, firmware, counts);
    } else {
        PlanBlock(builder, firmware, counts);
    }
    return plan;
}

void StoreMeasureValues(const TMeasurePlan& plan, const std::vector<TMeasureWords>& replies,
                        const std::vector<double>& times, TMeasureValues& values) {
    const double last = times.empty() ? 0 : times.back();
    for (const TMeasureSource& s : plan.Sources) {
        auto& list = values.Of(s.Kind);
        // Guards against lists sized from other counts and against fewer replies than reads.
        if (s.Channel >= list.size() || s.Read >= replies.size()) continue;
        const TMeasureWords& words = replies[s.Read];
        TMeasureData& data = list[s.Channel];
        switch (s.Form) {
            case TMeasureSource::Float:
                // Here continue moves on to the next source and skips the stamping below, so a
                // channel whose reply is too short keeps its earlier value, time and Valid flag. A
                // break goes on to the stamping.
                if (s.Index + 1 >= words.size()) continue;
                data.Value = FloatOfWords(words[s.Index], words[s.Index + 1]);
                break;
            case TMeasureSource::MaskBit:
                if (s.Index >= words.size()) continue;
                data.State = (words[s.Index] >> s.MaskBitNo) & 1;
                break;
            case TMeasureSource::Bit:
                if (s.Index >= words.size()) continue;
                data.State = words[s.Index] != 0;
                break;
        }
        // Falls back to the last time when times has no entry for this read; with times empty that
        // is 0.
        data.Time = plan.StampEachRead && s.Read < times.size() ? times[s.Read] : last;
        data.Valid = true;
    }
}

std::vector<TMeasureRow> MeasureRows(const TRegConfig& config) {
    const TRegInfo& info = config.Info;
    const TMeasureCounts c = MeasureCounts(info);
    std::vector<TMeasureRow> rows;
    const auto add = [&](TMeasureKind kind, std::uint8_t refKind, std::uint32_t count, auto name) {
        for (std::uint32_t i = 0; i < count; ++i)
            rows.push_back({kind, i, name(i), config.GetChannelLabel({refKind, i})});
    };
    const auto listed = [](const rtl::TStringList& names) {
        // The returned lambda refers to the list itself, which lives in config.Info and outlasts
        // the calls below. Output counts come from separate fields rather than from the list's
        // length, so a missing name has to give an empty string.
        return [&names](std::uint32_t i) {
            return static_cast<int>(i) < names.Count() ? names[static_cast<int>(i)] : std::string();
        };
    };
    add(TMeasureKind::AI, ckAI, c.AI, [&](std::uint32_t i) { return info.AIChannels[i].Name; });
    add(TMeasureKind::AO, ckAO, c.AO, listed(info.AONames));
    add(TMeasureKind::DI, ckDI, c.DI, [&](std::uint32_t i) { return info.DIChannels[i].Name; });
    add(TMeasureKind::DO, ckDO, c.DO, listed(info.DONames));
    return rows;
}

namespace {

std::string AIValueText(const TRegConfig& config, std::uint32_t channel, float value) {
    switch (config.ClassifyAIValue(channel, value)) {
        case 0: {
            std::string text = config.FormatAIValue(channel, " обрыв", "", " перегруз", value);
            float low = 0, high = 0;
            int lowDecimals = 0, highDecimals = 0;
            // The percentage needs a scale with a real span, otherwise the division would be by
            // zero or nearly so. On a scale of 4 to 20 the value 12 gives 50.0; a reversed scale
            // works too, and values beyond the ends give less than 0 or more than 100.
            if (config.GetAIScale(channel, low, highDecimals, high, lowDecimals) && std::fabs(high - low) > 1e-5f)
                text += " (" + rtl::FloatToStrF((value - low) * 100.0 / (high - low), rtl::ffFixed, 7, 1) + "%)";
            return text;
        }
        case 1: return "перегруз+";
        case 2: return "перегруз-";
        case 3: return "обрыв";
        default: return "н/д";
    }
}

}  // namespace

std::string MeasureValueText(const TRegConfig& config, TMeasureKind kind, std::uint32_t channel,
                             const TMeasureData& data) {
    if (!data.Valid) return std::string();
    switch (kind) {
        case TMeasureKind::AI:
            // Rows come from the device information while this list belongs to the configuration,
            // so the channel may lie beyond its end.
            if (channel >= config.AI.size() || config.GetAIChannelType(channel) == 0) return std::string();
            return AIValueText(config, channel, data.Value);
        case TMeasureKind::AO: {
            // Special states arrive as NaN patterns, and a NaN equals nothing, itself included, so
            // the raw bits are compared. Masking off the sign accepts both 0x7FC00000 and
            // 0xFFC00000 as the break.
            const std::uint32_t bits = FloatBits(data.Value);
            if (bits == 0xFFFFFFFFu) return "н/д";
            if ((bits & 0x7FFFFFFFu) == 0x7FC00000u) return "обрыв";
            // An output the configuration lacks is still shown, without decimals.
            const int digits = channel < config.AO.size() ? config.AO[channel].GetDigits() : 0;
            return rtl::FloatToStrF(data.Value, rtl::ffFixed, 7, digits);
        }
        case TMeasureKind::DI: return config.GetDIStateText(channel, static_cast<unsigned>(data.State));
        default: return config.GetDOStateText(channel, static_cast<unsigned>(data.State));
    }
}

std::string MeasureTimeText(double time) { return rtl::FormatDateTime("tt ddddd", time); }

}  // namespace Configurator
