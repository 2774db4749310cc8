// Copying one channel's settings onto another and exchanging two records of
// a kind in place. Signals and modes are held as positions in the channel's
// own list, so they are translated through the code they stand for.

#include <utility>

#include "model/Regconfig.h"

namespace {


// The descriptor index an analog input's signal position stands for; -1
// when the position is outside the channel's list.
int AISignalCode(const TRegInfo& info, const TRegConfig::TRegAIConfig& ai, std::size_t channel) {
    if (channel >= info.AIChannels.size()) return -1;
    const auto& c = info.AIChannels[channel];
    // Positions count from 0, so with a SignalCount of 3 a Signal of 3 is already outside and
    // gives -1.
    if (ai.Signal >= c.SignalCount) return -1;
    return c.SignalList[ai.Signal];
}

// Lets a failed AISignalCode lookup through as -1, so the two calls can be nested and the caller
// needs only one test for a negative result.
int AIPositionOf(const TRegInfo& info, std::size_t channel, int code) {
    if (code < 0 || channel >= info.AIChannels.size()) return -1;
    return info.AIChannels[channel].IndexOfSignal(static_cast<unsigned>(code));
}

int DIModeCode(const TRegInfo& info, const TRegConfig::TRegDIConfig& di, std::size_t channel) {
    if (channel >= info.DIChannels.size()) return -1;
    const auto& codes = info.DIChannels[channel].ModeCodes;
    return di.ModeIndex < codes.size() ? codes[di.ModeIndex] : -1;
}

int DIPositionOf(const TRegInfo& info, std::size_t channel, int code) {
    if (code < 0 || channel >= info.DIChannels.size()) return -1;
    return info.DIChannels[channel].IndexOfMode(static_cast<std::uint8_t>(code));
}

// The requires test is made at compile time: for a record type without FixEventTypes the call
// vanishes instead of failing to build, which is why this is a template.
template <class T>
void FixEvents(T& di) {
    if constexpr (requires { di.FixEventTypes(); }) di.FixEventTypes();
}

// Exchanges through the record class's own Assign, with a full copy holding the old v[a] while it
// is overwritten. Neither index is checked, so both must lie inside the vector.
template <class T>
void SwapByAssign(std::vector<T>& v, std::size_t a, std::size_t b) {
    if (a == b) return;
    T temp = v[a];
    v[a].Assign(v[b]);
    v[b].Assign(temp);
}

[[noreturn]] void CannotCopy(std::size_t a, std::size_t b) {
    throw EMervaneException("Can't copy channel %u to %u", unsigned(a), unsigned(b));
}
[[noreturn]] void CannotSwap(std::size_t a, std::size_t b) {
    throw EMervaneException("Can't swap channel %u and %u", unsigned(a), unsigned(b));
}

}  // namespace

// ---- Copy ----

void TRegConfig::CopyAIChannel(std::size_t a, std::size_t b) {
    // The signal is translated before anything is written, so a refused copy leaves channel b as
    // it was. If a's list is {3, 5, 7} and its Signal is 2, the code is 7; in b's list {7, 9} that
    // is position 0.
    const int position = AIPositionOf(Info, b, AISignalCode(Info, AI[a], a));
    // Tested ahead of a == b, so copying a channel onto itself still raises when its signal is not
    // in its own list.
    if (position < 0) CannotCopy(a, b);
    if (a == b) return;
    AI[b].Assign(AI[a]);
    // Must follow Assign: a's position may stand for another signal in b's list.
    AI[b].Signal = static_cast<std::uint8_t>(position);
}

void TRegConfig::CopyAOChannel(std::size_t a, std::size_t b) {
    if (a != b) AO[b].Assign(AO[a]);
}

void TRegConfig::CopyDIChannel(std::size_t a, std::size_t b) {
    const int position = DIPositionOf(Info, b, DIModeCode(Info, DI[a], a));
    if (position < 0) CannotCopy(a, b);
    if (a == b) return;
    DI[b].Assign(DI[a]);
    DI[b].ModeIndex = static_cast<std::uint8_t>(position);
    // Runs last, once the record holds the mode position valid for b.
    FixEvents(DI[b]);
}

void TRegConfig::CopyDOChannel(std::size_t a, std::size_t b) {
    if (a != b) DO[b].Assign(DO[a]);
}
void TRegConfig::CopyTTL(std::size_t a, std::size_t b) {
    if (a != b) TTL[b].Assign(TTL[a]);
}
void TRegConfig::CopyCTL(std::size_t a, std::size_t b) {
    if (a != b) Ctl[b].Assign(Ctl[a]);
}

void TRegConfig::CopyDisplayPage(std::size_t a, std::size_t b) {
    if (a == b) return;
    DisplayPages[b] = DisplayPages[a];
    // The page's data in MS has to follow the page; note that b is passed first here, the reverse
    // of this method's order.
    MS.CopyPage(b, a);
}

// ---- Exchange ----

void TRegConfig::SwapAIChannels(std::size_t a, std::size_t b) {
    if (a == b) return;
    // Both positions are worked out while each record still sits in its own channel. After the
    // exchange the old positions would be read against the wrong lists.
    const int inB = AIPositionOf(Info, b, AISignalCode(Info, AI[a], a));
    const int inA = AIPositionOf(Info, a, AISignalCode(Info, AI[b], b));
    // One untranslatable signal refuses the whole exchange before either record changes.
    if (inA < 0 || inB < 0) CannotSwap(a, b);
    SwapByAssign(AI, a, b);
    // AI[a] now holds b's former record, hence the position found in a's list.
    AI[a].Signal = static_cast<std::uint8_t>(inA);
    AI[b].Signal = static_cast<std::uint8_t>(inB);
}

