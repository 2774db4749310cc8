#include "script/State.h"

#include "script/Expression.h"
#include "script/Messages.h"

namespace ksc {

namespace {

std::unique_ptr<CompilerState>& Current() {
    static std::unique_ptr<CompilerState> current = std::make_unique<CompilerState>();
    return current;
}

}  // namespace

CompilerState::CompilerState() {
    LiteralQueue.reserve(500);
    Preprocessor.ConstantExpression = directive_constant_expression;
}

CompilerState::~CompilerState() {
    // Files first: the temporary input is closed before it is removed.
    Input.reset();
    Listing.reset();
    if (Host && !TempFile.empty()) Host->ksc_srcremove(TempFile);
}

CompilerState& state() { return *Current(); }

void begin_compilation(KscHost& host) {
    Current() = std::make_unique<CompilerState>();
    Current()->Host = &host;
    host.ksc_srcposreset();
}

void end_compilation() {
    Current() = std::make_unique<CompilerState>();
    warning_switches() = WarningSwitches{};
}

void abandon(int result) { throw Abandoned{result}; }

}  // namespace ksc
