/*
 * Shows one display page at a time, with its settings in controls around a grid of slots, all
 * backed by one model. SetConfig decides which controls the device offers, and LoadControls fills
 * them from the shown page. Edits in the controls stay there until Apply hands them to the model,
 * whereas the grid works on the model directly. The copy and scheme buttons apply first, so the
 * model acts on what the user sees. ShowPage does not apply, so a caller that wants to keep
 * control edits must call Apply before it.
 */
#include "configurator/editors/Configdisplaypageframeunit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "configurator/editors/Displayframewidgets.h"
#include "configurator/editors/Uicommonwidgets.h"
#include "ui/EditorGrid.h"

namespace Configurator {

namespace {

QComboBox* PageCombo(QWidget* parent, const char* name) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setMinimumWidth(150);
    return combo;
}

QLabel* PageLabel(QWidget* parent, const char* text, QWidget* buddy) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setBuddy(buddy);
    return label;
}

// Hides or shows a caption together with its control, so that no caption is left standing alone.
void ShowPair(QWidget* label, QWidget* control, bool shown) {
    label->setVisible(shown);
    control->setVisible(shown);
}

}  // namespace

TConfigDisplayPageFrame::TConfigDisplayPageFrame(QWidget* parent)
    : TChannelFrameWidget(parent, true), FModel(*this) {
    setObjectName(QStringLiteral("ConfigDisplayPageFrame"));
    Grid()->setObjectName(QStringLiteral("KGrid1"));
    Grid()->SetSource(&FModel);
    FModel.OnError = [this] { ReportError(); };
    // LoadControls uses the combos and edits created further down, so the model may call this only
    // after the constructor has built them.
    FModel.OnPageShown = [this] {
        LoadControls();
        Grid()->InvalidateGrid();
    };
    Grid()->OnPaintCell = [this](QPainter& p, const QRect& r, int col, int row, bool focused) {
        // Row 0 holds no slot, so grid row 1 paints slot 0 and row 3 paints slot 2.
        if (col == TDisplayPageFrameModel::colColor && row > 0)
            PaintColourSwatch(p, r, FModel.SlotSwatch(unsigned(row - 1)), focused && Grid()->hasFocus());
    };
    Grid()->OnPaintComboItem = [this](QPainter& p, const QRect& r, int, int, int item) {
        PaintColourSwatch(p, r, FModel.ColourItem(item), false);
    };

    FView = PageCombo(this, "ComboBox30");
    FTrendMode = PageCombo(this, "ComboBox10");
    FDirection = PageCombo(this, "ComboBox31");
    FBackground = PageCombo(this, "ComboBox32");
    FTapeScale = PageCombo(this, "ComboBox1");
    FShownSM = PageCombo(this, "ComboBox63");
    FShownCT = PageCombo(this, "ComboBox64");
    FillDisplayList(*FDirection, DisplayDirectionTexts, 2, std::nullopt);
    FillDisplayList(*FBackground, DisplayBackgroundTexts, 2, std::nullopt);
    FLabel = new TTextEdit(this);
    FLabel->setObjectName(QStringLiteral("Edit11"));
    FLabel->setMaxLength(PageLabelLength);
    FDivisions = new QSpinBox(this);
    FDivisions->setObjectName(QStringLiteral("QeSpinEdit19"));
    FCopy = new QPushButton(QStringLiteral("&Копировать в"), this);
    FCopy->setObjectName(QStringLiteral("Button96"));
    FScheme = new QPushButton(QStringLiteral("Редактор мнемосхемы"), this);
    FScheme->setObjectName(QStringLiteral("Button1"));
    connect(FCopy, &QPushButton::clicked, this, &TConfigDisplayPageFrame::CopyButtonClick);
    connect(FScheme, &QPushButton::clicked, this, &TConfigDisplayPageFrame::SchemeButtonClick);

    auto* top = new QGridLayout;
    top->setContentsMargins(8, 8, 8, 0);
    top->addWidget(PageLabel(this, "Вид", FView), 0, 0);
    top->addWidget(FView, 0, 1);
    // Captions kept in members are those that are later shown or hidden with their control. The
    // others stay visible, and their parent widget deletes them.
    top->addWidget(FTrendModeLabel = PageLabel(this, "Тренд", FTrendMode), 0, 2);
    top->addWidget(FTrendMode, 0, 3);
    top->addWidget(FCopy, 0, 5);
    top->addWidget(PageLabel(this, "Направление", FDirection), 1, 0);
    top->addWidget(FDirection, 1, 1);
    top->addWidget(PageLabel(this, "Фон", FBackground), 1, 2);
    top->addWidget(FBackground, 1, 3);
    top->addWidget(FScheme, 1, 5);
    top->addWidget(FLabelLabel = PageLabel(this, "Описание", FLabel), 2, 0);
    top->addWidget(FLabel, 2, 1);
    top->addWidget(FDivisionsLabel = PageLabel(this, "Кол-во делений на тренде", FDivisions), 2, 2);
    top->addWidget(FDivisions, 2, 3);
    top->addWidget(FTapeScaleLabel = PageLabel(this, "Масштаб тренда", FTapeScale), 3, 2);
    top->addWidget(FTapeScale, 3, 3);
    top->setColumnStretch(4, 1);
    FDivisionsLabel->setToolTip(QStringLiteral("Количество делений сетки на тренде (по оси сигнала)"));
    FDivisions->setToolTip(FDivisionsLabel->toolTip());

    auto* bottom = new QGridLayout;
    bottom->setContentsMargins(8, 0, 8, 8);
    bottom->addWidget(FShownSMLabel = PageLabel(this, "Отображение СМ", FShownSM), 0, 0);
    bottom->addWidget(FShownSM, 0, 1);
    bottom->addWidget(FShownCTLabel = PageLabel(this, "СЧ", FShownCT), 0, 2);
    bottom->addWidget(FShownCT, 0, 3);
    bottom->setColumnStretch(4, 1);
    // Relies on the base constructor having installed a QVBoxLayout; the cast itself checks
    // nothing.
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->setSpacing(8);
    column->insertLayout(0, top);
    column->addLayout(bottom);
}

