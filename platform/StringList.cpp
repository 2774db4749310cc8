#include "platform/StringList.h"

#include <algorithm>
#include <climits>

#include "platform/Stream.h"
#include "platform/Text.h"

namespace rtl {

namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// The quoted entry that starts at Text[I] (the quote); I ends past the
// closing quote, or at the end of an unclosed one.
std::string ExtractQuoted(const std::string& Text, std::size_t& I, char Quote) {
    std::string result;
    ++I;
    for (;;) {
        const auto q = Text.find(Quote, I);
        if (q == std::string::npos) {
            result.append(Text, I, std::string::npos);
            I = Text.size();
            return result;
        }
        result.append(Text, I, q - I);
        if (q + 1 < Text.size() && Text[q + 1] == Quote) {
            result += Quote;
            I = q + 2;
        } else {
            I = q + 1;
            return result;
        }
    }
}

}  // namespace

void TStringList::CheckIndex(int Index) const {
    if (Index < 0 || Index >= Count())
        throw EStringListError(Format("List index out of bounds (%d)", Index));
}

void TStringList::CheckUnsorted() const {
    if (FSorted) throw EStringListError("Operation not allowed on sorted list");
}

const std::string& TStringList::Strings(int Index) const {
    CheckIndex(Index);
    return FItems[static_cast<std::size_t>(Index)].S;
}

void TStringList::Put(int Index, const std::string& S) {
    CheckUnsorted();
    CheckIndex(Index);
    FItems[static_cast<std::size_t>(Index)].S = S;
}

std::intptr_t TStringList::Objects(int Index) const {
    CheckIndex(Index);
    return FItems[static_cast<std::size_t>(Index)].Object;
}

void TStringList::PutObject(int Index, std::intptr_t AObject) {
    CheckIndex(Index);
    FItems[static_cast<std::size_t>(Index)].Object = AObject;
}

int TStringList::AddObject(const std::string& S, std::intptr_t AObject) {
    int index = Count();
    if (FSorted && Find(S, index)) {
        if (FDuplicates == dupIgnore) return index;
        if (FDuplicates == dupError) throw EStringListError("String list does not allow duplicates");
    }
    FItems.insert(FItems.begin() + index, Item{S, AObject});
    return index;
}

void TStringList::AddStrings(const TStringList& Strings) {
    // A copy first: the source may be this list.
    const std::vector<Item> items = Strings.FItems;
    for (const auto& item : items) AddObject(item.S, item.Object);
}

void TStringList::InsertObject(int Index, const std::string& S, std::intptr_t AObject) {
    CheckUnsorted();
    if (Index < 0 || Index > Count())
        throw EStringListError(Format("List index out of bounds (%d)", Index));
    FItems.insert(FItems.begin() + Index, Item{S, AObject});
}

void TStringList::Delete(int Index) {
    CheckIndex(Index);
    FItems.erase(FItems.begin() + Index);
}

void TStringList::Exchange(int Index1, int Index2) {
    CheckIndex(Index1);
    CheckIndex(Index2);
    std::swap(FItems[static_cast<std::size_t>(Index1)], FItems[static_cast<std::size_t>(Index2)]);
}

int TStringList::CompareStrings(const std::string& S1, const std::string& S2) const {
    if (FCaseSensitive) return S1.compare(S2) < 0 ? -1 : S1 == S2 ? 0 : 1;
    return AnsiCompareText(S1, S2);
}

int TStringList::IndexOf(const std::string& S) const {
    if (FSorted) {
        int index;
        return Find(S, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (CompareStrings(FItems[static_cast<std::size_t>(i)].S, S) == 0) return i;
    return -1;
}

int TStringList::IndexOfObject(std::intptr_t AObject) const {
    for (int i = 0; i < Count(); ++i)
        if (FItems[static_cast<std::size_t>(i)].Object == AObject) return i;
    return -1;
}

bool TStringList::Find(const std::string& S, int& Index) const {
    bool found = false;
    int lo = 0;
    int hi = Count() - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const int c = CompareStrings(FItems[static_cast<std::size_t>(mid)].S, S);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                // Accepting duplicates, keep looking for the first equal one.
                if (FDuplicates != dupAccept) lo = mid;
            }
        }
    }
    Index = lo;
    return found;
}

void TStringList::Sort() {
    std::stable_sort(FItems.begin(), FItems.end(), [this](const Item& a, const Item& b) {
        return CompareStrings(a.S, b.S) < 0;
    });
}

void TStringList::SetSorted(bool Value) {
    if (Value && !FSorted) Sort();
    FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
    if (Value == FCaseSensitive) return;
    FCaseSensitive = Value;
    if (FSorted) Sort();
}

std::string TStringList::JoinDelimited(char Delim, char Quote, bool Strict) const {
    if (Count() == 1 && FItems[0].S.empty()) return std::string(2, Quote);
    std::string result;
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        if (i > 0) result += Delim;
        const std::string& s = FItems[i].S;
        const bool quote = std::any_of(s.begin(), s.end(), [&](char c) {
            return c == Quote || c == Delim || (!Strict && IsBlank(c));
        });
        if (!quote) {
            result += s;
            continue;
        }
        result += Quote;
        for (char c : s) {
            if (c == Quote) result += Quote;
            result += c;
        }
        result += Quote;
    }
    return result;
}

std::string TStringList::DelimitedText() const {
    return JoinDelimited(FDelimiter, FQuoteChar, FStrictDelimiter);
}

