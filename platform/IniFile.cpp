#include "platform/IniFile.h"

#include <cerrno>
#include <climits>

#include "platform/FileSystem.h"
#include "platform/Stream.h"
#include "platform/StringList.h"
#include "platform/Text.h"

namespace rtl {

namespace {

std::string Fold(const std::string& Name) { return AnsiUpperCase(Name); }

void WriteFile(const std::string& FileName, const std::string& Bytes) {
    TFileStream file(FileName, fmCreate);
    file.WriteBuffer(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
}

}  // namespace

bool ParseIniInteger(const std::string& Text, std::int32_t& Value) {
    std::size_t i = 0;
    while (i < Text.size() && (Text[i] == ' ' || Text[i] == '\t')) ++i;
    bool negative = false;
    if (i < Text.size() && (Text[i] == '-' || Text[i] == '+')) negative = Text[i++] == '-';
    int base = 10;
    if (i < Text.size() && Text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < Text.size() && Text[i] == '0' && (Text[i + 1] == 'x' || Text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= Text.size()) return false;
    std::int64_t v = 0;
    for (; i < Text.size(); ++i) {
        const char c = Text[i];
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        v = v * base + d;
        if (v > 0x100000000LL) return false;
    }
    if (base == 16) {
        // Hexadecimal digits give the 32-bit pattern: $FFFFFFFF is -1.
        if (v > 0xFFFFFFFFLL) return false;
        auto bits = static_cast<std::uint32_t>(v);
        if (negative) bits = 0u - bits;
        Value = static_cast<std::int32_t>(bits);
        return true;
    }
    if (negative) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    Value = static_cast<std::int32_t>(v);
    return true;
}

TIniDocument::TIniDocument(const std::string& FileName) {
    if (FileExists(FileName)) Load(FileName);
}

void TIniDocument::Load(const std::string& FileName) {
    TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    std::string bytes(static_cast<std::size_t>(file.Size()), '\0');
    file.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    SetText(DecodeTextBytes(bytes));
}

std::string TIniDocument::Utf16Bytes() const {
    const std::u16string units = Utf8ToUtf16(Text());
    std::string bytes = "\xFF\xFE";
    bytes.reserve(2 + units.size() * 2);
    for (char16_t u : units) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

void TIniDocument::SaveUtf16(const std::string& FileName) const { WriteFile(FileName, Utf16Bytes()); }

void TIniDocument::SaveUtf8(const std::string& FileName, bool WithBom) const {
    WriteFile(FileName, (WithBom ? "\xEF\xBB\xBF" : "") + Text());
}

std::string TIniDocument::Text() const {
    std::string text;
    for (const auto& section : FSections) {
        text += '[';
        text += section.Name;
        text += "]\r\n";
        for (const auto& line : section.Lines) {
            text += line.Key;
            if (line.HasValue) {
                text += '=';
                text += line.Value;
            }
            text += "\r\n";
        }
        text += "\r\n";
    }
    return text;
}

void TIniDocument::SetText(const std::string& Text) {
    Clear();
    Section* current = nullptr;
    std::size_t i = 0;
    while (i < Text.size()) {
        const std::size_t start = i;
        while (i < Text.size() && Text[i] != '\r' && Text[i] != '\n') ++i;
        const std::string line = Trim(std::string_view(Text).substr(start, i - start));
        if (i < Text.size() && Text[i] == '\r') ++i;
        if (i < Text.size() && Text[i] == '\n') ++i;
        if (line.empty() || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            current = &AddSection(Trim(std::string_view(line).substr(1, line.size() - 2)));
            continue;
        }
        if (current == nullptr) continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos) {
            current->Lines.push_back({line, {}, false});
            continue;
        }
        std::string key = Trim(std::string_view(line).substr(0, eq));
        std::string value = Trim(std::string_view(line).substr(eq + 1));
        // A repeated key keeps both lines; look-ups see the first.
        current->Index.try_emplace(Fold(key), current->Lines.size());
        current->Lines.push_back({std::move(key), std::move(value), true});
    }
}

void TIniDocument::Clear() {
    FSections.clear();
    FIndex.clear();
}

const TIniDocument::Section* TIniDocument::FindSection(const std::string& Name) const {
    const auto it = FIndex.find(Fold(Name));
    return it == FIndex.end() ? nullptr : &FSections[it->second];
}

TIniDocument::Section& TIniDocument::AddSection(const std::string& Name) {
    const auto [it, added] = FIndex.try_emplace(Fold(Name), FSections.size());
    if (added) FSections.push_back({Name, {}, {}});
    return FSections[it->second];
}

const TIniDocument::Line* TIniDocument::FindLine(const Section& S, const std::string& Ident) {
    const auto it = S.Index.find(Fold(Ident));
    return it == S.Index.end() ? nullptr : &S.Lines[it->second];
}

void TIniDocument::Reindex(Section& S) {
    S.Index.clear();
    for (std::size_t i = 0; i < S.Lines.size(); ++i)
        if (S.Lines[i].HasValue) S.Index.try_emplace(Fold(S.Lines[i].Key), i);
}

void TIniDocument::ReindexSections() {
    FIndex.clear();
    for (std::size_t i = 0; i < FSections.size(); ++i) FIndex.try_emplace(Fold(FSections[i].Name), i);
}

std::string TIniDocument::ReadString(const std::string& Section, const std::string& Ident,
                                     const std::string& Default) const {
    const auto* s = FindSection(Section);
    const Line* line = s ? FindLine(*s, Ident) : nullptr;
    return line ? line->Value : Default;
}

void TIniDocument::WriteString(const std::string& Section, const std::string& Ident,
                               const std::string& Value) {
    auto& s = AddSection(Section);
    const auto [it, added] = s.Index.try_emplace(Fold(Ident), s.Lines.size());
    if (added) s.Lines.push_back({Ident, Value, true});
    else s.Lines[it->second].Value = Value;
}

std::int32_t TIniDocument::ReadInteger(const std::string& Section, const std::string& Ident,
                                       std::int32_t Default) const {
    std::int32_t value;
    return ParseIniInteger(ReadString(Section, Ident, std::string()), value) ? value : Default;
}

void TIniDocument::WriteInteger(const std::string& Section, const std::string& Ident,
                                std::int32_t Value) {
    WriteString(Section, Ident, std::to_string(Value));
}

bool TIniDocument::ReadBool(const std::string& Section, const std::string& Ident,
                            bool Default) const {
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TIniDocument::WriteBool(const std::string& Section, const std::string& Ident, bool Value) {
    WriteString(Section, Ident, Value ? "1" : "0");
}

bool TIniDocument::SectionExists(const std::string& Section) const {
    return FindSection(Section) != nullptr;
}

bool TIniDocument::ValueExists(const std::string& Section, const std::string& Ident) const {
    const auto* s = FindSection(Section);
    return s != nullptr && FindLine(*s, Ident) != nullptr;
}

void TIniDocument::EraseSection(const std::string& Section) {
    const auto it = FIndex.find(Fold(Section));
    if (it == FIndex.end()) return;
    FSections.erase(FSections.begin() + static_cast<std::ptrdiff_t>(it->second));
    ReindexSections();
}

void TIniDocument::DeleteKey(const std::string& Section, const std::string& Ident) {
    const auto sit = FIndex.find(Fold(Section));
    if (sit == FIndex.end()) return;
    auto& s = FSections[sit->second];
    const auto it = s.Index.find(Fold(Ident));
    if (it == s.Index.end()) return;
    s.Lines.erase(s.Lines.begin() + static_cast<std::ptrdiff_t>(it->second));
    Reindex(s);
}

void TIniDocument::ReadSections(TStringList& Strings) const {
    Strings.Clear();
    for (const auto& s : FSections) Strings.Add(s.Name);
}

void TIniDocument::ReadSection(const std::string& Section, TStringList& Strings) const {
    Strings.Clear();
    if (const auto* s = FindSection(Section))
        for (const auto& line : s->Lines)
            if (line.HasValue) Strings.Add(line.Key);
}

void TIniDocument::ReadSectionValues(const std::string& Section, TStringList& Strings) const {
    Strings.Clear();
    if (const auto* s = FindSection(Section))
        for (const auto& line : s->Lines)
            Strings.Add(line.HasValue ? line.Key + '=' + line.Value : line.Key);
}

}  // namespace rtl
