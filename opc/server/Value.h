#pragma once
// The values the item space carries: the small set of variant types the
// server's items use, with conversions that honour the client's locale (a
// Russian client writes "1,5"). Conversions never throw; they answer the
// result code a client expects.

#include <cstdint>
#include <string>

#include "opc/server/Hresult.h"

namespace opcserver {

enum class VarType : std::uint16_t {
    Empty = 0,
    I2 = 2,
    R4 = 4,
    R8 = 5,
    Date = 7,
    BStr = 8,
    Bool = 11,
    UI1 = 17,
    UI2 = 18,
    UI4 = 19,
    UInt = 23,
};

class Value {
public:
    Value() = default;
    static Value FromBool(bool v) { return Number(VarType::Bool, v ? 1 : 0); }
    static Value FromUI1(std::uint8_t v) { return Number(VarType::UI1, v); }
    static Value FromUI2(std::uint16_t v) { return Number(VarType::UI2, v); }
    static Value FromI2(std::int16_t v) { return Number(VarType::I2, v); }
    static Value FromUI4(std::uint32_t v) { return Number(VarType::UI4, v); }
    static Value FromUInt(std::uint32_t v) { return Number(VarType::UInt, v); }
    static Value FromR4(float v) { return Number(VarType::R4, v); }
    static Value FromR8(double v) { return Number(VarType::R8, v); }
    static Value FromDate(double days) { return Number(VarType::Date, days); }
    static Value FromString(std::string v)
    {
        Value r;
        r.type_ = VarType::BStr;
        r.text_ = std::move(v);
        return r;
    }

    // In-place stores of a reading; the old contents go.
    void SetR4(float v);
    void SetR8(double v);
    void SetDate(double days);

    VarType Type() const { return type_; }
    bool Empty() const { return type_ == VarType::Empty; }

    // Reads of the stored value, meaningful for the value's own type.
    bool AsBool() const { return number_ != 0; }
    float AsFloat() const { return static_cast<float>(number_); }
    double AsDouble() const { return number_; }
    std::uint32_t AsUnsigned() const { return static_cast<std::uint32_t>(number_); }
    std::int32_t AsSigned() const { return static_cast<std::int32_t>(number_); }
    const std::string& AsString() const { return text_; }

    // Converts to the wanted type in place of out; out is left alone on failure.
    // locale is a locale id: the Russian ones use a decimal comma.
    HRESULT ChangeType(VarType to, std::uint32_t locale, Value& out) const;

    bool operator==(const Value&) const = default;

private:
    static Value Number(VarType type, double v)
    {
        Value r;
        r.type_ = type;
        r.number_ = v;
        return r;
    }
    HRESULT ToNumber(std::uint32_t locale, double& out) const;

    VarType type_ = VarType::Empty;
    // Every numeric type of the set fits a double exactly.
    double number_ = 0;
    std::string text_;
};

// The decimal separator of a locale id: ',' for the Russian language, '.' else.
char DecimalSeparator(std::uint32_t locale);

} // namespace opcserver
