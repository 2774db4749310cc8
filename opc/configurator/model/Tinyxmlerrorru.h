#pragma once
// The XML parser's error texts, numbered as the configuration file's
// messages show them, and the mapping of tinyxml2's error ids onto them.

#include <string_view>

#include <tinyxml2.h>

enum TXmlErrorNumber : int {
    xeNone = 0,
    xeInternal = 1,
    xeOpenFile = 2,
    xeMemory = 3,
    xeElement = 4,
    xeElementName = 5,
    xeElementValue = 6,
    xeAttributes = 7,
    xeEmptyTag = 8,
    xeEndTag = 9,
    xeUnknown = 10,
    xeComment = 11,
    xeDeclaration = 12,
    xeDocumentEmpty = 13,
};

// The text of a number 0..13; the internal error's for any other.
std::string_view XmlErrorText(int number);
// The number the message shows for a tinyxml2 error id.
TXmlErrorNumber XmlErrorNumber(tinyxml2::XMLError error);
