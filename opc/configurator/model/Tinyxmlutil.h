#pragma once
// The configuration file's XML helpers: the printer of its layout and the
// typed attribute readers with their bounds and Russian messages.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}

// Prints one node a line, CR LF ends, four blanks of indent a level,
// attributes in the order given, and an element without children closed
// in its start tag with " />". Attribute values escape & < > " ' and
// control characters (as &#xNN;); other bytes go out as they are.
class TXmlPrinter {
public:
    void Comment(std::string_view text);
    void OpenElement(std::string_view name);
    // Only between OpenElement and the element's first child.
    void Attribute(std::string_view name, std::string_view value);
    void Attribute(std::string_view name, std::int32_t value);
    void CloseElement();

    const std::string& Text() const noexcept { return FText; }

private:
    void EndStartTag();
    void Indent(std::size_t depth);

    std::string FText;
    std::vector<std::string> FOpen;
    bool FStartTagOpen = false;
};

// Whether bytes are well-formed UTF-8.
bool IsUtf8(std::string_view bytes);

// The value words of the file: flags, parity and stop bits.
inline constexpr std::string_view XmlFlagWords[] = {"no", "yes"};
inline constexpr std::string_view XmlParityWords[] = {"none", "odd", "even"};
inline constexpr std::string_view XmlStopBitWords[] = {"1", "2"};

// The two messages of a bad attribute, raised as rtl::Exception.
[[noreturn]] void RaiseMissingAttribute(const tinyxml2::XMLElement& element, std::string_view attribute);
[[noreturn]] void RaiseInvalidAttribute(const tinyxml2::XMLElement& element, std::string_view attribute);

// Readers of one attribute. A missing optional one sets target to the
// default and gives false; a missing required one raises the missing-
// attribute message. A present one is stored and gives true when it is
// valid: a UTF-8 text of at most limit bytes, an integer (the platform's text-to-
// integer conversion) within lowest..highest, one of the words (exactly,
// letter case counting); else the invalid-value message, target unchanged.
bool ReadStringAttribute(const tinyxml2::XMLElement& element, std::string_view attribute, std::string& target,
                         std::string_view defaultValue, std::size_t limit);
void ReadRequiredStringAttribute(const tinyxml2::XMLElement& element, std::string_view attribute,
                                 std::string& target, std::size_t limit);
bool ReadIntAttribute(const tinyxml2::XMLElement& element, std::string_view attribute, std::int32_t& target,
                      std::int32_t defaultValue, std::int32_t lowest, std::int32_t highest);
void ReadRequiredIntAttribute(const tinyxml2::XMLElement& element, std::string_view attribute,
                              std::int32_t& target, std::int32_t lowest, std::int32_t highest);
// The word's index, not 0 being true.
bool ReadBoolAttribute(const tinyxml2::XMLElement& element, std::string_view attribute,
                       std::span<const std::string_view> words, bool& target, bool defaultValue);
void ReadRequiredBoolAttribute(const tinyxml2::XMLElement& element, std::string_view attribute,
                               std::span<const std::string_view> words, bool& target);
// The word's index.
bool ReadChoiceAttribute(const tinyxml2::XMLElement& element, std::string_view attribute,
                         std::span<const std::string_view> words, std::int32_t& target, std::int32_t defaultValue);
void ReadRequiredChoiceAttribute(const tinyxml2::XMLElement& element, std::string_view attribute,
                                 std::span<const std::string_view> words, std::int32_t& target);
