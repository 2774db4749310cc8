#include "configurator/Configksxframeunit.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/Prompt.h"
#include "configurator/Ksxeditordialogunit.h"
#include "model/Regconfig.h"
#include "platform/Format.h"
#include "platform/Stream.h"
#include "ui/Actionupdater.h"

namespace Configurator {

namespace {

// Second capability byte, bit 7: the recorder runs a script program.
constexpr unsigned CapabilityScriptSlot = 15;

}  // namespace

TConfigKSXFrame::TConfigKSXFrame(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ConfigKSXFrame"));
    EditKSXAction = new QAction(QStringLiteral("Редактор"), this);
    EditKSXAction->setObjectName(QStringLiteral("EditKSXAction"));
    ClearKSXAction = new QAction(QStringLiteral("Удалить программу"), this);
    ClearKSXAction->setObjectName(QStringLiteral("ClearKSXAction"));
    ExportKSXAction = new QAction(QStringLiteral("Экспорт"), this);
    ExportKSXAction->setObjectName(QStringLiteral("ExportKSXAction"));
    ExportKSXAction->setVisible(false);
    connect(EditKSXAction, &QAction::triggered, this, &TConfigKSXFrame::EditKSX);
    connect(ClearKSXAction, &QAction::triggered, this, &TConfigKSXFrame::ClearKSX);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ActionButton(this, EditKSXAction));
    buttons->addWidget(ActionButton(this, ClearKSXAction));
    buttons->addStretch(1);

    auto* figures = new QGridLayout;
    int row = 0;
    for (auto [caption, value] : {std::pair{"Code", &FCode}, std::pair{"RAM", &FRam}, std::pair{"CRC", &FCrc}}) {
        figures->addWidget(new QLabel(QString::fromUtf8(caption), this), row, 0);
        *value = new QLabel(QStringLiteral("0"), this);
        (*value)->setObjectName(QStringLiteral("%1Value").arg(QString::fromUtf8(caption)));
        (*value)->setTextInteractionFlags(Qt::TextSelectableByMouse);
        figures->addWidget(*value, row++, 1);
    }
    figures->setColumnMinimumWidth(0, 60);
    figures->setColumnMinimumWidth(1, fontMetrics().horizontalAdvance(QStringLiteral("DDDDDDDD")) + 8);
    figures->setColumnStretch(2, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addLayout(figures);
    layout->addStretch(1);

    auto* updater = new TActionUpdater(this);
    updater->Add(EditKSXAction, [this] { return HasSlot(); });
    updater->Add(ClearKSXAction, [this] { return HasProgram(); });
    updater->Add(ExportKSXAction, [this] { return HasProgram(); });
    UpdateActions();
}

TConfigKSXFrame::~TConfigKSXFrame() = default;

bool TConfigKSXFrame::HasSlot() const noexcept { return FConfig && ((FConfig->Info.Options >> CapabilityScriptSlot) & 1u); }
bool TConfigKSXFrame::HasProgram() const noexcept { return HasSlot() && !FConfig->KSX.Program.empty(); }

void TConfigKSXFrame::UpdateActions() {
    EditKSXAction->setEnabled(HasSlot());
    ClearKSXAction->setEnabled(HasProgram());
    ExportKSXAction->setEnabled(HasProgram());
}

void TConfigKSXFrame::SetConfig(TRegConfig* config) {
    FConfig = config;
    if (HasSlot()) Refresh();
    UpdateActions();
}

void TConfigKSXFrame::Refresh() {
    std::uint32_t code = 0, memory = 0, crc = 0;
    if (FConfig) FConfig->KSX.GetInfo(code, memory, crc);
    FCode->setText(QString::fromStdString(rtl::Format("%u", code)));
    FRam->setText(QString::fromStdString(rtl::Format("%u", memory)));
    FCrc->setText(QString::fromStdString(rtl::Format("%.08X", crc)));
    UpdateActions();
}

QString TConfigKSXFrame::CodeText() const { return FCode->text(); }
QString TConfigKSXFrame::RamText() const { return FRam->text(); }
QString TConfigKSXFrame::CrcText() const { return FCrc->text(); }

TKsxEditorDialog& TConfigKSXFrame::EnsureDialog() {
    if (!FDialog) FDialog = new TKsxEditorDialog(this);
    return *FDialog;
}

void TConfigKSXFrame::EditKSX() {
    if (!HasSlot()) return;
    TKsxEditorDialog& dialog = EnsureDialog();
    dialog.SizeLimit = FConfig->Info.GetProgramSizeLimit();
    const int result = RunDialog ? RunDialog(dialog) : dialog.exec();
    if (result == QDialog::Accepted) StoreImage(dialog.ImageStream);
}

bool TConfigKSXFrame::StoreImage(const std::vector<std::uint8_t>& image) {
    rtl::TMemoryStream stream;
    if (!image.empty()) stream.WriteBuffer(image.data(), static_cast<std::int64_t>(image.size()));
    stream.SetPosition(0);
    // The slot is filled apart and replaces the stored one only when the
    // image is taken.
    TRegKSXConfig slot;
    try {
        slot.LoadFromStream(FConfig->Info.FirmwareVersion, stream);
    } catch (const std::exception& e) {
        Prompt().ShowException(e);
        return false;
    }
    FConfig->KSX = std::move(slot);
    Refresh();
    return true;
}

void TConfigKSXFrame::ClearKSX() {
    if (!HasProgram()) return;
    FConfig->KSX.Clear();
    Refresh();
}

}  // namespace Configurator
