#include "opc/configurator/model/Tinyxmlerrorru.h"

namespace {

constexpr std::string_view Texts[] = {
    "No error",
    "Внутренняя ошибка",
    "Невозможно открыть файл.",
    "Memory allocation failed.",
    "Ошибка обработки атрибута.",
    "Невозможно определить имя атрибута.",
    "Невозможно определить значение атрибута.",
    "Невозможно определить атрибуты.",
    "Обнаружен пустой тэг.",
    "Error reading end tag.",
    "Error parsing Unknown.",
    "Error parsing Comment.",
    "Error parsing Declaration.",
    "Error document empty.",
};

}  // namespace

std::string_view XmlErrorText(int number) {
    if (number < 0 || number >= static_cast<int>(std::size(Texts))) return Texts[xeInternal];
    return Texts[number];
}

TXmlErrorNumber XmlErrorNumber(tinyxml2::XMLError error) {
    using namespace tinyxml2;
    switch (error) {
        case XML_SUCCESS: return xeNone;
        case XML_ERROR_FILE_NOT_FOUND:
        case XML_ERROR_FILE_COULD_NOT_BE_OPENED:
        case XML_ERROR_FILE_READ_ERROR: return xeOpenFile;
        case XML_ERROR_PARSING_ELEMENT: return xeElement;
        case XML_ERROR_PARSING_ATTRIBUTE: return xeAttributes;
        // Text and CDATA are an element's value.
        case XML_ERROR_PARSING_TEXT:
        case XML_ERROR_PARSING_CDATA: return xeElementValue;
        // tinyxml2's generic error comes, in the main, from a document that
        // ends inside an element.
        case XML_ERROR_MISMATCHED_ELEMENT:
        case XML_ERROR_PARSING: return xeEndTag;
        case XML_ERROR_PARSING_UNKNOWN: return xeUnknown;
        case XML_ERROR_PARSING_COMMENT: return xeComment;
        case XML_ERROR_PARSING_DECLARATION: return xeDeclaration;
        case XML_ERROR_EMPTY_DOCUMENT: return xeDocumentEmpty;
        default: return xeInternal;
    }
}
