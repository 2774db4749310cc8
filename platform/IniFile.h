#pragma once
// The ini interface (sections of named text, integer and boolean values)
// and its document back end: an ini document held in memory, sections of
// key=value lines, each kept where its first write put it, looked up
// without regard to letter case (Cyrillic too). The settings-store back
// ends are in platform/RegistryIniFile.h.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace rtl {

class TStringList;

// Sections of named values, as settings and lists are kept. Readers give
// the default for a value that is missing or is no number; a back end may
// raise its own error (ERegistryException) for a store it cannot read.
class TCustomIniFile {
public:
    virtual ~TCustomIniFile() = default;
    // Clears Strings first; the back end's order.
    virtual void ReadSections(TStringList& Strings) const = 0;
    virtual std::string ReadString(const std::string& Section, const std::string& Ident,
                                   const std::string& Default) const = 0;
    virtual void WriteString(const std::string& Section, const std::string& Ident,
                             const std::string& Value) = 0;
    virtual std::int32_t ReadInteger(const std::string& Section, const std::string& Ident,
                                     std::int32_t Default) const = 0;
    virtual void WriteInteger(const std::string& Section, const std::string& Ident,
                              std::int32_t Value) = 0;
    // Any number but 0 is true.
    virtual bool ReadBool(const std::string& Section, const std::string& Ident, bool Default) const {
        return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
    }
    // "1" or "0".
    virtual void WriteBool(const std::string& Section, const std::string& Ident, bool Value) {
        WriteString(Section, Ident, Value ? "1" : "0");
    }
};

// The integer reading of ini texts: optional blanks and sign, decimal or
// "$"/"0x" hexadecimal digits (the 32-bit pattern), nothing after them.
bool ParseIniInteger(const std::string& Text, std::int32_t& Value);

class TIniDocument : public TCustomIniFile {
public:
    TIniDocument() = default;
    // Loads the file when it exists; a missing file gives an empty document.
    explicit TIniDocument(const std::string& FileName);

    // Replaces the document with the file's (UTF-8 with or without its
    // mark, or UTF-16 with its mark). A missing file raises EFOpenError.
    void Load(const std::string& FileName);
    // UTF-16LE with the mark FF FE and CR LF line ends.
    void SaveUtf16(const std::string& FileName) const;
    // The bytes SaveUtf16 writes.
    std::string Utf16Bytes() const;
    // UTF-8, with or without its mark, and CR LF line ends.
    void SaveUtf8(const std::string& FileName, bool WithBom = false) const;

    // The document as text: "[section]", its key=value lines and an empty
    // line per section, each line ended by CR LF.
    std::string Text() const;
    // Parses text: names and values are trimmed, lines starting with ";"
    // and lines before the first section are dropped, a line without "="
    // is kept as it stands. A repeated section adds to the first.
    void SetText(const std::string& Text);
    void Clear();

    std::string ReadString(const std::string& Section, const std::string& Ident,
                           const std::string& Default) const override;
    // Creates the section and the key on their first write; a later write
    // replaces the value in place.
    void WriteString(const std::string& Section, const std::string& Ident,
                     const std::string& Value) override;
    // Decimal, "$" or "0x" hexadecimal; Default when missing or not a
    // 32-bit number.
    std::int32_t ReadInteger(const std::string& Section, const std::string& Ident,
                             std::int32_t Default) const override;
    void WriteInteger(const std::string& Section, const std::string& Ident, std::int32_t Value) override;
    // Any number but 0 is true; written as "1" and "0".
    bool ReadBool(const std::string& Section, const std::string& Ident, bool Default) const override;
    void WriteBool(const std::string& Section, const std::string& Ident, bool Value) override;

    bool SectionExists(const std::string& Section) const;
    bool ValueExists(const std::string& Section, const std::string& Ident) const;
    void EraseSection(const std::string& Section);
    void DeleteKey(const std::string& Section, const std::string& Ident);
    // Each clears Strings first: section names; a section's keys; its
    // key=value lines.
    void ReadSections(TStringList& Strings) const override;
    void ReadSection(const std::string& Section, TStringList& Strings) const;
    void ReadSectionValues(const std::string& Section, TStringList& Strings) const;

private:
    struct Line {
        std::string Key;  // the whole line when it has no "="
        std::string Value;
        bool HasValue;
    };
    struct Section {
        std::string Name;
        std::vector<Line> Lines;
        std::unordered_map<std::string, std::size_t> Index;  // folded key -> line
    };
    const Section* FindSection(const std::string& Name) const;
    Section& AddSection(const std::string& Name);
    static const Line* FindLine(const Section& S, const std::string& Ident);
    static void Reindex(Section& S);
    void ReindexSections();

    std::vector<Section> FSections;
    std::unordered_map<std::string, std::size_t> FIndex;  // folded name -> section
};

}  // namespace rtl
