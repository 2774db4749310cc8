#include "configurator/Synpsynhighlighter.h"

#include <QColor>

namespace Configurator {

QColor ColorFromBgr(unsigned bgr) { return QColor(int(bgr & 0xFF), int(bgr >> 8 & 0xFF), int(bgr >> 16 & 0xFF)); }

TSynPSynHighlighter::TSynPSynHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
    using A = TSynPSynAttribute;
    const struct {
        A Attribute;
        unsigned Colour;
    } colours[] = {{A::Comment, 0x808080},     {A::Preprocessor, 0x808000}, {A::Identifier, 0},
                   {A::IllegalChar, 0x0000FF}, {A::ReservedWord, 0x800000}, {A::Number, 0x800080},
                   {A::Hexadecimal, 0x800080}, {A::Octal, 0x800080},        {A::Float, 0xFF00FF},
                   {A::String, 0x008000},      {A::Character, 0x008080},    {A::Symbol, 0x000080}};
    for (const auto& c : colours) Attribute(c.Attribute).setForeground(ColorFromBgr(c.Colour));
    Attribute(A::Comment).setFontItalic(true);
    Attribute(A::ReservedWord).setFontWeight(QFont::Bold);
}

void TSynPSynHighlighter::highlightBlock(const QString& text) {
    const int previous = previousBlockState();
    const auto start = previous < 0 ? rsUnknown : static_cast<TRangeState>(previous);
    const std::u16string_view line(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size()));
    const TSynPSyn::TLineScan scan = TSynPSyn::ScanLine(line, start);
    for (const TSynPSynToken& token : scan.Tokens) {
        const TSynPSynAttribute attribute = TokenAttribute(token.Kind);
        if (attribute != TSynPSynAttribute::None)
            setFormat(int(token.Start), int(token.Length), FFormats[std::size_t(attribute)]);
    }
    setCurrentBlockState(scan.EndRange);
}

}  // namespace Configurator
