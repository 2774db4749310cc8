#pragma once
// The window-free half of the script editor: the template of a new
// program, the encoding a script file keeps, the safe save, the arguments
// of a compilation and the in-process compile with its temporary copy.

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exception.h"
#include "script/Host.h"

namespace Configurator {

extern const char* const KsxTemplateText;
// The name of a program never saved.
extern const char* const KsxUntitledName;

// UTF-8 files stay UTF-8 (with their byte-order mark when they had one);
// any other file is code page 1251, the bytes packed strings carry.
enum class TScriptEncoding { Utf8, Utf8Bom, Cp1251 };

struct TScriptText {
    std::string Text;  // UTF-8
    TScriptEncoding Encoding = TScriptEncoding::Cp1251;
};

TScriptText DecodeScriptBytes(std::string_view bytes);
// The file's bytes in the encoding; throws EScriptEncoding for the first
// character the code page cannot hold.
std::string EncodeScriptText(std::string_view text, TScriptEncoding encoding);

class EScriptEncoding : public rtl::Exception {
public:
    EScriptEncoding(const std::string& character, unsigned line);
};

// rtl::Exception when the file cannot be read.
TScriptText LoadScriptFile(const std::string& path);
// Written beside the target first; only a complete file takes its place,
// the old one kept as "<path>.bak". Nothing is written when the text does
// not fit the encoding.
void SaveScriptFile(const std::string& path, const TScriptText& script);

struct TKsxCompileJob {
    std::string ProgramPath;  // the running program's file
    std::string CurrentDir;
    std::string FileName;     // the source as the user knows it
    bool Untitled = true;
    bool Modified = true;
    TScriptText Script;       // the editor's text
    std::uint32_t SizeLimit = 65536;
};

std::vector<std::string> KsxCompileArguments(const TKsxCompileJob& job, const std::string& source);

struct TKsxCompileResult {
    int Code = 0;  // ksc_compile's result
    std::vector<std::uint8_t> Image;
    // The file compiled when it was a temporary copy (gone by now).
    std::string CopyName;
};

// Compiles the saved file itself, or a temporary copy of a modified or
// untitled text; each message goes to `message` as it comes, naming the
// source rather than the copy.
TKsxCompileResult CompileKsx(const TKsxCompileJob& job,
                             const std::function<void(const ksc::TCompilerMsg&)>& message);

// The questions and errors of the editor's boxes.
std::string KsxSaveQuestionText(const std::string& fileName);
extern const char* const KsxCompileQuestionText;
std::string KsxOpenErrorText(const std::string& path, const std::exception_ptr& error);

// The colours of the message panel's lines.
enum class TCompilerMsgColour { Normal, Error, Fatal, Warning };
TCompilerMsgColour CompilerMsgColour(int number) noexcept;

}  // namespace Configurator
