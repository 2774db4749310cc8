#include "configurator/core/Ksxeditor.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>

#include "base/Vystream.h"
#include "base/cp1251.h"
#include "platform/FileSystem.h"
#include "platform/Format.h"
#include "platform/Stream.h"
#include "platform/Text.h"
#include "script/Compiler.h"
#include "script/FileHost.h"

namespace Configurator {

const char* const KsxTemplateText =
    "// функция tick() выполняется каждый цикл измерения\n@tick()\n  {\n  }\n\n"
    "// функция main() выполняется один раз при запуске программы\nmain()\n  {\n  return 0\n  }\n";
const char* const KsxUntitledName = "безымянный";

namespace {

constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

bool IsWholeUtf8(std::string_view bytes) {
    for (std::size_t pos = 0; pos < bytes.size();) {
        bool valid = true;
        rtl::NextCodePoint(bytes, pos, valid);
        if (!valid) return false;
    }
    return true;
}

// The host of one editor compilation: files on disk, each message handed
// on at once with the copy's name replaced by the source's.
class TKsxEditorHost final : public ksc::FileHost {
public:
    TKsxEditorHost(std::string copy, std::string shown, const std::function<void(const ksc::TCompilerMsg&)>& sink)
        : FCopy(std::move(copy)), FShown(std::move(shown)), FSink(sink) {}

protected:
    bool AddMessage(const ksc::TCompilerMsg& message) override {
        ksc::TCompilerMsg m = message;
        if (!FCopy.empty() && m.FileName == FCopy) m.FileName = FShown;
        ksc::FileHost::AddMessage(m);
        if (FSink) FSink(m);
        return false;
    }

private:
    std::string FCopy;
    std::string FShown;
    const std::function<void(const ksc::TCompilerMsg&)>& FSink;
};

// The editor's text in a fresh file of the temporary folder, removed when
// this goes out of scope, on every path.
class TScriptCopy {
public:
    explicit TScriptCopy(const std::string& bytes) {
        // The extension keeps the compiler from looking for "<name>.p".
        std::string pattern = rtl::GetTempDir() + "tmpXXXXXX.p";
        const int fd = ::mkstemps(pattern.data(), 2);
        if (fd < 0) throw rtl::Exception("Не удалось создать временный файл: " + rtl::LastErrorMessage());
        FName = pattern;
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        const bool closed = ::close(fd) == 0;
        if (done != bytes.size() || !closed) {
            ::unlink(FName.c_str());
            throw rtl::Exception("Не удалось записать временный файл " + FName);
        }
    }
    ~TScriptCopy() { ::unlink(FName.c_str()); }
    TScriptCopy(const TScriptCopy&) = delete;
    TScriptCopy& operator=(const TScriptCopy&) = delete;
    const std::string& Name() const noexcept { return FName; }

private:
    std::string FName;
};

}  // namespace

EScriptEncoding::EScriptEncoding(const std::string& character, unsigned line)
    : rtl::Exception("Символ «" + character + "» в строке " + std::to_string(line) +
                     " нельзя сохранить в кодировке файла (Windows-1251). Файл не записан.") {}

TScriptText DecodeScriptBytes(std::string_view bytes) {
    if (bytes.starts_with(Utf8Bom) && IsWholeUtf8(bytes.substr(Utf8Bom.size())))
        return {std::string(bytes.substr(Utf8Bom.size())), TScriptEncoding::Utf8Bom};
    if (IsWholeUtf8(bytes)) {
        // Plain ASCII is valid either way; such a file stays in the
        // recorder's code page, like a new one.
        const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; });
        return {std::string(bytes), ascii ? TScriptEncoding::Cp1251 : TScriptEncoding::Utf8};
    }
    // Line ends and tabs pass as they are; the recorder texts' converter
    // would mask them.
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char b : bytes) {
        const auto byte = static_cast<std::uint8_t>(b);
        if (byte < 0x80) {
            text += b;
        } else {
            const char16_t c = cp1251_byte_to_unicode(byte);
            rtl::AppendUtf8(text, c ? c : u'?');
        }
    }
    return {text, TScriptEncoding::Cp1251};
}

