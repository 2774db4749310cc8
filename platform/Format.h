#pragma once
// Format with the run-time library's semantics: %d %u %x %X %s %f %g %e %n
// %m %p, "%[index:][-][width][.precision]type", '*' for width or precision.
// Letters are case-insensitive; %x gives upper-case digits. Width and the
// precision of %s count characters, not UTF-8 bytes. "%1:s" takes argument
// 1 and moves the position: the next specifier without an index takes 2.
// An argument of the wrong kind for its letter, or a missing one, raises
// EConvertError. Floats use the settings' decimal and thousand separators.

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace rtl {

struct TFormatSettings;

class FormatArg {
public:
    enum class Kind { Signed, Unsigned, Float, String, Pointer };

    // Integers keep whether they were 64-bit: %x and %u show a negative
    // value's two's complement in its own width.
    template <std::signed_integral T>
        requires(!std::same_as<T, char>)
    FormatArg(T v) : FKind(Kind::Signed), FSigned(v), FWide(sizeof(T) > 4) {}
    template <std::unsigned_integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    FormatArg(T v) : FKind(Kind::Unsigned), FUnsigned(v), FWide(sizeof(T) > 4) {}
    FormatArg(bool v) : FKind(Kind::Signed), FSigned(v ? 1 : 0) {}
    FormatArg(char v) : FKind(Kind::String), FString(&FChar, 1), FChar(v) {}
    template <std::floating_point T>
    FormatArg(T v) : FKind(Kind::Float), FFloat(static_cast<long double>(v)) {}
    FormatArg(std::string_view v) : FKind(Kind::String), FString(v) {}
    FormatArg(const std::string& v) : FKind(Kind::String), FString(v) {}
    FormatArg(const char* v) : FKind(Kind::String), FString(v ? v : "") {}
    FormatArg(const void* v) : FKind(Kind::Pointer), FPointer(v) {}

    FormatArg(const FormatArg& o) { *this = o; }
    FormatArg& operator=(const FormatArg& o) {
        FKind = o.FKind;
        FSigned = o.FSigned;
        FUnsigned = o.FUnsigned;
        FFloat = o.FFloat;
        FPointer = o.FPointer;
        FChar = o.FChar;
        FWide = o.FWide;
        FString = (o.FString.data() == &o.FChar) ? std::string_view(&FChar, 1) : o.FString;
        return *this;
    }

    Kind GetKind() const noexcept { return FKind; }
    std::int64_t Signed() const noexcept { return FSigned; }
    std::uint64_t Unsigned() const noexcept { return FUnsigned; }
    long double Float() const noexcept { return FFloat; }
    std::string_view String() const noexcept { return FString; }
    const void* Pointer() const noexcept { return FPointer; }
    bool Wide() const noexcept { return FWide; }

private:
    Kind FKind = Kind::Signed;
    std::int64_t FSigned = 0;
    std::uint64_t FUnsigned = 0;
    long double FFloat = 0;
    std::string_view FString;
    const void* FPointer = nullptr;
    char FChar = 0;
    bool FWide = false;
};

// The arguments are not copied: they must outlive the call.
std::string FormatV(std::string_view format, std::span<const FormatArg> args);
std::string FormatV(std::string_view format, std::span<const FormatArg> args,
                    const TFormatSettings& settings);

template <class... A>
std::string Format(std::string_view format, const A&... args) {
    if constexpr (sizeof...(A) == 0) {
        return FormatV(format, {});
    } else {
        const FormatArg list[] = {FormatArg(args)...};
        return FormatV(format, list);
    }
}

template <class... A>
std::string Format(const TFormatSettings& settings, std::string_view format, const A&... args) {
    if constexpr (sizeof...(A) == 0) {
        return FormatV(format, {}, settings);
    } else {
        const FormatArg list[] = {FormatArg(args)...};
        return FormatV(format, list, settings);
    }
}

}  // namespace rtl
