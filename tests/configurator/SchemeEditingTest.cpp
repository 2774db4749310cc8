// The display pages in the configurator's window on a saved recorder file:
// the three display frames, the scheme editor opened from a page's button
// with its caption, a widget added and saved into the file, a background
// picture kept byte for byte, and a cancelled editor that changes nothing.

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

#include "configurator/Mainform.h"
#include "configurator/editors/Configdisplayframeunit.h"
#include "configurator/editors/Configdisplaypageframeunit.h"
#include "configurator/editors/Configtabloframeunit.h"
#include "configurator/scheme/Mseditordialog.h"
#include "support/ConfigBuilder.h"
#include "support/SchemePageForge.h"
#include "support/ScreenshotFolder.h"
#include "support/ScriptedPrompt.h"
#include "support/TempDir.h"
#include "support/TempSettings.h"
#include "support/WindowTests.h"
#include "ui/EditorGrid.h"
#include "ui/GridClicks.h"

using namespace Configurator;

namespace {

// A recorder with schemes, push buttons and the tablo page; page 2 has a
// picture and a push button.
std::unique_ptr<TRegConfig> SchemePlant() {
    auto config = testsupport::ConfigBuilder(RegVersion(2, 1, 140)).AI(4).DI(2).Pages(3, 16).Tablo().Schemes().Make();
    config->Info.FactoryNumber = 4711;
    config->Info.SchemeWord |= 1;
    testsupport::GiveSchemeScreen(config->Info, 320, 240, 16);
    config->Info.BuildDerivedTables();
    testsupport::ShowFirstChannel(*config);
    config->DisplayPages[0].Label = "метка";
    config->MS.Pages[1] = testsupport::SchemePage(23, 2, 320, 240, testsupport::PackedSchemePicture(320, 240));
    config->MS.Pages[1].Widgets = {testsupport::SchemeWidget(5, 10, 10, 80, 30)};
    config->MS.Pages[1].Header[0] = 1;
    config->Tablo.GetCell(0, 0).Kind = ckAI;
    return config;
}

struct TDisplayShell {
    explicit TDisplayShell(const std::vector<std::string>& args) : Form(args) {
        Form.resize(1200, 640);
        Form.show();
        Form.activateWindow();
        [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(&Form);
    }
    testsupport::TempSettings Settings;
    testsupport::TScriptedPrompt Prompt;
    TMainForm Form;

    template <class Frame>
    Frame* Show(TSectionKind kind, unsigned index = 0) {
        Form.SelectNode({std::uint16_t(kind), std::uint16_t(index)});
        QCoreApplication::processEvents();
        return dynamic_cast<Frame*>(Form.Pages()->currentWidget());
    }
    TRegConfig& Config() { return Form.Document().Config; }
};

// Runs act on the scheme editor once it is up, from inside its own loop.
void WhenSchemeEditorOpens(std::function<void(TMSEditorDialog&)> act, int tries = 500) {
    QTimer::singleShot(10, [act, tries] {
        auto* editor = qobject_cast<TMSEditorDialog*>(QApplication::activeModalWidget());
        if (editor && editor->isVisible())
            act(*editor);
        else if (tries > 0)
            WhenSchemeEditorOpens(act, tries - 1);
    });
}

}  // namespace

class SchemeEditingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QApplication::setApplicationDisplayName(QStringLiteral("Mervane")); }

    void aSchemeAddedFromThePageListReachesTheFile() {
        testsupport::TempDir dir;
        const std::string file = dir.File("schemes.cfg");
        const auto plant = SchemePlant();
        plant->SaveToFile(file);
        TDisplayShell shell({file});
        QVERIFY(shell.Prompt.Shown.empty());
        QVERIFY(!shell.Form.Document().Modified());
        QVERIFY(shell.Show<TConfigDisplayPageFrame>(skDisplayPage, 2));
        QVERIFY(shell.Show<TConfigDisplayTabloFrame>(skTablo));
        auto* display = shell.Show<TConfigDisplayFrame>(skDisplay);
        QVERIFY(display);
        EditorGrid& grid = *display->Grid();
        rtl::TGridCellLook look;
        display->Model().DescribeCell(TDisplayFrameModel::colScheme, 1, false, look);
        QCOMPARE(look.Text, std::string("создать"));

        QString title;
        WhenSchemeEditorOpens([&](TMSEditorDialog& editor) {
            title = editor.windowTitle();
            editor.EditRecord = [](TRegMSWidgetItem&) { return true; };
            editor.Action(meaAddValue)->trigger();
            shell.Prompt.Answers = {TPromptAnswer::Yes};  // save on closing
            editor.close();
        });
        ClickCell(grid, TDisplayFrameModel::colScheme, 1);
        QTRY_COMPARE(title, QStringLiteral("Мнемосхема - страница 1 (метка)"));
        QTRY_COMPARE(shell.Config().MS.Pages[0].Widgets.size(), std::size_t(1));
        display->Model().DescribeCell(TDisplayFrameModel::colScheme, 1, false, look = {});
        QCOMPARE(look.Text, std::string("изменить"));
        auto* button = qobject_cast<QPushButton*>(grid.Editor());
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("изменить"));

        shell.Form.AskFileName = [&](TFileRequest& r) {
            r.FileName = file;
            return true;
        };
        QVERIFY2(shell.Form.FileSaveActionExecute(),
                 shell.Prompt.Shown.empty() ? "" : shell.Prompt.Shown.back().second.c_str());
        TRegConfig again;
        again.LoadFromFile(file);
        QCOMPARE(again.MS.Pages[0].Widgets.size(), std::size_t(1));
        QVERIFY(again.MS.Pages[0].Widgets[0].Payload == shell.Config().MS.Pages[0].Widgets[0].Payload);
        QVERIFY(again.MS.Pages[1].Picture == plant->MS.Pages[1].Picture);
        QVERIFY(again.MS.Pages[1] == plant->MS.Pages[1]);
    }

    void aCancelledEditorFromThePageFrameChangesNothing() {
        testsupport::TempDir dir;
        const std::string file = dir.File("schemes.cfg");
        const auto plant = SchemePlant();
        plant->DisplayPages[1].Label = "котельная";
        plant->SaveToFile(file);
        TDisplayShell shell({file});
        auto* page = shell.Show<TConfigDisplayPageFrame>(skDisplayPage, 1);
        QVERIFY(page);
        QVERIFY(page->SchemeButton()->isVisible());
        QVERIFY(page->SchemeButton()->isEnabled());
        const TRegMSConfigPageItem before = shell.Config().MS.Pages[1];

        QString title;
        const QString out = testsupport::ScreenshotFolder();
        WhenSchemeEditorOpens([&](TMSEditorDialog& editor) {
            title = editor.windowTitle();
            editor.resize(900, 560);
            QCoreApplication::processEvents();
            if (QDir(out).exists()) editor.grab().save(out + "/mervane-scheme-editor-page.png");
            editor.EditRecord = [](TRegMSWidgetItem&) { return true; };
            editor.Action(meaAddValue)->trigger();
            shell.Prompt.Answers = {TPromptAnswer::No};  // close without saving
            editor.close();
        });
        QTest::mouseClick(page->SchemeButton(), Qt::LeftButton);
        QTRY_COMPARE(title, QStringLiteral("Мнемосхема - страница 2 (котельная)"));
        QVERIFY(shell.Config().MS.Pages[1] == before);
        QVERIFY(!shell.Form.Document().Modified());
    }

    void saveStopsOnThePageSlotOrTabloCellAtFault() {
        testsupport::TempDir dir;
        const std::string file = dir.File("schemes.cfg");
        auto plant = SchemePlant();
        plant->DisplayPages[2].Channels[3] = {{ckAI, 1}, 0, 0, 5.0f, 1, 5.0f, 1};
        plant->SaveToFile(file);
        TDisplayShell shell({file});
        shell.Show<TConfigDisplayFrame>(skDisplay);
        shell.Form.AskFileName = [&](TFileRequest& r) {
            r.FileName = file;
            return true;
        };
        QVERIFY(!shell.Form.FileSaveActionExecute());
        QCOMPARE(shell.Form.GetSelectedNode(), (TNodeKey{skDisplayPage, 2}));
        auto* page = dynamic_cast<TConfigDisplayPageFrame*>(shell.Form.Pages()->currentWidget());
        QVERIFY(page);
        QCOMPARE(page->ShownPage(), 2u);
        QCOMPARE(page->Grid()->Col(), int(TDisplayPageFrameModel::colHigh));
        QCOMPARE(page->Grid()->Row(), 4);
        QCOMPARE(shell.Prompt.Shown.back().second,
                 std::string("Ошибка [страница 3, тренд №4]. Верхнее и нижнее значение совпадают."));

        shell.Config().DisplayPages[2].Channels[3].ScaleHigh = 50.0f;
        shell.Config().Tablo.GetCell(2, 1) = {};
        shell.Config().Tablo.GetCell(2, 1).Kind = ckAO;  // the device has no outputs
        QVERIFY(!shell.Form.FileSaveActionExecute());
        QCOMPARE(shell.Form.GetSelectedNode(), (TNodeKey{skTablo, 0}));
        auto* tablo = dynamic_cast<TConfigDisplayTabloFrame*>(shell.Form.Pages()->currentWidget());
        QVERIFY(tablo);
        QCOMPARE(tablo->Grid()->Col(), 3);
        QCOMPARE(tablo->Grid()->Row(), 2);
        QVERIFY(QString::fromStdString(shell.Prompt.Shown.back().second)
                    .startsWith(QStringLiteral("Ошибка. Страница \"Табло\", столбец №3, строка №2:\r")));
    }
};

RS_WINDOW_TEST(SchemeEditingTest);

#include "SchemeEditingTest.moc"
