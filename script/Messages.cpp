#include "script/Messages.h"

#include <cstdio>

#include "base/Regdevroutines.h"
#include "script/FormatC.h"
#include "script/State.h"

namespace ksc {

namespace {

bool IsFatal(int n) { return n >= 100 && n <= 112; }
bool IsWarning(int n) { return n >= FirstWarning && n <= LastWarning; }

// The text as the host gets it: the message, "; " and the hint, a line end.
std::string ComposeText(int number, int hint) {
    constexpr std::size_t limit = 254;
    std::string text(CutText(message_text(number), limit));
    if (hint >= 1) {
        const std::string h = "; " + hint_text(hint);
        if (h.size() > 2) text += CutText(h, limit - text.size());
    }
    return text + "\n";
}

std::string MessageFileName(const CompilerState& cs) {
    if (cs.Messages.FileNumber >= 0) {
        if (const std::string* name = cs.Lists.InputFiles.At(static_cast<std::size_t>(cs.Messages.FileNumber))) {
            return *name;
        }
    }
    if (!cs.CurrentFileName.empty()) return cs.CurrentFileName;
    if (const std::string* first = cs.Lists.Sources.At(0); first && !first->empty()) return *first;
    return "(none)";
}

void AppendToErrorFile(const std::string& path, const std::string& line) {
    std::FILE* f = std::fopen(path.c_str(), "a");
    if (f == nullptr) return;  // the message is lost; counting goes on
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
}

// The assembler text of a stopped compilation is never kept.
[[noreturn]] void Stop(CompilerState& cs) {
    if (cs.Listing && cs.Host) cs.Host->ksc_listclose(std::move(cs.Listing), true);
    abandon(ResultErrors);
}

}  // namespace

std::string BytesText(long long bytes) {
    return std::to_string(bytes) + " " +
           PluralWord(static_cast<std::uint64_t>(bytes < 0 ? -bytes : bytes), "байт", "байт", "байта");
}

std::string LongerThanCharactersText(std::size_t characters) {
    // Genitive after the comparative: "символа" only after one.
    return PluralCount(characters, "символов", "символа", "символов");
}

int report_message_v(int numberAndHint, std::span<const rtl::FormatArg> args) {
    CompilerState& cs = state();
    MessageState& m = cs.Messages;
    const int number = numberAndHint & 0xFFFF;
    const int hint = (numberAndHint >> 16) & 0xFFFF;

    // A message that does not show still uses up the position set for it.
    if ((!IsFatal(number) && (m.Suppressed || cs.Pass != PASS_GENERATE)) ||
        (IsWarning(number) && warning_disabled(number))) {
        m.EndLine = -1;
        m.FileNumber = -1;
        return 0;
    }
    if (IsWarning(number)) {
        ++m.Warnings;
    } else {
        ++m.Errors;
        if (!IsFatal(number)) m.Suppressed = true;
    }
    const std::string text = FormatC(ComposeText(number, hint), args);

    int start = m.StartLine;
    int end = cs.CurrentLine;
    if (m.EndLine != -1) start = end = m.EndLine;
    if (start > end) start = end;
    const bool single = start == -1 || start == end;
    const std::string file = MessageFileName(cs);

    if (!cs.Options.ErrorFile.empty()) {
        AppendToErrorFile(cs.Options.ErrorFile, CompilerMsgPrefix(number, file, single ? -1 : start, end) + text);
    } else if (cs.Host && cs.Host->ksc_hostmessage(number, text, file, single ? -1 : start, end) != 0) {
        Stop(cs);
    }

    if (IsFatal(number) || m.Errors >= MaxErrors) {
        if (cs.Options.ErrorFile.empty() && cs.Host) cs.Host->ksc_hostmessage(0, "\nCompilation aborted.", "", 0, 0);
        Stop(cs);
    }

    m.EndLine = -1;
    m.FileNumber = -1;
    if ((m.StartLine == -1 && cs.CurrentLine != m.PreviousLine) || m.StartLine > m.PreviousLine ||
        m.PreviousLine > cs.CurrentLine || cs.FileNumber != m.PreviousFile) {
        m.RepeatCount = 0;
    }
    m.PreviousLine = cs.CurrentLine;
    m.PreviousFile = cs.FileNumber;
    if (number < FirstWarning && ++m.RepeatCount >= 3) report_message(107);
    return 0;
}

void fatal_no_position() {
    report_message(102, "source positions");
    abandon(ResultErrors);  // not reached: a fatal error always stops
}

void set_error_position(int code, int value) {
    MessageState& m = state().Messages;
    switch (code) {
        case 0: m.Suppressed = false; break;
        case 1: m.Suppressed = true; break;
        case 2: m.StartLine = state().CurrentLine; break;
        case 3: m.StartLine = m.EndLine = m.FileNumber = -1; break;
        case 4:
            m.EndLine = value;
            m.StartLine = -1;
            break;
        case 5: m.FileNumber = value; break;
        default: break;
    }
}

WarningSwitches& warning_switches() {
    static WarningSwitches switches;
    return switches;
}

bool warning_disabled(int number) {
    return IsWarning(number) && warning_switches().Disabled.test(static_cast<std::size_t>(number - FirstWarning));
}

void push_warnings() {
    WarningSwitches& w = warning_switches();
    w.Saved.push_back(w.Disabled);
}

void pop_warnings() {
    WarningSwitches& w = warning_switches();
    if (w.Saved.empty()) {
        report_message(97);
        return;
    }
    w.Disabled = w.Saved.back();
    w.Saved.pop_back();
}

void clear_warning_stack() {
    WarningSwitches& w = warning_switches();
    const bool left = !w.Saved.empty();
    w.Saved.clear();
    w.Disabled.reset();
    if (left) report_message(96);
}

void print_count_line() {
    const CompilerState& cs = state();
    if (!cs.Options.ErrorFile.empty() || cs.Host == nullptr) return;
    const MessageState& m = cs.Messages;
    if (m.Errors > 0) {
        cs.Host->ksc_hostprintf("\n%d Error%s.\n", m.Errors, m.Errors > 1 ? "s" : "");
    } else if (m.Warnings > 0) {
        cs.Host->ksc_hostprintf("\n%d Warning%s.\n", m.Warnings, m.Warnings > 1 ? "s" : "");
    }
}

}  // namespace ksc

int ksc_enablewarning(int number, int mode) {
    if (number < ksc::FirstWarning || number > ksc::LastWarning || mode < 0 || mode > 2) return 0;
    auto& disabled = ksc::warning_switches().Disabled;
    const auto bit = static_cast<std::size_t>(number - ksc::FirstWarning);
    if (mode == 0) {
        disabled.set(bit);
    } else if (mode == 1) {
        disabled.reset(bit);
    } else {
        disabled.flip(bit);
    }
    return 1;
}