// The grid outlives the model while the widget base closes its editor.
TConfigDisplayPageFrame::~TConfigDisplayPageFrame() { Grid()->SetSource(nullptr); }

void TConfigDisplayPageFrame::SetConfig(TRegConfig* config) {
    // The open cell edit belongs to the old configuration, so it ends before the model is
    // switched.
    Grid()->EndEdit();
    FConfig = config;
    FModel.SetConfig(config);
    if (config && config->Info.DisplayPageCount > 0) {
        const TDisplayPageControls& c = FModel.Controls();
        ShowPair(FLabelLabel, FLabel, c.Label);
        ShowPair(FDivisionsLabel, FDivisions, c.Divisions);
        // The range must be set before LoadControls sets the value, because QSpinBox clamps to the
        // range in force at that moment.
        FDivisions->setRange(0, c.MaxDivisions);
        ShowPair(FTapeScaleLabel, FTapeScale, c.TapeScale);
        FScheme->setVisible(c.SchemeButton);
        ShowPair(FShownSMLabel, FShownSM, c.Counters);
        ShowPair(FShownCTLabel, FShownCT, c.Counters);
        ApplyGridLayout(*Grid(), FModel.Layout());
    }
    LoadControls();
    Grid()->InvalidateGrid();
}

void TConfigDisplayPageFrame::LoadControls() {
    // Comes before the early return, so the button's state is refreshed even when no page is
    // shown.
    UpdateSchemeButton();
    if (!FModel.HasShownPage()) return;
    const TDisplayPageControls& c = FModel.Controls();
    const TDisplayPageChoices shown = FModel.Choices();
    FillDisplayList(*FView, c.Views, shown.View);
    FillDisplayList(*FTrendMode, c.TrendModes, shown.TrendMode);
    ShowPair(FTrendModeLabel, FTrendMode, c.TrendMode);
    FillDisplayList(*FDirection, DisplayDirectionTexts, 2, shown.Direction);
    FillDisplayList(*FBackground, DisplayBackgroundTexts, 2, shown.Background);
    FillDisplayList(*FTapeScale, c.TapeScales, shown.TapeScale);
    FillDisplayList(*FShownSM, c.ShownSM, shown.ShownSM);
    FillDisplayList(*FShownCT, c.ShownCT, shown.ShownCT);
    FLabel->ShowText(QString::fromStdString(shown.Label));
    FDivisions->setValue(shown.Divisions.value_or(0));
    // Read back from the spin box because the shown value can differ from the stored one. With a
    // maximum of 10, a stored 12 shows and is remembered as 10, so Apply sees no edit and passes
    // no division count.
    FDivisionsShown = FDivisions->value();
}

void TConfigDisplayPageFrame::UpdateSchemeButton() { FScheme->setEnabled(FModel.CanEditScheme()); }

void TConfigDisplayPageFrame::ShowPage(unsigned page) {
    // The edit must end while its own page is still the shown one.
    Grid()->EndEdit();
    FModel.ShowPage(int(page));
    LoadControls();
    Grid()->InvalidateGrid();
}

// A negative page number in the model becomes 0 here, so a result of 0 does not prove that a page
// is shown.
unsigned TConfigDisplayPageFrame::ShownPage() const { return unsigned(std::max(FModel.ShownPage(), 0)); }

bool TConfigDisplayPageFrame::Apply() {
    Grid()->EndEdit();
    if (!FModel.HasShownPage()) return true;
    TDisplayPageChoices c;
    c.View = DisplayListChoice(*FView);
    c.TrendMode = DisplayListChoice(*FTrendMode);
    c.Direction = DisplayListChoice(*FDirection);
    c.Background = DisplayListChoice(*FBackground);
    c.TapeScale = DisplayListChoice(*FTapeScale);
    c.ShownSM = DisplayListChoice(*FShownSM);
    c.ShownCT = DisplayListChoice(*FShownCT);
    // An untouched label is passed back from the model, not from the edit, so text cut to the
    // edit's maximum length does not replace the longer stored one.
    c.Label = FLabel->Changed() ? FLabel->text().toStdString() : FModel.Choices().Label;
    // Divisions stays unset unless the user has moved the spin box away from the value last
    // loaded.
    if (FDivisions->value() != FDivisionsShown) c.Divisions = FDivisions->value();
    FModel.Apply(c);
    // Shows what the model holds now and renews FDivisionsShown, so the next Apply does not count
    // the same edit again.
    LoadControls();
    return true;
}

bool TConfigDisplayPageFrame::Validate() {
    TGridFocus focus(*Grid());
    return FModel.Validate(focus, Prompt());
}

void TConfigDisplayPageFrame::RepaintGrids() { Grid()->InvalidateGrid(); }

void TConfigDisplayPageFrame::CopyButtonClick() {
    // The copy has to start from the values on screen, so they go into the model before the menu
    // is built.
    if (!Apply()) return;
    const TMenuItem menu = FModel.CopyMenu();
    if (menu.Items.empty()) return;
    // A menu closed without a choice gives no tag, and nothing is copied.
    if (const auto tag = PopupMenuBelow(FCopy, menu, window())) FModel.CopyMenuChoice(*tag);
}

void TConfigDisplayPageFrame::SchemeButtonClick() {
    if (Apply()) FModel.EditScheme();
}

}  // namespace Configurator