void TRegConfig::SwapDIChannels(std::size_t a, std::size_t b) {
    if (a == b) return;
    const int inB = DIPositionOf(Info, b, DIModeCode(Info, DI[a], a));
    const int inA = DIPositionOf(Info, a, DIModeCode(Info, DI[b], b));
    if (inA < 0 || inB < 0) CannotSwap(a, b);
    SwapByAssign(DI, a, b);
    DI[a].ModeIndex = static_cast<std::uint8_t>(inA);
    DI[b].ModeIndex = static_cast<std::uint8_t>(inB);
    FixEvents(DI[a]);
    FixEvents(DI[b]);
}

void TRegConfig::SwapAOChannels(std::size_t a, std::size_t b) { SwapByAssign(AO, a, b); }
void TRegConfig::SwapDOChannels(std::size_t a, std::size_t b) { SwapByAssign(DO, a, b); }
void TRegConfig::SwapSM(std::size_t a, std::size_t b) { SwapByAssign(SM, a, b); }
void TRegConfig::SwapCT(std::size_t a, std::size_t b) { SwapByAssign(CT, a, b); }
void TRegConfig::SwapTTL(std::size_t a, std::size_t b) { SwapByAssign(TTL, a, b); }
void TRegConfig::SwapCTL(std::size_t a, std::size_t b) { SwapByAssign(Ctl, a, b); }

// Whole records change places here and in the next three methods, with no position to translate.
void TRegConfig::SwapIPChannels(std::size_t a, std::size_t b) { std::swap(IP[a], IP[b]); }
void TRegConfig::SwapTMR(std::size_t a, std::size_t b) { std::swap(TMR[a], TMR[b]); }
void TRegConfig::SwapTagFields(std::size_t a, std::size_t b) { std::swap(TagFields[a], TagFields[b]); }
void TRegConfig::SwapScheduleItems(std::size_t a, std::size_t b) { std::swap(Schedule[a], Schedule[b]); }

void TRegConfig::SwapDisplayPages(std::size_t a, std::size_t b) {
    if (a == b) return;
    std::swap(DisplayPages[a], DisplayPages[b]);
    MS.SwapPages(a, b);
}

void TRegConfig::SwapUserTables(std::size_t a, std::size_t b) {
    UserTables.SwapTables(a, b);
}

// ---- Display queries ----

bool TRegConfig::IsDisplayPageEmpty(std::size_t page) const {
    if (page >= DisplayPages.size()) return true;
    const auto& slots = DisplayPages[page].Channels;
    // Slots beyond TrendsPerPage are ignored: with 6 slots and 4 trends per page, a channel in the
    // fifth slot still leaves the page empty.
    const std::size_t n = std::min<std::size_t>(slots.size(), Info.TrendsPerPage);
    for (std::size_t i = 0; i < n; ++i)
        if (slots[i].Channel.Kind != ckNone) return false;
    return true;
}

bool TRegConfig::IsChannelRefUsable(const TRegChannelRef& ref) const {
    switch (ref.Kind) {
        case ckAI: return ref.Index < Info.AIChannels.size() && GetAIChannelType(ref.Index) != 0;
        case ckAO: return ref.Index < DeviceChannelCount(Info, ckAO);
        case ckDI:
            if (ref.Index >= Info.DIChannels.size()) return false;
            if (Info.FirmwareVersion >= RegVersion(2, 1, 51)) return true;
            // On older firmware the mode decides: code 0 and the -1 of a failed lookup both make
            // the input unusable.
            return ref.Index < DI.size() && DIModeCode(Info, DI[ref.Index], ref.Index) > 0;
        case ckDO: return ref.Index < DeviceChannelCount(Info, ckDO);
        case ckTTL: return ref.Index < Info.TotaliserCount;
        default: return false;
    }
}

std::size_t TRegConfig::CountDisplayableChannels() const {
    std::size_t n = 0;
    for (std::uint32_t i = 0; i < Info.AIChannels.size(); ++i)
        if (GetAIChannelType(i) != 0) ++n;
    // Discrete inputs count whatever their mode, and discrete outputs and totalisers are left out.
    // With 8 analog inputs, 2 of them of type 0, 4 analog outputs and 16 discrete inputs the
    // result is 6 + 4 + 16 = 26.
    return n + DeviceChannelCount(Info, ckAO) + Info.DIChannels.size();
}

bool TRegConfig::HasDisplayContent() const {
    for (std::size_t p = 0; p < Info.DisplayPageCount; ++p)
        if (!IsDisplayPageEmpty(p)) return true;
    const bool tablo = (Info.Options >> 8) & 1u;  // 113.0
    // Filled Tablo cells count only when both the firmware and the option bit allow it; otherwise
    // they are ignored.
    if (Info.FirmwareVersion >= RegVersion(2, 1, 123) && tablo)
        for (const auto& cell : Tablo.Cells)
            if (cell.Kind != ckNone) return true;
    return false;
}
