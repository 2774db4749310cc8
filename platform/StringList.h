#pragma once
// The run-time library's string list: UTF-8 entries, each with an object
// (an integer or a pointer held as an integer), optionally kept sorted,
// with delimited and comma text, name=value pairs and text with line
// breaks.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/Exception.h"

namespace rtl {

class TStream;

class EListError : public Exception {
public:
    using Exception::Exception;
};
class EStringListError : public EListError {
public:
    using EListError::EListError;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList {
public:
    TStringList() = default;
    TStringList(const TStringList&) = default;
    TStringList& operator=(const TStringList&) = default;
    virtual ~TStringList() = default;

    int Count() const noexcept { return static_cast<int>(FItems.size()); }
    // An index outside the list raises EStringListError.
    const std::string& Strings(int Index) const;
    const std::string& operator[](int Index) const { return Strings(Index); }
    // Not allowed on a sorted list.
    void Put(int Index, const std::string& S);
    std::intptr_t Objects(int Index) const;
    template <class T>
    T* ObjectPointer(int Index) const {
        return reinterpret_cast<T*>(Objects(Index));
    }
    void PutObject(int Index, std::intptr_t AObject);

    // On a sorted list the entry goes to its place; a duplicate there is
    // ignored (returning the existing index), accepted or raises, as
    // Duplicates says. Returns the entry's index.
    int Add(const std::string& S) { return AddObject(S, 0); }
    int AddObject(const std::string& S, std::intptr_t AObject);
    template <class T>
    int AddObject(const std::string& S, T* AObject) {
        return AddObject(S, reinterpret_cast<std::intptr_t>(AObject));
    }
    void AddStrings(const TStringList& Strings);
    // Not allowed on a sorted list.
    void Insert(int Index, const std::string& S) { InsertObject(Index, S, 0); }
    void InsertObject(int Index, const std::string& S, std::intptr_t AObject);
    void Delete(int Index);
    void Clear() noexcept { FItems.clear(); }
    // Room for Count strings without growing on the way there.
    void SetCapacity(int Count) { FItems.reserve(static_cast<std::size_t>(std::max(Count, 0))); }
    void Exchange(int Index1, int Index2);
    // Entries and objects; the settings of the list stay its own.
    void Assign(const TStringList& Source) { FItems = Source.FItems; }
    // The same, taking the source's entries; the source is left empty.
    void Assign(TStringList&& Source) noexcept {
        FItems = std::move(Source.FItems);
        Source.FItems.clear();
    }

    int IndexOf(const std::string& S) const;
    int IndexOfObject(std::intptr_t AObject) const;
    // On a sorted list: where S is, or where it would go (false then).
    bool Find(const std::string& S, int& Index) const;
    void Sort();

    bool Sorted() const noexcept { return FSorted; }
    void SetSorted(bool Value);
    TDuplicates Duplicates() const noexcept { return FDuplicates; }
    void SetDuplicates(TDuplicates Value) noexcept { FDuplicates = Value; }
    // Case-insensitive (Cyrillic too) unless set.
    bool CaseSensitive() const noexcept { return FCaseSensitive; }
    void SetCaseSensitive(bool Value);

    // Delimited text: entries joined by Delimiter; an entry holding a blank,
    // a control character, the quote or the delimiter is quoted with inner
    // quotes doubled, and a list of one empty entry gives two quotes. When
    // parsing without StrictDelimiter, blanks separate entries too.
    char Delimiter() const noexcept { return FDelimiter; }
    void SetDelimiter(char Value) noexcept { FDelimiter = Value; }
    char QuoteChar() const noexcept { return FQuoteChar; }
    void SetQuoteChar(char Value) noexcept { FQuoteChar = Value; }
    bool StrictDelimiter() const noexcept { return FStrictDelimiter; }
    void SetStrictDelimiter(bool Value) noexcept { FStrictDelimiter = Value; }
    std::string DelimitedText() const;
    void SetDelimitedText(const std::string& Value);
    // Delimited text with ',' and '"', never strict.
    std::string CommaText() const;
    void SetCommaText(const std::string& Value);

    // Name=value entries. An entry without the separator has an empty name
    // and an empty value.
    char NameValueSeparator() const noexcept { return FNameValueSeparator; }
    void SetNameValueSeparator(char Value) noexcept { FNameValueSeparator = Value; }
    std::string Names(int Index) const;
    std::string ValueFromIndex(int Index) const;
    int IndexOfName(const std::string& Name) const;
    std::string Values(const std::string& Name) const;
    // An empty value deletes the entry; a new name is appended.
    void SetValue(const std::string& Name, const std::string& Value);

    // Each entry followed by LineBreak ("\r\n" unless set). Setting splits
    // at CR LF, CR or LF; a final line break adds no empty entry.
    const std::string& LineBreak() const noexcept { return FLineBreak; }
    void SetLineBreak(const std::string& Value) { FLineBreak = Value; }
    std::string Text() const;
    void SetText(const std::string& Value);

    // Files are UTF-8, with a byte-order mark when WriteBOM is set. Loading
    // drops a UTF-8 mark and also reads UTF-16 with its mark.
    bool WriteBOM() const noexcept { return FWriteBOM; }
    void SetWriteBOM(bool Value) noexcept { FWriteBOM = Value; }
    void LoadFromFile(const std::string& FileName);
    void SaveToFile(const std::string& FileName) const;
    // From the stream's position to its end.
    void LoadFromStream(TStream& Stream);
    void SaveToStream(TStream& Stream) const;

protected:
    virtual int CompareStrings(const std::string& S1, const std::string& S2) const;

private:
    struct Item {
        std::string S;
        std::intptr_t Object;
    };
    void CheckIndex(int Index) const;
    std::string JoinDelimited(char Delim, char Quote, bool Strict) const;
    void CheckUnsorted() const;

    std::vector<Item> FItems;
    bool FSorted = false;
    TDuplicates FDuplicates = dupIgnore;
    bool FCaseSensitive = false;
    char FDelimiter = ',';
    char FQuoteChar = '"';
    bool FStrictDelimiter = false;
    char FNameValueSeparator = '=';
    std::string FLineBreak = "\r\n";
    bool FWriteBOM = false;
};

// Decodes file bytes: a UTF-8 byte-order mark is dropped, UTF-16 with its
// mark (either order) is converted, anything else is taken as UTF-8.
std::string DecodeTextBytes(const std::string& Bytes);

}  // namespace rtl
