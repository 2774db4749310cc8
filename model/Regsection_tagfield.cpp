#include <cstring>

#include "base/Regexceptions.h"
#include "base/Registratorutils.h"
#include "model/Regconfig.h"
#include "model/Regtagitems.h"
#include "platform/Format.h"
#include "platform/Numbers.h"
#include "platform/StringList.h"

namespace {

constexpr std::uint32_t V1_5 = RegVersion(1, 5, 0, 0);
constexpr std::uint32_t V2_1_53 = RegVersion(2, 1, 53, 0);

constexpr std::size_t NameOffset = 4;
constexpr std::size_t ParamsOffset = 28;

constexpr std::uint32_t ErrShortRecord = 12117;
constexpr std::uint32_t ErrType = 12121;

constexpr std::uint8_t TypeText = 1;
constexpr std::uint8_t TypeList = 2;
constexpr std::uint8_t TypeNumber = 3;

bool IsBeyondWindow(std::uint32_t v) noexcept { return v > MaxVersion2x && !IsFirmwareLine22(v); }

}  // namespace

std::vector<std::string> SplitTagItems(const std::string& text) {
    std::vector<std::string> items;
    if (text.empty()) return items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t semicolon = text.find(';', start);
        items.push_back(text.substr(start, semicolon - start));
        if (semicolon == std::string::npos) return items;
        start = semicolon + 1;
    }
}

bool TRegTagFieldConfig::ParamsEqual(const TRegTagFieldConfig& o) const {
    if (Type != o.Type) return false;
    if (Type < TypeText || Type > TypeNumber) return true;
    return Params == o.Params;
}

std::size_t TRegTagFieldConfig::RecordSize(std::uint32_t v) {
    if (v < V1_5) throw EMervaneUnsupportedOldVer(v);
    return v >= V2_1_53 ? RecordBytes : 0;
}

void TRegTagFieldConfig::ReadRecord(std::uint32_t v, const std::uint8_t* r, std::size_t size) {
    if (v < V2_1_53) throw EMervaneUnsupportedOldVer(v);
    if (IsBeyondWindow(v)) throw EMervaneUnsupportedNewVer(v, MaxVersion2x);
    if (size < RecordBytes) throw EMervaneInvalid(ErrShortRecord);
    if (r[0] > TypeNumber) throw EMervaneInvalid(ErrType);
    Type = r[0];
    std::memcpy(Name.data(), r + NameOffset, Name.size());
    std::memcpy(Params.data(), r + ParamsOffset, Params.size());
}

std::size_t TRegTagFieldConfig::WriteRecord(std::uint32_t v, std::vector<std::uint8_t>& out) const {
    if (v < V1_5) throw EMervaneUnsupportedOldVer(v);
    if (v < V2_1_53) return 0;
    if (IsBeyondWindow(v)) throw EMervaneUnsupportedNewVer(v, MaxVersion2x);
    std::uint8_t r[RecordBytes] = {};
    r[0] = Type;
    std::memcpy(r + NameOffset, Name.data(), Name.size());
    std::memcpy(r + ParamsOffset, Params.data(), Params.size());
    AppendBytes(out, r, sizeof r);
    return RecordBytes;
}

bool DescribeTagField(const TRegConfig& config, unsigned index, rtl::TStringList& lines) {
    const TRegTagFieldConfig& field = config.TagFields.at(index);
    std::string params;
    FixedCharsToString(field.Params.data(), static_cast<int>(field.Params.size() - 1), params);
    switch (field.Type) {
        case TypeText: lines.Add(params); break;
        case TypeList:
            for (const std::string& choice : SplitTagItems(params)) lines.Add(choice);
            break;
        case TypeNumber: {
            static const char* const formats[] = {"значнеие: %s", "минимальное: %s", "максимальное: %s"};
            const std::vector<std::string> items = SplitTagItems(params);
            for (std::size_t k = 0; k < items.size() && k < std::size(formats); ++k) {
                std::int32_t number = 0;
                const bool isNumber = rtl::TryStrToInt(items[k], number);
                lines.Add(rtl::Format(formats[k], isNumber ? items[k] : std::string("?")));
            }
            break;
        }
        default: break;
    }
    return true;
}
