#include "confreport/widgets/Configreportdialog.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

#include "platform/Format.h"
#include "report/widgets/Reportpreview.h"
#include "report/widgets/Reporttemplatepane.h"
#include "ui/Filedialog.h"
#include "ui/Messageboxes.h"
#include "ui/Qtext.h"

TConfigReportDialog* ConfigReportDialog = nullptr;

namespace {

constexpr int SectionRole = Qt::UserRole;

std::string SkippedText(const TRegInfo& info, const TSkippedChannelRef& ref) {
    if (ref.Where == TSkippedChannelRef::DisplayChannel)
        return "канал экрана " + info.GetOperandName(TRegChannelRef{ref.Kind, ref.Index});
    return rtl::Format("действие события (тип %u) над номером %u", unsigned{ref.Kind}, ref.Index + 1);
}

}  // namespace

TConfigReportDialog::TConfigReportDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("ConfigReportDialog");
    setWindowTitle("Печать конфигурации");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    FList = new QTreeWidget(this);
    FList->setObjectName("ListView1");
    FList->setHeaderHidden(true);
    FList->setColumnCount(1);
    FList->setRootIsDecorated(false);
    FList->setItemsExpandable(false);
    FList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FList->setMinimumSize(300, 330);

    FExclude = new QCheckBox("Исключ&ить неиспользуемые каналы и уставки", this);
    FExclude->setObjectName("CheckBox1");

    FTemplateBox = new QGroupBox("Шаблон для печати", this);
    FTemplateBox->setObjectName("GroupBox1");
    FDefault = new QRadioButton("использовать шаблон  по &умолчанию", FTemplateBox);
    FDefault->setObjectName("rbTemplateDefault");
    FDefault->setChecked(true);
    FFromFile = new QRadioButton("&загрузить шаблон из файла", FTemplateBox);
    FFromFile->setObjectName("rbTemplateFromFile");
    FNew = new QRadioButton("создать &новый шаблон", FTemplateBox);
    FNew->setObjectName("rbTemplateNew");
    FEditButton = new QPushButton("Редакти&ровать шаблон", FTemplateBox);
    FEditButton->setObjectName("Button3");
    auto* box = new QVBoxLayout(FTemplateBox);
    box->addWidget(FDefault);
    box->addWidget(FFromFile);
    box->addWidget(FNew);
    auto* editRow = new QHBoxLayout;
    editRow->addStretch();
    editRow->addWidget(FEditButton);
    box->addLayout(editRow);

    FPreviewButton = new QPushButton("Предварительный &просмотр", this);
    FPreviewButton->setObjectName("Button1");
    FPreviewButton->setDefault(true);
    FCancelButton = new QPushButton("О&тмена", this);
    FCancelButton->setObjectName("Button2");

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FPreviewButton);
    buttons->addWidget(FCancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FList, 1);
    layout->addWidget(FExclude);
    layout->addWidget(FTemplateBox);
    layout->addLayout(buttons);

    connect(FPreviewButton, &QPushButton::clicked, this, &TConfigReportDialog::Preview);
    connect(FEditButton, &QPushButton::clicked, this, &TConfigReportDialog::EditTemplate);
    connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);

    FData.AttachData(&FReport.Data());

    AskTemplateFile = [this] {
        TFileDialog dialog(this, "Открыть шаблон");
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setOption(QFileDialog::ReadOnly, false);
        dialog.setNameFilter(QString("Шаблон отчета (*%1)").arg(Report::TemplateExtension.data()));
        dialog.setDefaultSuffix(QString(Report::TemplateExtension.data()).mid(1));
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                       : QString();
    };
    RunPreview = [this](Report::TPreparedReport prepared) {
        Report::TReportPreview preview(std::move(prepared), this);
        preview.exec();
    };
    RunTemplatePane = [this](Report::TReport& report, const QString& fileName, const QString& text) {
        Report::TReportTemplatePane pane(report, fileName, this);
        if (!text.isEmpty()) pane.SetTemplateText(text);
        pane.exec();
    };
    ShowError = [this](const std::string& text) { ShowErrorBox(this, text); };
    ShowWarning = [this](const std::string& text) {
        MessageBox(this, text, "", TMsgButtons::Ok, TMsgIcon::Warning, mrOk);
    };
}

TConfigReportDialog::~TConfigReportDialog() {
    FReport.Clear();  // the datasets' handlers point into FData
}

void TConfigReportDialog::SetConfig(TRegConfig* config, std::string sourceName) {
    FConfig = config;
    FSourceName = std::move(sourceName);
    FData.SetConfig(config, FSourceName);
}

void TConfigReportDialog::showEvent(QShowEvent* event) {
    FillSectionList();
    QDialog::showEvent(event);
}

