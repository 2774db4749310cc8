#include "script/Compiler.h"

#include <cstdio>
#include <new>

#include "platform/FileSystem.h"
#include "script/Assembler.h"
#include "script/CodeGen.h"
#include "script/DebugInfo.h"
#include "script/Messages.h"
#include "script/Options.h"
#include "script/Patterns.h"
#include "script/Staging.h"
#include "script/Preprocessor.h"
#include "script/Declarations.h"
#include "script/State.h"
#include "script/States.h"
#include "script/Statistics.h"
#include "script/Symbols.h"

namespace ksc {

namespace {

void CopySource(KscHost& host, SourceFile& out, const SourceFile& source) {
    const std::string& bytes = source.Bytes();
    host.ksc_srcwrite(out, "#file \"" + source.Name() + "\"\n#line 0\n");
    host.ksc_srcwrite(out, bytes);
    if (!bytes.empty() && bytes.back() != '\n' && bytes.back() != '\r') host.ksc_srcwrite(out, "\n");
}

void OpenInput(CompilerState& cs) {
    KscHost& host = *cs.Host;
    if (cs.Lists.Sources.Count() > 1) {
        cs.InputName = concatenate_sources();
    } else {
        cs.InputName = *cs.Lists.Sources.At(0);
    }
    cs.Input = host.ksc_srcopen(cs.InputName);
    if (!cs.Input) report_message(100, cs.InputName);
    cs.Listing = host.ksc_listopen(cs.Options.OutputName);
    if (!cs.Listing) report_message(101, cs.Options.OutputName);
    if (!cs.Options.AssemblerOnly && !cs.Options.ListingOnly) {
        cs.Image = host.ksc_imageopen(cs.Options.ImageName);
        if (cs.Image == 0) report_message(101, cs.Options.ImageName);
    }
}

void SkipLines(CompilerState& cs) {
    char line[1024];
    for (int i = 0; i < cs.Options.SkipLines; ++i) {
        if (cs.Host->ksc_srcread(*cs.Input, line, sizeof line) == nullptr) break;
    }
    cs.Host->ksc_srcgetpos(*cs.Input, &cs.InputStart);
    cs.InputStartLine = 0;
}

// The per-pass state every pass starts from.
void BeginPass(CompilerState& cs) {
    // A prototype counts in the pass that reads it.
    cs.Symbols.Global.ForEach([](symbol_record& r) {
        if (r.Kind == KIND_FUNCTION) r.Usage &= static_cast<std::uint16_t>(~USAGE_FORWARD);
    });
    prune_unused_symbols();
    remove_level_symbols(LIST_GLOBAL, 0, true, false);
    cs.Symbols.Local.Clear();
    cs.Symbols.CurrentFunction = nullptr;
    cs.Lists.Macros.Clear();
    cs.Lists.InputFiles.Clear();
    cs.Lists.UndefinedNames.Clear();
    cs.Options.ControlChar = cs.Restart.ControlChar;
    cs.Options.SemicolonsRequired = cs.Restart.SemicolonsRequired;
    cs.Options.TabSize = cs.Restart.TabSize;
    cs.RescanRequested = false;
    cs.Declarations = {};
    cs.CodeIndex = 0;
    cs.GlobalCells = 0;
    cs.SleepUsed = false;
    cs.LiteralQueue.clear();
    reset_code_generator();
    cs.CodeGen.Labels = 0;
    set_error_position(3);
    cs.Host->ksc_srcsetpos(*cs.Input, cs.InputStart);
    cs.CurrentLine = cs.InputStartLine;
    cs.FileNumber = cs.Lists.add_input_file(cs.InputName);
    cs.CurrentFileName = cs.InputName;
    reset_lexer();
    reset_preprocessor();
}

// The prefix file goes before the source like an include file; only the
// default one may be missing.
void IncludePrefix(const CompilerState& cs) {
    const std::string& name = cs.Options.PrefixFile;
    if (name.empty()) return;
    const std::string path = find_include_file(name, false, true);
    if (!path.empty() && open_include_file(path)) return;
    if (name != "default.inc") report_message(100, name);
}

// Names a directive saw undefined that are functions by now: the scan runs
// again, so that what they decided is decided right.
void CheckUndefinedNames(CompilerState& cs) {
    const UndefinedNameList& names = cs.Lists.UndefinedNames;
    for (std::size_t i = 0; i < names.Count(); ++i) {
        const UndefinedName* n = names.At(i);
        const symbol_record* f = find_global(n->Name, 0);
        if (f == nullptr || f->Kind != KIND_FUNCTION || !(f->Usage & USAGE_DEFINED)) continue;
        set_error_position(4, n->Line);
        report_message(208, n->Name);
        cs.RescanRequested = true;
    }
}

bool SymbolsLeftUndefined(const CompilerState& cs) {
    bool undefined = false;
    cs.Symbols.Global.ForEach([&](const symbol_record& r) {
        if (r.Parent != nullptr) return;
        if ((r.Kind == KIND_VARIABLE || r.Kind == KIND_ARRAY) && (r.Usage & (USAGE_READ | USAGE_WRITTEN)) &&
            !(r.Usage & USAGE_DEFINED)) {
            undefined = true;
        }
        if (r.Kind == KIND_FUNCTION && !(r.Usage & USAGE_CONST)) undefined = true;
    });
    return undefined;
}

// Overlay indexes: the special pieces with code first, then each used
// function and after it its state implementations.
void number_overlays(CompilerState& cs) {
    int next = 0;
    for (const CodePiece& piece : cs.CodeGen.Pieces) {
        if (piece.Size > 0) ++next;
    }
    cs.Symbols.Global.ForEach([&](symbol_record& f) {
        if (f.Kind != KIND_FUNCTION || (f.Usage & (USAGE_NATIVE | USAGE_MISSING))) return;
        if (!(f.Usage & (USAGE_READ | USAGE_PUBLIC))) return;
        if (f.Name != "entry") f.Index = next++;
        for (StateImplementation& impl : f.States) impl.Label = next++;
    });
}

void RunPasses(CompilerState& cs) {
    do {
        begin_scanning_pass();
        IncludePrefix(cs);
        parse_declarations();
        ++cs.PassCount;
        CheckUndefinedNames(cs);
    } while (cs.RescanRequested && !cs.Options.ListingOnly);
    cs.SymbolsLeftUndefined = SymbolsLeftUndefined(cs);
    cs.Pass = PASS_GENERATE;
    check_state_conflicts();
    if (!cs.Options.ListingOnly) {
        begin_generating_pass();
        const auto [wrongState, catchAll] = emit_exit_points();
        if (cs.Options.OverlaySize > 0) number_overlays(cs);
        emit_state_selectors(wrongState, catchAll);
        // Several sources are joined behind "#file" lines that name
        // themselves; a single one is named here.
        if (cs.Lists.Sources.Count() == 1) add_debug_file(cs.InputName);
        IncludePrefix(cs);
        parse_declarations();
        emit_data_padding();
        if (!check_symbol_use(LIST_GLOBAL, 0, false, false)) {
            set_error_position(3);
            report_message(13);
        }
        cs.Sizes.Stack = estimate_program_stack();
        measure_largest_function(cs.Sizes);
    }
    clear_warning_stack();
}

// The image from the assembler text, when the passes left no error.
void AssembleImage(CompilerState& cs) {
    if (cs.Image == 0 || !cs.Listing || cs.Messages.Errors > 0) return;
    cs.Host->ksc_listrewind(*cs.Listing);
    cs.Sizes.HeaderSize = assemble_image(cs.Image, *cs.Listing);
}

// Steps 13 and 14: the outputs closed. The image stays open for the limit
// checks of the size report (see CloseImage).
void CloseOutputs(CompilerState& cs) {
    KscHost& host = *cs.Host;
    cs.Input.reset();
    const bool keepText = cs.Options.AssemblerOnly || cs.Options.ListingOnly;
    if (cs.Listing) host.ksc_listclose(std::move(cs.Listing), !keepText);
}

// An image is kept exactly when the compilation had no error, the limit
// errors of the size report included.
void CloseImage(CompilerState& cs) {
    if (cs.Image == 0) return;
    cs.Host->ksc_imageclose(cs.Image, cs.Messages.Errors > 0);
    cs.Image = 0;
}

// Fatal error 103 when memory ran out; when even the message cannot be
// made, the count alone records it.
void OutOfMemory(CompilerState& cs) {
    try {
        report_message(103);
    } catch (const Abandoned&) {
    } catch (const std::bad_alloc&) {
        ++cs.Messages.Errors;
    }
}

}  // namespace

std::string concatenate_sources() {
    CompilerState& cs = state();
    KscHost& host = *cs.Host;
    SourceHandle out = host.ksc_srctemp("ksc");
    if (!out) report_message(101, rtl::GetTempDir() + "ksc");
    cs.TempFile = out->Name();
    for (const std::string& name : cs.Lists.Sources.Items()) {
        SourceHandle source = host.ksc_srcopen(name);
        if (!source) {
            out.reset();
            host.ksc_srcremove(cs.TempFile);
            cs.TempFile.clear();
            report_message(100, name);
        }
        CopySource(host, *out, *source);
    }
    const std::string name = cs.TempFile;
    if (!host.ksc_srcclose(std::move(out))) report_message(101, name);
    return name;
}

void prepare_compilation(int argc, const char* const argv[]) {
    CompilerState& cs = state();
    set_error_position(3);
    cs.Lists.IncludePaths.Append(default_include_folder());
    parse_arguments(argc, argv);
    if (cs.Lists.Sources.Count() == 0) abandon(ResultInvalidArguments);
    if (cs.Options.CipherKey != 0 && cs.Options.CellSize < 4) report_message(104, "-k", "cell size < 32-bits");
    derive_file_names();
    if (!peephole_init(compiler_patterns())) report_message(103);
    if (!cs.Options.ErrorFile.empty()) std::remove(cs.Options.ErrorFile.c_str());
    cs.Restart = {cs.Options.ControlChar, cs.Options.SemicolonsRequired, cs.Options.TabSize};
    OpenInput(cs);
    predefine_symbols();
    add_automaton("");
    SkipLines(cs);
    cs.Pass = PASS_SCAN;
    if (cs.Options.ListingOnly) write_listing_heading();
}

void begin_scanning_pass() {
    CompilerState& cs = state();
    cs.Lists.HeapBalance.Clear();
    BeginPass(cs);
    cs.Pass = PASS_SCAN;
}

void begin_generating_pass() {
    CompilerState& cs = state();
    cs.Lists.DebugStrings.Clear();
    BeginPass(cs);
    cs.Pass = PASS_GENERATE;
}

std::vector<PredefinedConstant> predefined_constants() {
    const Settings& o = state().Options;
    const int bits = o.CellSize * 8;
    const std::int64_t cellmax = static_cast<std::int64_t>((std::uint64_t{1} << (bits - 1)) - 1);
    const int debug = (o.DebugLevel & 3) == 3 ? 2 : (o.DebugLevel & 1);
    return {
        {"true", 1, true},
        {"false", 0, true},
        {"EOS", 0},
        {"cellbits", bits},
        {"cellmax", cellmax},
        {"cellmin", -cellmax - 1},
        {"charbits", 8},
        {"charmin", 0},
        {"charmax", 255},
        {"ucharmax", static_cast<std::int64_t>((std::uint64_t{1} << (bits - 8)) - 1)},
        {"__Kelscript", 0x400},
        {"__line", 0},
        {"debug", debug},
        {"overlaysize", o.OverlaySize},
    };
}

void write_listing_heading() {
    CompilerState& cs = state();
    KscHost& host = *cs.Host;
    const Settings& o = cs.Options;
    host.ksc_listwrite(*cs.Listing, FormatCArgs("#pragma ctrlchar 0x%02x\n", o.ControlChar));
    host.ksc_listwrite(*cs.Listing, FormatCArgs("#pragma semicolon %s\n", o.SemicolonsRequired ? "true" : "false"));
    if (o.TabSizeExplicit && o.TabSize > 1) {
        host.ksc_listwrite(*cs.Listing, FormatCArgs("#pragma tabsize %d\n", o.TabSize));
    }
}

}  // namespace ksc

