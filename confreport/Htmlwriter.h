#pragma once
// The text sink a configuration page is written to: plain texts, lines and
// formatted lines. The caller owns the sink and takes its text afterwards.

#include <string>
#include <string_view>

#include "platform/Format.h"

class TTextWriter {
public:
    virtual ~TTextWriter() = default;
    virtual void Write(std::string_view text) = 0;
    virtual void WriteLine(std::string_view text) = 0;

    template <class... A>
    void WriteFmt(std::string_view format, const A&... args) {
        Write(rtl::Format(format, args...));
    }
    template <class... A>
    void WriteLineFmt(std::string_view format, const A&... args) {
        WriteLine(rtl::Format(format, args...));
    }
};

// Collects the page in memory, lines ended by "\r\n".
class TStringWriter final : public TTextWriter {
public:
    void Write(std::string_view text) override { FText.append(text); }
    void WriteLine(std::string_view text) override {
        FText.append(text);
        FText.append("\r\n");
    }
    const std::string& Text() const noexcept { return FText; }

private:
    std::string FText;
};
