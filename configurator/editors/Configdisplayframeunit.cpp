/*
 * Puts two combo boxes above the grid of display pages and moves their values to and from the
 * model. The grid works on the model directly as its source, while the combos are filled by
 * SetConfig and read back in Apply. Both calls end an open cell edit before they touch the model.
 */
#include "configurator/editors/Configdisplayframeunit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "configurator/editors/Displayframewidgets.h"
#include "configurator/editors/Uicommonwidgets.h"
#include "ui/EditorGrid.h"

namespace Configurator {

TConfigDisplayFrame::TConfigDisplayFrame(QWidget* parent)
    : TChannelFrameWidget(parent, true), FModel(*this), FVisualAlarm(new QComboBox(this)),
      FTrendDir(new QComboBox(this)), FVisualAlarmLabel(new QLabel(QStringLiteral("Визуальная сигнализация"), this)),
      FTrendDirLabel(new QLabel(QStringLiteral("Направление отрисовки тренда"), this)) {
    setObjectName(QStringLiteral("ConfigDisplayFrame"));
    Grid()->setObjectName(QStringLiteral("grDisplayPages"));
    Grid()->SetSource(&FModel);
    FVisualAlarm->setObjectName(QStringLiteral("cbbVisualAlarmMode"));
    FTrendDir->setObjectName(QStringLiteral("cbbTrendDir"));
    // There is no configuration yet, so the lists get their texts without a choice; SetConfig
    // fills them again with the model's choices.
    FillDisplayList(*FVisualAlarm, VisualAlarmModeTexts, 2, std::nullopt);
    FillDisplayList(*FTrendDir, TrendDirectionTexts, 2, std::nullopt);
    FVisualAlarmLabel->setBuddy(FVisualAlarm);
    FTrendDirLabel->setBuddy(FTrendDir);

    auto* top = new QGridLayout;
    top->setContentsMargins(8, 8, 8, 0);
    top->addWidget(FVisualAlarmLabel, 0, 0, Qt::AlignRight);
    top->addWidget(FVisualAlarm, 0, 1);
    top->addWidget(FTrendDirLabel, 1, 0, Qt::AlignRight);
    top->addWidget(FTrendDir, 1, 1);
    top->setColumnStretch(2, 1);
    auto* pages = new QLabel(QStringLiteral("Перечень страниц экрана"), this);
    auto* hint = new QLabel(QStringLiteral("Для изменения порядка отображения страниц \"перетащите\" левой клавишей "
                                           "мыши ячейку с номером страницы (в столбце \"Страница №\")"),
                            this);
    hint->setObjectName(QStringLiteral("Label9"));
    hint->setWordWrap(true);
    // The cast is unchecked, so the base constructor must have installed a QVBoxLayout. Indexes 0
    // and 1 go ahead of what the base placed there, and the hint goes after it.
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->insertLayout(0, top);
    column->insertWidget(1, pages);
    column->addWidget(hint);
    pages->setContentsMargins(8, 6, 0, 0);
    hint->setContentsMargins(8, 0, 8, 6);
}

// The grid outlives the model while the widget base closes its editor.
TConfigDisplayFrame::~TConfigDisplayFrame() { Grid()->SetSource(nullptr); }

void TConfigDisplayFrame::SetConfig(TRegConfig* config) {
    // Ended while the model still holds the configuration that the open edit belongs to.
    Grid()->EndEdit();
    FConfig = config;
    FModel.SetConfig(config);
    if (!config) return;
    // Without pages the enabled states and the grid layout stay as they were, but the combos are
    // still refilled below.
    if (FModel.PageCount() > 0) {
        const bool alarm = config->Info.HasVisualAlarmMode(), direction = config->Info.HasTrendDirection();
        FVisualAlarm->setEnabled(alarm);
        FVisualAlarmLabel->setEnabled(alarm);
        FTrendDir->setEnabled(direction);
        FTrendDirLabel->setEnabled(direction);
        ApplyGridLayout(*Grid(), FModel.Layout());
    }
    FillDisplayList(*FVisualAlarm, VisualAlarmModeTexts, 2, FModel.VisualAlarmChoice());
    FillDisplayList(*FTrendDir, TrendDirectionTexts, 2, FModel.TrendDirectionChoice());
    Grid()->InvalidateGrid();
}

bool TConfigDisplayFrame::Apply() {
    Grid()->EndEdit();
    // Only the combo choices need handing over, since the grid has the model as its source.
    FModel.Apply(DisplayListChoice(*FVisualAlarm), DisplayListChoice(*FTrendDir));
    return true;
}

void TConfigDisplayFrame::RepaintGrids() { Grid()->InvalidateGrid(); }

}  // namespace Configurator
