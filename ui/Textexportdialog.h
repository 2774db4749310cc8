#pragma once
// The save dialog of the text exports: a tab-separated or CSV file and the
// encoding its text is written in.

#include <QFileDialog>
#include <string>

class QComboBox;

// The encodings offered, in the order of their index.
inline constexpr const char* TextExportEncodings[] = {"Windows-1251", "UTF-16", "UTF-8"};
inline constexpr int TextExportEncodingCount = 3;

class TTextExportSaveDialog : public QFileDialog {
    Q_OBJECT
public:
    explicit TTextExportSaveDialog(QWidget* owner);
    // 1 tab-separated text, 2 CSV.
    int FilterIndex() const;
    void SetFilterIndex(int index);
    // -1 when none is chosen.
    int EncodingIndex() const;
    void SetEncodingIndex(int index);
    std::string FileName() const;

    QComboBox* EncodingBox;
};
