#include "script/Staging.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "script/CodeGen.h"
#include "script/Messages.h"
#include "script/State.h"

namespace ksc {

namespace {

StagingState& Staging() { return state().Staging; }

// A buffer may grow to the request plus 512 bytes, but nothing asks for
// more than the limit: a longer expression stops the compilation instead
// of being cut.
void Reserve(std::string& buffer, std::size_t request) {
    if (request > StagingLimit) report_message(102, "staging buffer");
    if (buffer.capacity() < request) buffer.reserve(request + 512);
}

void WriteListing(std::string_view line) {
    CompilerState& cs = state();
    if (cs.Pass == PASS_GENERATE && cs.Listing) cs.Host->ksc_listwrite(*cs.Listing, line);
}

// Appends a finished line to the output buffer, joining it to the last
// line there when that one is still open.
void AppendOutput(std::string_view line) {
    std::string& out = Staging().Output;
    if (!out.empty() && out.back() == '\0' && out.size() >= 2 && out[out.size() - 2] != '\n') out.pop_back();
    Reserve(out, out.size() + line.size() + 1);
    out.append(line);
    out.push_back('\0');
}

bool IsMark(unsigned char c) { return c == MarkGroupStart || c == MarkGroupEnd || c >= MarkPart; }

// The position after the line or mark at p.
std::size_t StepOver(const std::string& text, std::size_t p, std::size_t end) {
    if (IsMark(static_cast<unsigned char>(text[p]))) return p + 1;
    const std::size_t zero = text.find('\0', p);
    return zero == std::string::npos || zero >= end ? end : zero + 1;
}

// Emits text[start, end) into the output buffer, each group's parts from
// the highest number down; true when a group was found.
bool Reorder(std::string& text, std::size_t start, std::size_t end) {
    bool found = false;
    std::size_t p = start;
    while (p < end) {
        std::size_t plain = p;
        while (plain < end && static_cast<unsigned char>(text[plain]) != MarkGroupStart) {
            plain = StepOver(text, plain, end);
        }
        if (plain > p) {
            // Marks outside any group carry nothing: they are dropped.
            std::string stretch;
            for (std::size_t q = p; q < plain; q = StepOver(text, q, plain)) {
                if (!IsMark(static_cast<unsigned char>(text[q]))) {
                    stretch.append(text, q, StepOver(text, q, plain) - q);
                }
            }
            std::size_t stretchEnd = stretch.size();
            peephole_run(stretch, 0, stretchEnd, AppendOutput);
        }
        if (plain >= end) break;
        found = true;
        std::vector<std::pair<std::size_t, std::size_t>> parts(MaxParts, {0, 0});
        int highest = -1;
        int depth = 0;
        int current = -1;
        std::size_t q = plain;
        for (; q < end; q = StepOver(text, q, end)) {
            const auto c = static_cast<unsigned char>(text[q]);
            if (c == MarkGroupStart) {
                ++depth;
                if (depth == 1) continue;
            } else if (c == MarkGroupEnd) {
                --depth;
                if (depth == 0) break;
            } else if (c >= MarkPart && depth == 1) {
                if (current >= 0) parts[static_cast<std::size_t>(current)].second = q;
                current = std::min(c - MarkPart, MaxParts - 1);
                parts[static_cast<std::size_t>(current)] = {q + 1, q + 1};
                highest = std::max(highest, current);
            }
        }
        if (current >= 0) parts[static_cast<std::size_t>(current)].second = q;
        for (int k = highest; k >= 0; --k) {
            const auto [from, to] = parts[static_cast<std::size_t>(k)];
            if (to > from) Reorder(text, from, to);
        }
        p = q < end ? q + 1 : end;
    }
    return found;
}

}  // namespace

void stage_write(std::string_view text) {
    StagingState& st = Staging();
    std::string& b = st.Buffer;
    if (st.On) {
        // An open last line is continued: its terminator gives way.
        // (A mark carries no terminator, so it never looks like one.)
        if (!b.empty() && b.back() == '\0' && (b.size() == 1 || b[b.size() - 2] != '\n')) b.pop_back();
        Reserve(b, b.size() + text.size() + 1);
        b.append(text);
        b.push_back('\0');
        state().Preprocessor.StagingPending = true;
        return;
    }
    Reserve(b, b.size() + text.size());
    b.append(text);
    if (!b.empty() && b.back() == '\n') {
        WriteListing(b);
        b.clear();
    }
}

void stage_mark_byte(unsigned char mark) {
    StagingState& st = Staging();
    if (!st.On) return;
    Reserve(st.Buffer, st.Buffer.size() + 1);
    st.Buffer.push_back(static_cast<char>(mark));
}

void stage_begin(bool on) {
    StagingState& st = Staging();
    if (on && !st.On && !st.Buffer.empty()) WriteListing(st.Buffer);
    st.Buffer.clear();
    st.On = on;
    state().Preprocessor.StagingPending = false;
}

bool stage_get(std::size_t& index, std::int64_t& codeIndex) {
    const StagingState& st = Staging();
    if (st.On) {
        index = st.Buffer.size();
        codeIndex = state().CodeIndex;
    }
    return st.On;
}

void stage_set(std::size_t index, std::int64_t codeIndex) {
    StagingState& st = Staging();
    if (!st.On) return;
    if (index < st.Buffer.size()) st.Buffer.resize(index);
    state().CodeIndex = codeIndex;
    state().Preprocessor.StagingPending = !st.Buffer.empty();
}

void stage_flush(std::size_t index) {
    CompilerState& cs = state();
    StagingState& st = cs.Staging;
    if (!st.On) return;
    index = std::min(index, st.Buffer.size());
    const bool generating = cs.Pass == PASS_GENERATE;
    bool reordered = false;
    if (generating) reordered = Reorder(st.Buffer, index, st.Buffer.size());
    st.Buffer.resize(index);
    cs.Preprocessor.StagingPending = !st.Buffer.empty();
    if (generating) {
        std::string out = std::move(st.Output);
        st.Output.clear();
        std::size_t end = out.size();
        if (reordered) {
            peephole_run(out, 0, end, WriteListing);
        } else {
            for (std::size_t p = 0; p < end; p = StepOver(out, p, end)) {
                const std::size_t next = StepOver(out, p, end);
                WriteListing(std::string_view(out).substr(p, next - p - (out[next - 1] == '\0' ? 1 : 0)));
            }
        }
    }
    st.Output.clear();
}

void stage_free() {
    StagingState& st = Staging();
    std::string().swap(st.Buffer);
    std::string().swap(st.Output);
}

bool peephole_init(std::vector<peephole_pattern> patterns) {
    Staging().Patterns = std::move(patterns);
    return true;
}

void peephole_free() { Staging().Patterns.clear(); }

}  // namespace ksc