std::string EncodeScriptText(std::string_view text, TScriptEncoding encoding) {
    if (encoding == TScriptEncoding::Utf8) return std::string(text);
    if (encoding == TScriptEncoding::Utf8Bom) return std::string(Utf8Bom) + std::string(text);
    std::string bytes;
    bytes.reserve(text.size());
    unsigned line = 1;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        bool valid = true;
        const char32_t cp = rtl::NextCodePoint(text, pos, valid);
        if (cp == U'\n') ++line;
        if (valid && cp < 0x80) {
            bytes += static_cast<char>(cp);
            continue;
        }
        const std::uint8_t b = valid && cp <= 0xFFFF ? unicode_to_cp1251(static_cast<char16_t>(cp)) : 0;
        if (b < 0x80) throw EScriptEncoding(std::string(text.substr(start, pos - start)), line);
        bytes += static_cast<char>(b);
    }
    return bytes;
}

TScriptText LoadScriptFile(const std::string& path) { return DecodeScriptBytes(rtl::ReadFileBytes(path)); }

void SaveScriptFile(const std::string& path, const TScriptText& script) {
    VyStream::WriteFileKeepingBackup(path, EncodeScriptText(script.Text, script.Encoding), "tmp");
}

std::vector<std::string> KsxCompileArguments(const TKsxCompileJob& job, const std::string& source) {
    std::vector<std::string> args = {job.ProgramPath, "-C32", "-d1", "-O2",
                                     "-X" + std::to_string(job.SizeLimit)};
    // A copy lies elsewhere: what the source includes from beside itself
    // is looked for in the source's own folder first.
    if (source != job.FileName && !job.Untitled) args.push_back("-i" + rtl::ExtractFilePath(job.FileName));
    args.push_back("-i" + rtl::IncludeTrailingPathDelimiter(rtl::ExtractFilePath(job.ProgramPath)) + "include/");
    args.push_back("-i" + rtl::ExcludeTrailingPathDelimiter(job.CurrentDir) + "/include");
    args.push_back(source);
    return args;
}

TKsxCompileResult CompileKsx(const TKsxCompileJob& job,
                             const std::function<void(const ksc::TCompilerMsg&)>& message) {
    TKsxCompileResult result;
    std::unique_ptr<TScriptCopy> copy;
    if (job.Modified || job.Untitled) {
        copy = std::make_unique<TScriptCopy>(EncodeScriptText(job.Script.Text, job.Script.Encoding));
        result.CopyName = copy->Name();
    }
    const std::string source = copy ? copy->Name() : job.FileName;
    const std::vector<std::string> args = KsxCompileArguments(job, source);
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    TKsxEditorHost host(copy ? copy->Name() : std::string(), job.FileName, message);
    result.Code = ksc_compile(host, static_cast<int>(argv.size()), argv.data());
    if (result.Code == 0) result.Image = host.Image();
    return result;
}

const char* const KsxCompileQuestionText =
    "Программа была изменена.\nДля сохранения изменений необходимо скомпилировать программу.\n"
    "Компилировать сейчас?";

std::string KsxSaveQuestionText(const std::string& fileName) {
    return rtl::Format("Сохранить изменения в файле \"%s\"?", fileName);
}

std::string KsxOpenErrorText(const std::string& path, const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return rtl::Format("Ошибка чтения файла \"%s\":\n%s", path, e.what());
    } catch (...) {
    }
    return rtl::Format("Ошибка чтения файла \"%s\".", path);
}

TCompilerMsgColour CompilerMsgColour(int number) noexcept {
    if (number < 0) return TCompilerMsgColour::Normal;
    if (number < 100) return TCompilerMsgColour::Error;
    if (number < 200) return TCompilerMsgColour::Fatal;
    if (number < 300) return TCompilerMsgColour::Warning;
    return TCompilerMsgColour::Normal;
}

}  // namespace Configurator
