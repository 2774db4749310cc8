#include "report/widgets/Reporttemplatepane.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTextBlock>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/Exception.h"
#include "platform/Stream.h"
#include "report/Reportexport.h"
#include "report/widgets/Reportpreview.h"
#include "ui/Filedialog.h"

namespace Report {

namespace {

constexpr int LineRole = Qt::UserRole;
constexpr int ColumnRole = Qt::UserRole + 1;

const char* KindName(TValueKind kind) {
    switch (kind) {
    case TValueKind::Empty:
        return "пусто";
    case TValueKind::Int32:
    case TValueKind::UInt32:
    case TValueKind::Int64:
        return "целое";
    case TValueKind::Double:
    case TValueKind::Single:
        return "число";
    case TValueKind::Bool:
        return "логическое";
    case TValueKind::Text:
        return "текст";
    case TValueKind::DateTime:
        return "дата и время";
    case TValueKind::Duration:
        return "интервал";
    }
    return "";
}

}  // namespace

QString NewTemplateText() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<report version=\"1\">\n"
           "  <page size=\"A4\" orientation=\"portrait\" left=\"10\" top=\"10\" right=\"10\" bottom=\"10\"/>\n"
           "  <font family=\"DejaVu Sans\" size=\"8\"/>\n"
           "  <pageheader height=\"7\">\n"
           "    <text x=\"130\" y=\"0\" w=\"60\" h=\"5\" align=\"right\">Стр. [Page] из [TotalPages]</text>\n"
           "  </pageheader>\n"
           "  <title height=\"10\">\n"
           "    <text x=\"0\" y=\"0\" w=\"190\" h=\"8\" bold=\"yes\" size=\"12\">Отчет</text>\n"
           "  </title>\n"
           "</report>\n";
}

TReportTemplatePane::TReportTemplatePane(TReport& report, const QString& fileName, QWidget* parent)
    : QDialog(parent), FReport(report), FFileName(fileName) {
    setObjectName("ReportTemplatePane");
    setWindowTitle(fileName.isEmpty() ? QString("Шаблон отчета: новый") : "Шаблон отчета: " + fileName);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(1100, 720);

    FEditor = new QPlainTextEdit(this);
    FEditor->setObjectName("TemplateEdit");
    FEditor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    FEditor->setLineWrapMode(QPlainTextEdit::NoWrap);
    FEditor->setTabStopDistance(FEditor->fontMetrics().horizontalAdvance(' ') * 2);
    FPosition = new QLabel(this);
    FPosition->setObjectName("PositionLabel");
    connect(FEditor, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        const QTextCursor c = FEditor->textCursor();
        FPosition->setText(QString("Строка %1, столбец %2").arg(c.blockNumber() + 1).arg(c.positionInBlock() + 1));
    });

    FDictionary = new QTreeWidget(this);
    FDictionary->setObjectName("DictionaryTree");
    FDictionary->setHeaderLabels({"Данные отчета", "Описание"});
    FDictionary->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    FDictionary->setToolTip("Двойной щелчок вставляет ссылку в шаблон");
    connect(FDictionary, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        const QString reference = item->data(0, Qt::UserRole).toString();
        if (!reference.isEmpty()) FEditor->insertPlainText(reference);
    });

    FMessages = new QListWidget(this);
    FMessages->setObjectName("MessageList");
    connect(FMessages, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        GoToLine(item->data(LineRole).toInt(), item->data(ColumnRole).toInt());
    });

    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(FEditor, 1);
    leftLayout->addWidget(FPosition);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(left);
    split->addWidget(FDictionary);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    auto* vertical = new QSplitter(Qt::Vertical, this);
    vertical->addWidget(split);
    vertical->addWidget(FMessages);
    vertical->setStretchFactor(0, 5);
    vertical->setStretchFactor(1, 1);

    auto* buttons = new QDialogButtonBox(this);
    auto button = [&](const char* name, const QString& text, auto slot) {
        QPushButton* b = buttons->addButton(text, QDialogButtonBox::ActionRole);
        b->setObjectName(name);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    button("CheckButton", "&Проверить", [this] { Check(); });
    button("ReloadButton", "П&еречитать", [this] { Reload(); });
    button("SaveButton", "&Сохранить", [this] { Save(); });
    button("PreviewButton", "Пр&осмотр", [this] { Preview(); });
    QPushButton* close = buttons->addButton("&Закрыть", QDialogButtonBox::RejectRole);
    close->setObjectName("CloseButton");
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(vertical, 1);
    layout->addWidget(buttons);

    FillDictionary();
    if (FFileName.isEmpty()) {
        SetTemplateText(NewTemplateText());
        Check();
    } else {
        Reload();
    }
}

QString TReportTemplatePane::TemplateText() const { return FEditor->toPlainText(); }

void TReportTemplatePane::SetTemplateText(const QString& text) { FEditor->setPlainText(text); }

