#pragma once
// The save dialog of the text exports and logs: a file name, a filter and
// the text encoding the file is written in ("Windows-1251", "UTF-16",
// "UTF-8"). The user is asked before an existing file is replaced.

#include <QString>
#include <QStringList>

class QWidget;
class TCsvEncoding;

// The encodings offered, in the order of their index.
inline constexpr const char* TextFileEncodings[] = {"Windows-1251", "UTF-16", "UTF-8"};
inline constexpr int TextFileEncodingCount = 3;

// The Qt name filters of a filter in pairs ("text|pattern|..."), the
// pattern added to a text that does not show it.
QStringList FileDialogNameFilters(const QString& filter);

class TSaveTextFileDialog {
public:
    // Pairs of description and pattern: "Текстовый файл (*.txt)|*.txt|...".
    QString Filter;
    int FilterIndex = 1;  // from 1, as chosen after Execute
    QString DefaultExt;   // without the dot; a chosen filter's own extension replaces it
    QString FileName;
    QString Title;
    QStringList Encodings{TextFileEncodings[0], TextFileEncodings[1], TextFileEncodings[2]};
    int EncodingIndex = 0;  // outside the list: the first entry; no list, no choice

    // False when the user cancelled; the fields then stay as they were.
    bool Execute(QWidget* Owner);
    // The writer's encoding of the chosen entry.
    const TCsvEncoding& Encoding() const;
};