void TConfigReportDialog::FillSectionList() {
    FList->setUpdatesEnabled(false);
    FList->clear();
    if (FConfig && FConfig->ChannelsLoaded) {
        QTreeWidgetItem* groups[ReportSectionGroupCount];
        for (int g = 0; g < ReportSectionGroupCount; ++g) {
            groups[g] = new QTreeWidgetItem(FList, {ReportSectionGroupCaption(g + 1)});
            groups[g]->setFlags(Qt::ItemIsEnabled);
            QFont bold = groups[g]->font(0);
            bold.setBold(true);
            groups[g]->setFont(0, bold);
        }
        for (const TReportSectionItem& s : FData.OfferSections()) {
            auto* item = new QTreeWidgetItem(groups[s.Group - 1], {Q(s.Caption)});
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(0, s.Checked ? Qt::Checked : Qt::Unchecked);
            item->setData(0, SectionRole, static_cast<int>(s.Section));
        }
        FList->expandAll();
    }
    FList->setUpdatesEnabled(true);
}

std::vector<int> TConfigReportDialog::CheckedSections() const {
    std::vector<int> checked;
    for (int g = 0; g < FList->topLevelItemCount(); ++g) {
        const QTreeWidgetItem* group = FList->topLevelItem(g);
        for (int i = 0; i < group->childCount(); ++i)
            if (group->child(i)->checkState(0) == Qt::Checked)
                checked.push_back(group->child(i)->data(0, SectionRole).toInt());
    }
    return checked;
}

bool TConfigReportDialog::PrepareReport() {
    FReport.Clear();
    FTemplateFile.clear();
    const std::vector<TSkippedChannelRef> skipped = FData.Build(CheckedSections(), FExclude->isChecked());
    if (FDefault->isChecked()) {
        const int id = ConfigReportTemplateId(FConfig->Info);
        FReport.LoadFromText(BuiltinConfigReportTemplate(id), rtl::Format("шаблон по умолчанию %d", id));
    } else if (FFromFile->isChecked()) {
        const QString file = AskTemplateFile ? AskTemplateFile() : QString();
        if (file.isEmpty()) {
            FReport.Clear();
            return false;
        }
        FReport.LoadFromFile(file.toStdString());
        FTemplateFile = file;
    }
    WarnSkipped(skipped);
    return true;
}

void TConfigReportDialog::WarnSkipped(const std::vector<TSkippedChannelRef>& skipped) {
    if (skipped.empty() || !ShowWarning) return;
    std::string text = "Эти ссылки указывают на каналы, которых нет в устройстве, и в отчет не вошли:";
    for (const TSkippedChannelRef& ref : skipped) text += "\n" + SkippedText(FConfig->Info, ref);
    ShowWarning(text);
}

void TConfigReportDialog::Preview() {
    FPreviewShown = false;
    try {
        PrepareReport();
        Report::TPreparedReport prepared = FReport.Prepare();
        FReport.Clear();
        FPreviewShown = true;
        if (RunPreview) RunPreview(std::move(prepared));
    } catch (const rtl::Exception& e) {
        FReport.Clear();
        if (ShowError) ShowError(e.Message());
    }
    accept();
}

void TConfigReportDialog::EditTemplate() {
    try {
        const bool builtin = FDefault->isChecked();
        PrepareReport();
        QString text;
        if (builtin) text = Q(BuiltinConfigReportTemplate(ConfigReportTemplateId(FConfig->Info)));
        if (RunTemplatePane) RunTemplatePane(FReport, FTemplateFile, text);
    } catch (const rtl::Exception& e) {
        if (ShowError) ShowError(e.Message());
    }
    FReport.Clear();
}

TConfigReportDialog& ConfigReportDialogInstance() {
    if (!ConfigReportDialog) ConfigReportDialog = new TConfigReportDialog(nullptr);
    return *ConfigReportDialog;
}

void DestroyConfigReportDialog() noexcept {
    delete ConfigReportDialog;
    ConfigReportDialog = nullptr;
}

bool ShowConfigReport(TRegConfig* config, const std::string& sourceName) {
    TConfigReportDialog& dialog = ConfigReportDialogInstance();
    dialog.SetConfig(config, sourceName);
    return dialog.exec() == QDialog::Accepted && dialog.PreviewShown();
}

std::string BuiltinConfigReportTemplate(int id) {
    if (id != 1 && id != 2) throw rtl::Exception("Нет встроенного шаблона %d", id);
    QFile file(QString(":/confreport/Configreport%1.rrt").arg(id));
    if (!file.open(QIODevice::ReadOnly)) throw rtl::Exception("Встроенный шаблон %d не найден в программе", id);
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}
