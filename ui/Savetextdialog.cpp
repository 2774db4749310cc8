#include "ui/Savetextdialog.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>

#include "records/Csvtextwriter.h"
#include "ui/Filedialog.h"

namespace {

// "*.csv" gives "csv"; a pattern of several or none gives nothing.
QString PatternSuffix(const QString& filter) {
    const int open = filter.lastIndexOf(QLatin1Char('(')), close = filter.lastIndexOf(QLatin1Char(')'));
    const QString pattern = open >= 0 && close > open ? filter.mid(open + 1, close - open - 1).trimmed() : QString();
    if (!pattern.startsWith(QStringLiteral("*.")) || pattern.contains(QLatin1Char(' '))) return {};
    return pattern.mid(2);
}

// Qt's dialog adds its suffix only to a name without a dot, so a proposed
// name holding an address ("mbtcp___127.0.0.1_502") went out without one.
// A real extension is short, of letters and digits, with a letter.
QString WithSuffix(const QString& file, const QString& suffix) {
    if (suffix.isEmpty()) return file;
    const QString name = file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot > 0 ? name.mid(dot + 1) : QString();
    bool letter = false, plain = !ext.isEmpty() && ext.size() <= 5;
    for (const QChar c : ext) {
        letter = letter || c.isLetter();
        plain = plain && c.isLetterOrNumber();
    }
    return plain && letter ? file : file + QLatin1Char('.') + suffix;
}

}  // namespace

// Qt names a filter by its text with the pattern in brackets; the
// descriptions usually carry it already.
QStringList FileDialogNameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString& text = parts[i];
        const QString pattern = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
        out << (text.contains(QLatin1Char('(')) ? text : text + " (" + pattern + ")");
    }
    return out;
}

bool TSaveTextFileDialog::Execute(QWidget* Owner) {
    TFileDialog dialog(Owner, Title);
    dialog.setObjectName("SaveTextFileDialog");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(DefaultExt);
    const QStringList filters = FileDialogNameFilters(Filter);
    dialog.setNameFilters(filters);
    // A bare name takes the extension of the file type chosen.
    auto follow = [&dialog, this](const QString& filter) {
        const QString suffix = PatternSuffix(filter);
        dialog.setDefaultSuffix(suffix.isEmpty() ? DefaultExt : suffix);
    };
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, follow);
    if (FilterIndex >= 1 && FilterIndex <= filters.size()) {
        dialog.selectNameFilter(filters[FilterIndex - 1]);
        follow(filters[FilterIndex - 1]);
    }
    if (!FileName.isEmpty()) dialog.selectFile(FileName);

    QComboBox* encoding = nullptr;
    if (!Encodings.isEmpty()) {
        encoding = new QComboBox(&dialog);
        encoding->setObjectName("EncodingCombo");
        encoding->addItems(Encodings);
        encoding->setCurrentIndex(EncodingIndex >= 0 && EncodingIndex < Encodings.size() ? EncodingIndex : 0);
    }
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()); grid && encoding) {
        const int row = grid->rowCount();
        auto* label = new QLabel(QStringLiteral("&Кодировка:"), &dialog);
        label->setBuddy(encoding);
        grid->addWidget(label, row, 0);
        grid->addWidget(encoding, row, 1);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    FilterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    const QString chosen = PatternSuffix(dialog.selectedNameFilter());
    FileName = WithSuffix(dialog.selectedFiles().front(), chosen.isEmpty() ? DefaultExt : chosen);
    if (encoding) EncodingIndex = encoding->currentIndex();
    return true;
}

const TCsvEncoding& TSaveTextFileDialog::Encoding() const {
    switch (EncodingIndex) {
        case 1: return TCsvEncoding::Unicode();
        case 2: return TCsvEncoding::UTF8();
        default: return TCsvEncoding::ANSI();
    }
}
