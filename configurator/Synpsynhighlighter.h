#pragma once
// The script scanner as the editor's colouring: each block is one line, its
// state the range the scanner left at the line's end.

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <array>

#include "configurator/core/Synpsyn.h"

class QColor;

namespace Configurator {

// A colour given as the 0x00BBGGRR value of the recorder tools' settings.
QColor ColorFromBgr(unsigned bgr);

class TSynPSynHighlighter final : public QSyntaxHighlighter {
public:
    explicit TSynPSynHighlighter(QTextDocument* document);
    QTextCharFormat& Attribute(TSynPSynAttribute attribute) { return FFormats[std::size_t(attribute)]; }

protected:
    void highlightBlock(const QString& text) override;

private:
    std::array<QTextCharFormat, std::size_t(TSynPSynAttribute::Preprocessor) + 1> FFormats;
};

}  // namespace Configurator
