// The program page: the figures of the stored program, the size limit it
// hands the editor by firmware, Delete, a refused image, and the whole way
// from the section tree through the editor into a saved configuration.
#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include "base/crc32.h"
#include "configurator/Configksxframeunit.h"
#include "configurator/Ksxeditordialogunit.h"
#include "configurator/Mainform.h"
#include "model/Regconfig.h"
#include "support/ConfigBuilder.h"
#include "support/ScreenshotFolder.h"
#include "support/ScriptedPrompt.h"
#include "support/TempDir.h"
#include "support/TempSettings.h"
#include "support/WindowTests.h"
#include "ui/Actionupdater.h"

using namespace Configurator;

namespace {

// As a mask this is 1 << 15 = 0x8000 in Info.Options. With the bit clear the page keeps its edit
// and delete actions disabled.
constexpr unsigned ScriptSlotBit = 15;

// The caller owns the configuration and the page gets only a bare pointer to it, so tests can
// compare c->KSX directly after the page has changed it. With slot false the option bit is left as
// the builder made it.
std::unique_ptr<TRegConfig> ScriptConfig(std::uint32_t firmware, bool slot = true) {
    auto c = testsupport::ConfigBuilder(firmware).AI(2).DI(2).Pages(1, 16).Make();
    testsupport::ShowFirstChannel(*c);
    c->Info.FactoryNumber = 4711;
    if (slot) c->Info.Options |= 1u << ScriptSlotBit;
    return c;
}

// Reads four bytes, lowest first; the caller must make sure that at + 3 lies inside the vector.
// The top byte is widened before the shift because 0x80 or more shifted by 24 would not fit a
// signed int. Bytes 00 00 02 00 give 0x00020000 = 131072.
std::uint32_t Word(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}

// The caption must match exactly. The result is null when no button has it, so callers check it
// before use.
QPushButton* ButtonOf(QWidget* page, const QString& text) {
    for (auto* b : page->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

// Opens the editor with the page's button; `steps` run once it is up.
void ClickEditor(TConfigKSXFrame& frame, std::function<void(TKsxEditorDialog&)> steps) {
    // The steps are queued before the click because the click returns only once the editor has
    // closed. They therefore have to close the dialog themselves, and may safely capture the
    // caller's locals by reference.
    QTimer::singleShot(0, &frame, [&frame, steps] {
        QTRY_VERIFY(frame.Dialog() && frame.Dialog()->isVisible());
        steps(*frame.Dialog());
    });
    QPushButton* edit = ButtonOf(&frame, "Редактор");
    // A click on a disabled button does nothing, so this check reports the cause instead of
    // leaving the steps waiting for a dialog.
    QVERIFY(edit && edit->isEnabled());
    QTest::mouseClick(edit, Qt::LeftButton);
}

}  // namespace

class KsxProgramPageTest : public QObject {
    Q_OBJECT
    testsupport::TempSettings FSettings;

private Q_SLOTS:
    void exitAfterCompileStoresTheImageAndShowsItsFigures() {
        testsupport::TScriptedPrompt prompt;
        auto c = ScriptConfig(RegVersion(2, 1, 160));
        TConfigKSXFrame frame;
        frame.SetConfig(c.get());
        QCOMPARE(frame.CodeText(), QString("0"));
        QCOMPARE(frame.CrcText(), QString("00000000"));
        std::vector<std::uint8_t> image;
        ClickEditor(frame, [&](TKsxEditorDialog& d) {
            d.Action("CompileAction")->trigger();
            // The image is copied before Exit, so that the stored program is compared with what
            // the compiler made.
            image = d.ImageStream;
            d.Action("FileExitAction")->trigger();
        });
        QVERIFY(!image.empty());
        QCOMPARE(c->KSX.Program, image);
        // The expected figures come straight from the image's header: the code size is the word at
        // 0, and the memory is the difference of the words at 24 and 20.
        QCOMPARE(frame.CodeText(), QString::number(Word(image, 0)));
        QCOMPARE(frame.RamText(), QString::number(Word(image, 24) - Word(image, 20)));
        QCOMPARE(frame.CrcText(), QString::asprintf("%08X", c->KSX.GetChecksum()));
        // The checksum keeps its leading zeros, so it is eight digits even when the value is
        // small, as "00000000" was for no program.
        QCOMPARE(frame.CrcText().size(), 8);
        QCOMPARE(frame.CrcText(), frame.CrcText().toUpper());
        QVERIFY(prompt.Shown.empty());

        // The close box after another success leaves the program as it was.
        const TRegKSXConfig stored = c->KSX;
        ClickEditor(frame, [&](TKsxEditorDialog& d) {
            d.Editor()->setPlainText("main()\n  {\n  return 1\n  }\n");
            d.Action("CompileAction")->trigger();
            // The new image must differ from the stored one, otherwise an unchanged program would
            // prove nothing.
            QVERIFY(d.ImageStream != image);
            d.close();
        });
        QVERIFY(c->KSX == stored);
        // So does Exit after a failed compilation.
        ClickEditor(frame, [&](TKsxEditorDialog& d) {
            d.Editor()->setPlainText("main()\n  {\n  return missing\n  }\n");
            // A failed compilation leaves the image empty, and Exit must not replace the stored
            // program with that.
            d.Action("CompileAction")->trigger();
            prompt.Answers = {TPromptAnswer::No};
            d.Action("FileExitAction")->trigger();
        });
        QVERIFY(c->KSX == stored);
    }

    void sizeLimitFollowsTheFirmware() {
        // The first two cases stand on either side of the change at 2.1.110. The third shows that
        // the limit is no plain "newer is larger": 2.2.1 is a higher version, yet has 65536 again.
        const struct {
            std::uint32_t Firmware;
            std::uint32_t Limit;
        } cases[] = {{RegVersion(2, 1, 109, 7), 65536}, {RegVersion(2, 1, 110, 0), 262144},
                     {RegVersion(2, 2, 1, 0), 65536}, {RegVersion(2, 1, 160), 262144}};
        for (const auto& k : cases) {
            auto c = ScriptConfig(k.Firmware);
            TConfigKSXFrame frame;
            frame.SetConfig(c.get());
            // Zero is none of the limits, so the comparison also fails if the dialog hook is never
            // called.
            std::uint32_t seen = 0;
            // Replaces the modal run, so triggering the action returns at once. The limit is read
            // at the moment the editor would open, and Rejected means that nothing is stored.
            frame.RunDialog = [&](TKsxEditorDialog& d) {
                seen = d.SizeLimit;
                return int(QDialog::Rejected);
            };
            frame.EditAction()->trigger();
            QCOMPARE(seen, k.Limit);
            // The limit must also reach the compiler's command line, as the argument at index 4,
            // for example "-X65536".
            QCOMPARE(KsxCompileArguments({"/bin/mervane", "/w", KsxUntitledName, true, true, {}, seen}, "s.p")[4],
                     "-X" + std::to_string(k.Limit));
        }
    }

    void deleteNeedsASlotAndAProgram() {
        auto without = ScriptConfig(RegVersion(2, 1, 160), false);
        TConfigKSXFrame frame;
        frame.SetConfig(without.get());
        auto* updater = frame.findChild<TActionUpdater*>();
        QVERIFY(updater);
        // The actions are refreshed by hand after each change; without this the checks would read
        // the states from before it.
        updater->Update();
        QVERIFY(!frame.EditAction()->isEnabled());
        QVERIFY(!frame.ClearAction()->isEnabled());
        QVERIFY(!frame.ExportAction()->isVisible());

        auto with = ScriptConfig(RegVersion(2, 1, 160));
        frame.SetConfig(with.get());
        updater->Update();
        QVERIFY(frame.EditAction()->isEnabled());
        // A slot alone is enough for editing, but there is no program yet to delete.
        QVERIFY(!frame.ClearAction()->isEnabled());
        // The dialog is used without being shown: compiling fills its image and StoreImage hands
        // that to the page directly.
        TKsxEditorDialog& d = frame.EnsureDialog();
        d.Action("CompileAction")->trigger();
        QVERIFY(frame.StoreImage(d.ImageStream));
        updater->Update();
        QVERIFY(frame.ClearAction()->isEnabled());
        QTest::mouseClick(ButtonOf(&frame, "Удалить программу"), Qt::LeftButton);
        QVERIFY(with->KSX.Program.empty());
        QCOMPARE(frame.CodeText(), QString("0"));
        QCOMPARE(frame.RamText(), QString("0"));
        QCOMPARE(frame.CrcText(), QString("00000000"));
        updater->Update();
        QVERIFY(!frame.ClearAction()->isEnabled());
    }

    void refusedImageKeepsTheStoredProgram() {
        testsupport::TScriptedPrompt prompt;
        auto c = ScriptConfig(RegVersion(2, 2, 1, 0));
        TConfigKSXFrame frame;
        frame.SetConfig(c.get());
        TKsxEditorDialog& d = frame.EnsureDialog();
        d.Action("CompileAction")->trigger();
        QVERIFY(frame.StoreImage(d.ImageStream));
        // A full copy, so that a refusal which changed just part of the stored program would be
        // noticed.
        const TRegKSXConfig stored = c->KSX;
        const QString crc = frame.CrcText();

        // The same image claiming 128 KiB of memory: over the 2.2 line's limit.
        std::vector<std::uint8_t> big = d.ImageStream;
        // Byte 26 holds bits 16 to 23 of the word at 24, so the value 2 adds 2 * 65536 = 131072,
        // twice the 65536 allowed for this firmware.
        big[26] = 0x02;
        QVERIFY(!frame.StoreImage(big));
        QCOMPARE(prompt.Shown.back().second, std::string("Превышение максимального объема программы"));
        QVERIFY(c->KSX == stored);
        QCOMPARE(frame.CrcText(), crc);
        // A wrong magic is refused alike.
        std::vector<std::uint8_t> bad = d.ImageStream;
        // Flipping the lowest bit turns 0xF1E0 into 0xF1E1; everything else in the image stays
        // valid, so only the magic can be the reason for the refusal.
        bad[4] ^= 1;
        QVERIFY(!frame.StoreImage(bad));
        QCOMPARE(prompt.Shown.back().second, std::string("Некорректный формат файла"));
        QVERIFY(c->KSX == stored);
    }

    void programMadeInTheEditorIsSavedWithTheConfiguration() {
        testsupport::TScriptedPrompt prompt;
        testsupport::TempDir dir;
        const std::string path = dir.File("plant.cfg");
        ScriptConfig(RegVersion(2, 1, 160))->SaveToFile(path);
        TMainForm form({path});
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.SelectNode({skKSX, 0}));
        // The cast gives null if the section holds another kind of page, which the next line
        // catches.
        auto* frame = dynamic_cast<TConfigKSXFrame*>(form.FrameOf(skKSX).Frame);
        QVERIFY(frame);
        QCOMPARE(form.Pages()->currentWidget(), static_cast<QWidget*>(frame));
        std::vector<std::uint8_t> image;
        ClickEditor(*frame, [&](TKsxEditorDialog& d) {
            d.Action("CompileAction")->trigger();
            image = d.ImageStream;
            d.Action("FileExitAction")->trigger();
        });
        QVERIFY(!image.empty());
        QVERIFY(form.FileSaveActionExecute());
        // A separate object loaded from the disk is compared, so the test covers what was written
        // to the file and not just what the form holds in memory.
        TRegConfig reopened;
        reopened.LoadFromFile(path);
        QCOMPARE(reopened.KSX.Program, image);
        QCOMPARE(reopened.KSX.GetChecksum(), form.Document().Config.KSX.GetChecksum());
        QVERIFY(prompt.Shown.empty());

        const QString out = testsupport::ScreenshotFolder();
        QVERIFY(form.grab().save(out + "/mervane-program-page.png"));
    }
};

RS_WINDOW_TEST(KsxProgramPageTest);
#include "KsxProgramPageTest.moc"
