#include "ui/Textexportdialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

namespace {

const QStringList Filters = {QStringLiteral("Текстовый файл (с разделителями табуляции) (*.txt)"),
                             QStringLiteral("CSV (разделители - точка с запятой) (*.csv)")};

}  // namespace

TTextExportSaveDialog::TTextExportSaveDialog(QWidget* owner) : QFileDialog(owner) {
    setObjectName(QStringLiteral("SaveDialog2"));
    // Our own dialog: the platform's has no place for the encoding box.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setNameFilters(Filters);
    setDefaultSuffix(QStringLiteral("txt"));
    connect(this, &QFileDialog::filterSelected, this,
            [this](const QString& f) { setDefaultSuffix(f == Filters[1] ? QStringLiteral("csv") : QStringLiteral("txt")); });
    EncodingBox = new QComboBox(this);
    EncodingBox->setObjectName(QStringLiteral("EncodingBox"));
    for (const char* e : TextExportEncodings) EncodingBox->addItem(QString::fromUtf8(e));
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        const int row = grid->rowCount();
        grid->addWidget(new QLabel(QStringLiteral("Кодировка:"), this), row, 0);
        grid->addWidget(EncodingBox, row, 1);
    }
}

int TTextExportSaveDialog::FilterIndex() const { return Filters.indexOf(selectedNameFilter()) + 1; }

void TTextExportSaveDialog::SetFilterIndex(int index) {
    if (index >= 1 && index <= Filters.size()) {
        selectNameFilter(Filters[index - 1]);
        setDefaultSuffix(index == 2 ? QStringLiteral("csv") : QStringLiteral("txt"));
    }
}

int TTextExportSaveDialog::EncodingIndex() const { return EncodingBox->currentIndex(); }

void TTextExportSaveDialog::SetEncodingIndex(int index) {
    EncodingBox->setCurrentIndex(index >= -1 && index < TextExportEncodingCount ? index : -1);
}

std::string TTextExportSaveDialog::FileName() const {
    const QStringList files = selectedFiles();
    return files.isEmpty() ? std::string() : files.front().toStdString();
}
