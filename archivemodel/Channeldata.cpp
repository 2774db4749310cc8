/*
 * Maps archive times to stored samples and turns samples into states and text, for analog codes
 * and discrete bits. The time stamps, and for analog channels VMin and VMax, have to be set before
 * Prepare, which derives the spans and the code step from them. A lookup by time goes through
 * SampleIndex, and only an index that is not negative reaches the GetState or AppendSampleText of
 * the channel's class. Those two do not check the range themselves, so direct callers must keep i
 * below SampleCount.
 */
#include "archivemodel/Channeldata.h"

#include <algorithm>

#include "archivemodel/Exportctx.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"

namespace RegArchive {

// SampleIndex measures distances in tenths, hence a span taken straight from the stamps beside the
// one in milliseconds. If the stop stamp is invalid, the exception leaves StartTime already
// changed and both spans as they were.
bool TRegChannelData::Prepare() {
    StartTime = ArchiveTimeToDateTime(TStart);
    StopTime = ArchiveTimeToDateTime(TStop);
    SpanMs = rtl::MilliSecondsBetween(StartTime, StopTime);
    SpanTenths = ArchiveTimeDiffTenths(TStop, TStart);
    return true;
}

void TRegChannelData::Clear() { Loaded = false; }

// With Gmc 1000, a span of 500 tenths and Mcnt 4, a time 301 tenths after the start falls on tick
// 602 and so in sample 150.
std::int64_t TRegChannelData::SampleIndex(ArchiveTime t) const {
    // Both are divisors below; SpanTenths is also 0 until Prepare has run.
    if (Mcnt == 0 || SpanTenths == 0) return -1;
    const std::int64_t d = ArchiveTimeDiffTenths(t, TStart);
    // Before the start is outside the piece even where the tick would
    // truncate to 0. No distance, however far, wraps into a small tick: the
    // product is taken in 128 bits where 64 could not hold it. A listing asks
    // this of every sample, so the divisions are the cheapest that give the
    // same tick: none where the tape's ticks are its tenths, 64 bits below
    // 2^31 tenths (some 7 years), 32 for the tick's sample.
    constexpr std::int64_t Within64 = std::int64_t{1} << 31;
    const __int128 tick = SpanTenths == Gmc                 ? d
                          : d < Within64 && SpanTenths > 0 ? static_cast<__int128>(d * Gmc / SpanTenths)
                                                           : static_cast<__int128>(d) * Gmc / SpanTenths;
    // The stop time itself gives tick Gmc and passes; the sample count then decides whether a
    // sample exists there. Within these bounds the cast to 32 bits loses nothing.
    if (tick < 0 || tick > Gmc) return -1;
    const std::uint64_t index = static_cast<std::uint32_t>(tick) / Mcnt;
    // A cleared piece has no samples, so it answers -1 here for whatever tick was found.
    if (index >= SampleCount()) return -1;
    return static_cast<std::int64_t>(index);
}

bool TRegChannelData::StateAt(ArchiveTime t, ValueState& state) const {
    const std::int64_t i = SampleIndex(t);
    return i >= 0 && GetState(static_cast<std::size_t>(i), state);
}

std::string TRegChannelData::SampleText(const TExportCtx& texts, std::size_t i) const {
    std::string text;
    AppendSampleText(texts, i, text);
    return text;
}

std::string TRegChannelData::TextAt(const TExportCtx& texts, ArchiveTime t) const {
    std::string text;
    AppendTextAt(texts, t, text);
    return text;
}

void TRegChannelData::AppendTextAt(const TExportCtx& texts, ArchiveTime t, std::string& out) const {
    const std::int64_t i = SampleIndex(t);
    if (i < 0)
        out += texts.NoDataStr;
    else
        AppendSampleText(texts, static_cast<std::size_t>(i), out);
}

// ---- analog ----

bool TRegAnChannelData::Prepare() {
    TRegChannelData::Prepare();
    // With VMin 0 and VMax 100, code 32767 lies 32766 of the 65532 steps up and reads as 50.
    Step = (VMax - VMin) / CodeSteps;
    return true;
}

void TRegAnChannelData::Clear() {
    TRegChannelData::Clear();
    // Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
    TSampleCodes().swap(Codes);
}

void* TRegAnChannelData::SetByteSize(std::size_t n) {
    const std::size_t kept = Codes.size();
    SetByteSizeUnfilled(n);
    // The allocator leaves new elements unset, so the promised zeros are written here, over the
    // added tail alone. Code 0 reads as a negative overload until the decoder overwrites it.
    if (Codes.size() > kept) std::fill(Codes.begin() + static_cast<std::ptrdiff_t>(kept), Codes.end(), 0);
    return Codes.data();
}

void* TRegAnChannelData::SetByteSizeUnfilled(std::size_t n) {
    // Tested before the resize, so a refused size leaves the codes as they were.
    if (n % 2 != 0) throw rtl::Exception(std::string());
    Codes.resize(n / 2);
    return Codes.data();
}

bool TRegAnChannelData::GetState(std::size_t i, ValueState& state) const {
    const std::uint16_t c = Codes[i];
    switch (c) {
        case CodeBreak: state.State = vsBreak; break;
        case CodePosOverload: state.State = vsPosOverload; break;
        case CodeNegOverload: state.State = vsNegOverload; break;
        default:
            state.State = vsValue;
            state.Precision = VFmt;
            state.Value = CodeValue(c);
            break;
    }
    return true;
}

std::string TRegAnChannelData::ValueText(double v) const {
    std::string text;
    AppendValueText(v, text);
    return text;
}

void TRegAnChannelData::AppendValueText(double v, std::string& out) const {
    // Narrowed to single precision first, which carries about the 7 digits asked for.
    rtl::AppendFloatToStrF(out, static_cast<float>(v), rtl::ffFixed, 7, VFmt);
}

void TRegAnChannelData::AppendSampleText(const TExportCtx& texts, std::size_t i, std::string& out) const {
    switch (const std::uint16_t c = Codes[i]) {
        // A break has no limit value to show in its place, so it stays text even when
        // OverloadAsString is off.
        case CodeBreak: out += texts.BreakStr; return;
        case CodeNegOverload:
            if (texts.OverloadAsString)
                out += texts.NegOverloadStr;
            else
                AppendValueText(VMin, out);
            return;
        case CodePosOverload:
            if (texts.OverloadAsString)
                out += texts.PosOverloadStr;
            else
                AppendValueText(VMax, out);
            return;
        default: AppendValueText(CodeValue(c), out); return;
    }
}

// ---- discrete ----

void TRegDnChannelData::Clear() {
    TRegChannelData::Clear();
    std::vector<std::uint32_t>().swap(Words);
}

void* TRegDnChannelData::SetByteSize(std::size_t n) {
    // Rounded up to whole words: 5 bytes give 2 words, so ByteSize then reports 8 and SampleCount
    // 64. Words added by the resize start at 0, which reads as off.
    Words.resize((n + 3) / 4);
    return Words.data();
}

bool TRegDnChannelData::GetState(std::size_t i, ValueState& state) const {
    state.State = Bit(i) ? vsOn : vsOff;
    return true;
}

void TRegDnChannelData::AppendSampleText(const TExportCtx& texts, std::size_t i, std::string& out) const {
    out += Bit(i) ? texts.Discrete1Str : texts.Discrete0Str;
}

}  // namespace RegArchive