int ksc_compile(ksc::KscHost& host, int argc, const char* const argv[]) {
    using namespace ksc;
    begin_compilation(host);
    CompilerState& cs = state();
    int result = ResultOk;
    bool abandoned = false;
    const auto attempt = [&](auto step) {
        if (abandoned) return;
        try {
            step();
        } catch (const Abandoned& a) {
            result = a.Result;
            abandoned = true;
        } catch (const std::bad_alloc&) {
            result = ResultErrors;
            abandoned = true;
            OutOfMemory(cs);
        }
    };
    attempt([&] {
        prepare_compilation(argc, argv);
        RunPasses(cs);
        AssembleImage(cs);
    });
    if (result != ResultInvalidArguments) {
        try {
            CloseOutputs(cs);
        } catch (const std::bad_alloc&) {
            OutOfMemory(cs);
        }
        if (!abandoned && cs.Messages.Errors == 0 && cs.Options.ErrorFile.empty()) {
            cs.Sizes.CodeSize = cs.CodeIndex;
            attempt([&] { report_statistics(cs.Sizes); });
        }
        CloseImage(cs);
        print_count_line();
    }
    const int errors = cs.Messages.Errors;
    end_compilation();
    if (errors > 0) return ResultErrors;
    return abandoned ? result : ResultOk;
}