void TStringList::SetDelimitedText(const std::string& Value) {
    Clear();
    const std::size_t n = Value.size();
    std::size_t i = 0;
    auto skipBlanks = [&] {
        if (!FStrictDelimiter)
            while (i < n && IsBlank(Value[i])) ++i;
    };
    skipBlanks();
    while (i < n) {
        std::string s;
        if (Value[i] == FQuoteChar) {
            s = ExtractQuoted(Value, i, FQuoteChar);
        } else {
            const std::size_t start = i;
            while (i < n && (FStrictDelimiter || !IsBlank(Value[i])) && Value[i] != FDelimiter) ++i;
            s = Value.substr(start, i - start);
        }
        Add(s);
        skipBlanks();
        if (i < n && Value[i] == FDelimiter) {
            // A delimiter at the very end stands before one more, empty entry.
            if (i + 1 == n) Add(std::string());
            ++i;
            skipBlanks();
        }
    }
}

std::string TStringList::CommaText() const { return JoinDelimited(',', '"', false); }

void TStringList::SetCommaText(const std::string& Value) {
    const char delimiter = FDelimiter;
    const char quote = FQuoteChar;
    const bool strict = FStrictDelimiter;
    FDelimiter = ',';
    FQuoteChar = '"';
    FStrictDelimiter = false;
    try {
        SetDelimitedText(Value);
    } catch (...) {
        FDelimiter = delimiter;
        FQuoteChar = quote;
        FStrictDelimiter = strict;
        throw;
    }
    FDelimiter = delimiter;
    FQuoteChar = quote;
    FStrictDelimiter = strict;
}

std::string TStringList::Names(int Index) const {
    const std::string& s = Strings(Index);
    const auto p = s.find(FNameValueSeparator);
    return p == std::string::npos ? std::string() : s.substr(0, p);
}

std::string TStringList::ValueFromIndex(int Index) const {
    const std::string& s = Strings(Index);
    const auto p = s.find(FNameValueSeparator);
    return p == std::string::npos ? std::string() : s.substr(p + 1);
}

int TStringList::IndexOfName(const std::string& Name) const {
    for (int i = 0; i < Count(); ++i) {
        const std::string& s = FItems[static_cast<std::size_t>(i)].S;
        const auto p = s.find(FNameValueSeparator);
        if (p != std::string::npos && CompareStrings(s.substr(0, p), Name) == 0) return i;
    }
    return -1;
}

std::string TStringList::Values(const std::string& Name) const {
    const int i = IndexOfName(Name);
    return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStringList::SetValue(const std::string& Name, const std::string& Value) {
    const int i = IndexOfName(Name);
    if (Value.empty()) {
        if (i >= 0) Delete(i);
        return;
    }
    const std::string entry = Name + FNameValueSeparator + Value;
    if (i < 0) {
        Add(entry);
    } else if (FSorted) {
        // A sorted list cannot change an entry in place: move it to its place.
        const std::intptr_t object = Objects(i);
        Delete(i);
        AddObject(entry, object);
    } else {
        Put(i, entry);
    }
}

std::string TStringList::Text() const {
    std::string result;
    for (const auto& item : FItems) {
        result += item.S;
        result += FLineBreak;
    }
    return result;
}

void TStringList::SetText(const std::string& Value) {
    Clear();
    const std::size_t n = Value.size();
    std::size_t i = 0;
    while (i < n) {
        const std::size_t start = i;
        while (i < n && Value[i] != '\r' && Value[i] != '\n') ++i;
        Add(Value.substr(start, i - start));
        if (i < n && Value[i] == '\r') ++i;
        if (i < n && Value[i] == '\n') ++i;
    }
}

std::string DecodeTextBytes(const std::string& Bytes) {
    auto starts = [&](const char* bom, std::size_t len) {
        return Bytes.size() >= len && Bytes.compare(0, len, bom, len) == 0;
    };
    if (starts("\xEF\xBB\xBF", 3)) return Bytes.substr(3);
    const bool le = starts("\xFF\xFE", 2);
    if (!le && !starts("\xFE\xFF", 2)) return Bytes;
    std::u16string units;
    units.reserve(Bytes.size() / 2);
    for (std::size_t i = 2; i + 1 < Bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(Bytes[i]);
        const auto b = static_cast<unsigned char>(Bytes[i + 1]);
        units += static_cast<char16_t>(le ? (a | (b << 8)) : ((a << 8) | b));
    }
    // A lone last byte of a cut file is no character: mark the loss.
    if (Bytes.size() % 2 != 0) units += u'\uFFFD';
    return Utf16ToUtf8(units);
}

void TStringList::LoadFromStream(TStream& Stream) {
    std::string bytes;
    const std::int64_t size = Stream.Size();
    const std::int64_t pos = Stream.Position();
    if (size >= 0 && pos >= 0) {
        // A known length is read exactly, so a failing read raises.
        bytes.resize(static_cast<std::size_t>(std::max<std::int64_t>(size - pos, 0)));
        Stream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        SetText(DecodeTextBytes(bytes));
        return;
    }
    char buffer[0x10000];
    for (;;) {
        const std::int32_t n = Stream.Read(buffer, sizeof buffer);
        if (n <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    SetText(DecodeTextBytes(bytes));
}

void TStringList::SaveToStream(TStream& Stream) const {
    if (FWriteBOM) Stream.WriteBuffer("\xEF\xBB\xBF", 3);
    const std::string text = Text();
    Stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}

void TStringList::LoadFromFile(const std::string& FileName) {
    TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

void TStringList::SaveToFile(const std::string& FileName) const {
    TFileStream file(FileName, fmCreate);
    SaveToStream(file);
}

}  // namespace rtl