void TReportTemplatePane::FillDictionary() {
    FDictionary->clear();
    auto* datasets = new QTreeWidgetItem(FDictionary, {"Наборы данных"});
    for (const auto& d : FReport.Data().Datasets()) {
        const QString name = QString::fromStdString(d->Name());
        auto* item = new QTreeWidgetItem(datasets, {name, QString::fromStdString(d->Description())});
        for (const std::string& f : d->Fields()) {
            auto* field = new QTreeWidgetItem(item, {QString::fromStdString(f)});
            field->setData(0, Qt::UserRole, QString("[%1.\"%2\"]").arg(name, QString::fromStdString(f)));
        }
    }
    auto* variables = new QTreeWidgetItem(FDictionary, {"Переменные"});
    for (const auto& c : FReport.Data().Variables().Categories()) {
        auto* category = new QTreeWidgetItem(variables, {QString::fromStdString(c.Name).trimmed()});
        for (const auto& v : c.Variables) {
            auto* item = new QTreeWidgetItem(category, {QString::fromStdString(v.Name), KindName(v.Value.Kind())});
            item->setData(0, Qt::UserRole, QString("[%1]").arg(QString::fromStdString(v.Name)));
        }
    }
    datasets->setExpanded(true);
    variables->setExpanded(true);
}

void TReportTemplatePane::ShowFinding(int line, int column, const QString& text, bool error) {
    const QString where = line > 0 ? QString("Строка %1, столбец %2: ").arg(line).arg(column) : QString();
    auto* item = new QListWidgetItem((error ? "Ошибка. " : "Предупреждение. ") + where + text, FMessages);
    item->setData(LineRole, line);
    item->setData(ColumnRole, column);
    item->setForeground(error ? QColor(170, 0, 0) : QColor(120, 80, 0));
}

void TReportTemplatePane::GoToLine(int line, int column) {
    if (line <= 0) return;
    const QTextBlock block = FEditor->document()->findBlockByNumber(line - 1);
    if (!block.isValid()) return;
    QTextCursor c(block);
    c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, std::clamp(column - 1, 0, block.length() - 1));
    FEditor->setTextCursor(c);
    FEditor->centerCursor();
    FEditor->setFocus();
}

bool TReportTemplatePane::Check() {
    FMessages->clear();
    const std::string source = FFileName.isEmpty() ? std::string("новый шаблон") : FFileName.toStdString();
    TCheckResult result;
    try {
        result = CheckTemplate(ParseTemplate(TemplateText().toStdString(), source), FReport.Data());
    } catch (const ETemplateError& e) {
        ShowFinding(e.Line(), e.Column(), QString::fromStdString(e.Reason()), true);
        GoToLine(e.Line(), e.Column());
        return false;
    }
    for (const auto& f : result.Errors) ShowFinding(f.Line, f.Column, QString::fromStdString(f.Message), true);
    for (const auto& f : result.Warnings) ShowFinding(f.Line, f.Column, QString::fromStdString(f.Message), false);
    if (!result.Errors.empty()) GoToLine(result.Errors.front().Line, result.Errors.front().Column);
    if (result.Errors.empty() && result.Warnings.empty()) new QListWidgetItem("Ошибок нет", FMessages);
    return result.Ok();
}

bool TReportTemplatePane::Reload() {
    if (FFileName.isEmpty()) return Check();
    std::string bytes;
    try {
        bytes = rtl::ReadFileBytes(FFileName.toStdString());
    } catch (const rtl::Exception& e) {
        FMessages->clear();
        ShowFinding(0, 0, QString::fromStdString(e.Message()), true);
        return false;
    }
    SetTemplateText(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return Check();
}

bool TReportTemplatePane::Save() {
    if (FFileName.isEmpty()) {
        const QString name = TFileDialog::GetSaveFileName(this, "Сохранить шаблон", "Отчет" + QString(TemplateExtension.data()),
                                                          QString("Шаблон отчета (*%1)").arg(TemplateExtension.data()));
        if (name.isEmpty()) return false;
        FFileName = name;
        setWindowTitle("Шаблон отчета: " + FFileName);
    }
    try {
        SaveFileAtomically(FFileName.toStdString(), TemplateText().toUtf8());
    } catch (const EReportError& e) {
        QMessageBox::critical(this, "Шаблон отчета", QString::fromStdString(e.Message()));
        return false;
    }
    FEditor->document()->setModified(false);
    return true;
}

bool TReportTemplatePane::Preview() {
    if (!Check()) return false;
    const std::string source = FFileName.isEmpty() ? std::string("новый шаблон") : FFileName.toStdString();
    std::optional<TPreparedReport> prepared;
    try {
        FReport.LoadFromText(TemplateText().toStdString(), source);
        prepared = FReport.Prepare();
    } catch (const EReportError& e) {
        ShowFinding(0, 0, QString::fromStdString(e.Message()), true);
        return false;
    }
    TReportPreview preview(std::move(*prepared), this);
    preview.exec();
    return true;
}

}  // namespace Report
