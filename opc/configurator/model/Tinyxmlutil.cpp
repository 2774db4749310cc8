#include "opc/configurator/model/Tinyxmlutil.h"

#include <tinyxml2.h>

#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/Numbers.h"
#include "platform/Text.h"

bool IsUtf8(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        bool valid;
        rtl::NextCodePoint(bytes, pos, valid);
        if (!valid) return false;
    }
    return true;
}

// --- TXmlPrinter --------------------------------------------------------------

void TXmlPrinter::Indent(std::size_t depth) { FText.append(depth * 4, ' '); }

void TXmlPrinter::EndStartTag() {
    if (!FStartTagOpen) return;
    FText += ">\r\n";
    FStartTagOpen = false;
}

void TXmlPrinter::Comment(std::string_view text) {
    EndStartTag();
    Indent(FOpen.size());
    FText += "<!--";
    FText += text;
    FText += "-->\r\n";
}

void TXmlPrinter::OpenElement(std::string_view name) {
    EndStartTag();
    Indent(FOpen.size());
    FText += '<';
    FText += name;
    FOpen.emplace_back(name);
    FStartTagOpen = true;
}

void TXmlPrinter::Attribute(std::string_view name, std::string_view value) {
    FText += ' ';
    FText += name;
    FText += "=\"";
    for (const char c : value) {
        switch (c) {
            case '&': FText += "&amp;"; break;
            case '<': FText += "&lt;"; break;
            case '>': FText += "&gt;"; break;
            case '"': FText += "&quot;"; break;
            case '\'': FText += "&apos;"; break;
            default:
                // A line break or tab would come back as written only escaped.
                if (static_cast<unsigned char>(c) < 0x20) FText += rtl::Format("&#x%.2X;", static_cast<unsigned>(c));
                else FText += c;
        }
    }
    FText += '"';
}

void TXmlPrinter::Attribute(std::string_view name, std::int32_t value) { Attribute(name, rtl::IntToStr(value)); }

void TXmlPrinter::CloseElement() {
    if (FStartTagOpen) {
        FText += " />\r\n";
        FStartTagOpen = false;
    } else {
        Indent(FOpen.size() - 1);
        FText += "</";
        FText += FOpen.back();
        FText += ">\r\n";
    }
    FOpen.pop_back();
}

// --- readers ------------------------------------------------------------------

void RaiseMissingAttribute(const tinyxml2::XMLElement& element, std::string_view attribute) {
    throw rtl::Exception("Отсутствует обязательный атрибут '%s' тэга <%s>.", attribute, element.Name());
}

void RaiseInvalidAttribute(const tinyxml2::XMLElement& element, std::string_view attribute) {
    throw rtl::Exception("Атрибут '%s' тэга <%s> имеет некорректное значение.", attribute, element.Name());
}

namespace {

const char* Value(const tinyxml2::XMLElement& element, std::string_view attribute) {
    return element.Attribute(std::string(attribute).c_str());
}

const char* RequiredValue(const tinyxml2::XMLElement& element, std::string_view attribute) {
    const char* value = Value(element, attribute);
    if (value == nullptr) RaiseMissingAttribute(element, attribute);
    return value;
}

void SetString(const tinyxml2::XMLElement& element, std::string_view attribute, const char* value,
               std::string& target, std::size_t limit) {
    const std::string_view text(value);
    // A character reference can make bytes that are no UTF-8 (a surrogate).
    if (text.size() > limit || !IsUtf8(text)) RaiseInvalidAttribute(element, attribute);
    target.assign(text);
}

void SetInt(const tinyxml2::XMLElement& element, std::string_view attribute, const char* value,
            std::int32_t& target, std::int32_t lowest, std::int32_t highest) {
    std::int32_t v;
    if (!rtl::TryStrToInt(value, v) || v < lowest || v > highest) RaiseInvalidAttribute(element, attribute);
    target = v;
}

std::int32_t WordIndex(const tinyxml2::XMLElement& element, std::string_view attribute, const char* value,
                       std::span<const std::string_view> words) {
    for (std::size_t i = 0; i < words.size(); ++i)
        if (words[i] == value) return static_cast<std::int32_t>(i);
    RaiseInvalidAttribute(element, attribute);
}

}  // namespace

bool ReadStringAttribute(const tinyxml2::XMLElement& element, std::string_view attribute, std::string& target,
                         std::string_view defaultValue, std::size_t limit) {
    const char* value = Value(element, attribute);
    if (value == nullptr) {
        target.assign(defaultValue);
        return false;
    }
    SetString(element, attribute, value, target, limit);
    return true;
}

void ReadRequiredStringAttribute(const tinyxml2::XMLElement& element, std::string_view attribute,
                                 std::string& target, std::size_t limit) {
    SetString(element, attribute, RequiredValue(element, attribute), target, limit);
}

bool ReadIntAttribute(const tinyxml2::XMLElement& element, std::string_view attribute, std::int32_t& target,
                      std::int32_t defaultValue, std::int32_t lowest, std::int32_t highest) {
    const char* value = Value(element, attribute);
    if (value == nullptr) {
        target = defaultValue;
        return false;
    }
    SetInt(element, attribute, value, target, lowest, highest);
    return true;
}

void ReadRequiredIntAttribute(const tinyxml2::XMLElement& element, std::string_view attribute,
                              std::int32_t& target, std::int32_t lowest, std::int32_t highest) {
    SetInt(element, attribute, RequiredValue(element, attribute), target, lowest, highest);
}

bool ReadBoolAttribute(const tinyxml2::XMLElement& element, std::string_view attribute,
                       std::span<const std::string_view> words, bool& target, bool defaultValue) {
    const char* value = Value(element, attribute);
    if (value == nullptr) {
        target = defaultValue;
        return false;
    }
    target = WordIndex(element, attribute, value, words) != 0;
    return true;
}

void ReadRequiredBoolAttribute(const tinyxml2::XMLElement& element, std::string_view attribute,
                               std::span<const std::string_view> words, bool& target) {
    target = WordIndex(element, attribute, RequiredValue(element, attribute), words) != 0;
}

bool ReadChoiceAttribute(const tinyxml2::XMLElement& element, std::string_view attribute,
                         std::span<const std::string_view> words, std::int32_t& target, std::int32_t defaultValue) {
    const char* value = Value(element, attribute);
    if (value == nullptr) {
        target = defaultValue;
        return false;
    }
    target = WordIndex(element, attribute, value, words);
    return true;
}

void ReadRequiredChoiceAttribute(const tinyxml2::XMLElement& element, std::string_view attribute,
                                 std::span<const std::string_view> words, std::int32_t& target) {
    target = WordIndex(element, attribute, RequiredValue(element, attribute), words);
}
