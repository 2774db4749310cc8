#include "script/FormatC.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace ksc {

namespace {

struct Directive {
    std::string Flags;
    int Width = -1;
    int Precision = -1;
    char Conversion = 0;
};

// Reads a number or "*" (taken from the arguments) at format[i].
int ReadCount(std::string_view format, std::size_t& i, std::span<const rtl::FormatArg> args, std::size_t& next) {
    if (i < format.size() && format[i] == '*') {
        ++i;
        if (next >= args.size()) return -1;
        const rtl::FormatArg& a = args[next++];
        return static_cast<int>(a.GetKind() == rtl::FormatArg::Kind::Unsigned ? static_cast<std::int64_t>(a.Unsigned())
                                                                              : a.Signed());
    }
    int n = -1;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
        n = (n < 0 ? 0 : n) * 10 + (format[i++] - '0');
        if (n > 4096) n = 4096;  // keeps a runaway width bounded
    }
    return n;
}

std::string Conversion(const Directive& directive, const char* length, const char* conversion) {
    std::string f = "%" + directive.Flags;
    if (directive.Width >= 0) f += std::to_string(directive.Width);
    if (directive.Precision >= 0) f += "." + std::to_string(directive.Precision);
    f += length;
    f += conversion;
    return f;
}

template <class T>
void Append(std::string& out, const std::string& f, T value) {
    char buffer[128];
    const int n = std::snprintf(buffer, sizeof buffer, f.c_str(), value);
    if (n < 0) return;
    if (static_cast<std::size_t>(n) < sizeof buffer) {
        out.append(buffer, static_cast<std::size_t>(n));
        return;
    }
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), f.c_str(), value);
    out.append(big.data(), static_cast<std::size_t>(n));
}

std::int64_t AsSigned(const rtl::FormatArg& a) {
    switch (a.GetKind()) {
        case rtl::FormatArg::Kind::Unsigned: return static_cast<std::int64_t>(a.Unsigned());
        case rtl::FormatArg::Kind::String: return a.String().empty() ? 0 : static_cast<unsigned char>(a.String()[0]);
        default: return a.Signed();
    }
}

void AppendArg(std::string& out, const Directive& directive, const rtl::FormatArg& a) {
    switch (directive.Conversion) {
        case 'd':
        case 'i':
            Append(out, Conversion(directive, "ll", "d"), static_cast<long long>(AsSigned(a)));
            return;
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            const char conv[2] = {directive.Conversion, 0};
            // A negative int shows its own 32-bit two's complement, as printf's would.
            const std::int64_t v = AsSigned(a);
            const bool narrow = a.GetKind() == rtl::FormatArg::Kind::Signed && !a.Wide();
            const unsigned long long u = narrow ? static_cast<std::uint32_t>(v) : static_cast<std::uint64_t>(v);
            Append(out, Conversion(directive, "ll", conv), u);
            return;
        }
        case 'c':
            Append(out, Conversion(directive, "", "c"), static_cast<int>(static_cast<unsigned char>(AsSigned(a))));
            return;
        case 'p':
            Append(out, Conversion(directive, "", "p"), a.Pointer());
            return;
        case 's': {
            std::string text = a.GetKind() == rtl::FormatArg::Kind::String ? std::string(a.String())
                               : a.GetKind() == rtl::FormatArg::Kind::Unsigned ? std::to_string(a.Unsigned())
                                                                               : std::to_string(a.Signed());
            if (directive.Precision >= 0 && text.size() > static_cast<std::size_t>(directive.Precision)) {
                text.resize(static_cast<std::size_t>(directive.Precision));
            }
            const std::size_t width = directive.Width > 0 ? static_cast<std::size_t>(directive.Width) : 0;
            if (text.size() >= width) {
                out += text;
            } else if (directive.Flags.find('-') != std::string::npos) {
                out += text + std::string(width - text.size(), ' ');
            } else {
                out += std::string(width - text.size(), ' ') + text;
            }
            return;
        }
        default:
            return;
    }
}

}  // namespace

std::string FormatC(std::string_view format, std::span<const rtl::FormatArg> args) {
    std::string out;
    out.reserve(format.size() + 16);
    std::size_t next = 0;
    std::size_t i = 0;
    while (i < format.size()) {
        const char c = format[i++];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i < format.size() && format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        Directive directive;
        while (i < format.size() && std::string_view("-+ #0").find(format[i]) != std::string_view::npos) {
            directive.Flags += format[i++];
        }
        directive.Width = ReadCount(format, i, args, next);
        if (i < format.size() && format[i] == '.') {
            ++i;
            directive.Precision = ReadCount(format, i, args, next);
            if (directive.Precision < 0) directive.Precision = 0;
        }
        if (format.substr(i, 3) == "I64") i += 3;
        while (i < format.size() && std::string_view("hlLqjzt").find(format[i]) != std::string_view::npos) ++i;
        if (i >= format.size()) break;
        directive.Conversion = format[i++];
        if (next < args.size()) AppendArg(out, directive, args[next++]);
    }
    return out;
}

}  // namespace ksc
