/*
 * Builds a real TMainForm for window tests in two ways. TWindow hands the form a factory whose
 * pages log the calls made on them and give preset answers, all through one shared log, so a test
 * can check the order of calls across pages; TPagesShell lets the form make its own pages and
 * shows it at once. In both, the form is the last member, so the settings, prompt, folder and log
 * are there before it is constructed and are destroyed after it. Show and Load put the same
 * configuration into the document's Config and Snapshot within one ChangeWholeConfig call.
 */
#pragma once
// The configurator's main window with editor pages that record the calls
// the window makes, on a fresh settings store and a scripted prompt.

#include <QCoreApplication>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "configurator/Mainform.h"
#include "model/Regconfig.h"
#include "support/ConfigBuilder.h"
#include "support/ScriptedPrompt.h"
#include "support/TempDir.h"
#include "support/TempSettings.h"
#include "ui/Actionupdater.h"

namespace configuratortest {

using namespace Configurator;

// Calls as "kind:Operation", in order, shared by every page of a window.
struct TFrameLog {
    std::vector<std::string> Calls;
    std::map<unsigned, bool> ApplyResult;  // by kind; true when absent
    std::map<unsigned, bool> ValidateResult;
    unsigned ShownPage = 0;                // what the page frame reports
};

// One object is both the widget and the frame, so the factory returns the same pointer for both
// halves of TFramePage. The log is held by reference and must outlive the page.
class TRecordingPage final : public QWidget, public TConfigFrame {
public:
    TRecordingPage(TSectionKind kind, TFrameLog& log, QWidget* parent) : QWidget(parent), FKind(kind), FLog(log) {
        setObjectName(QStringLiteral("Page%1").arg(unsigned(kind)));
    }
    void SetConfig(TRegConfig* config) override {
        Config = config;
        Add("SetConfig");
    }
    void EndEdit() override { Add("EndEdit"); }
    void UpdateView() override { Add("UpdateView"); }
    bool Apply() override {
        Add("Apply");
        // Looked up with find because operator[] would insert false for a missing kind and turn
        // the default yes into a refusal. Validate does the same with its own map.
        auto it = FLog.ApplyResult.find(FKind);
        return it == FLog.ApplyResult.end() || it->second;
    }
    bool Validate() override {
        Add("Validate");
        auto it = FLog.ValidateResult.find(FKind);
        return it == FLog.ValidateResult.end() || it->second;
    }
    void FocusEventAction(unsigned object, unsigned group, unsigned action) override {
        Add("Focus" + std::to_string(object) + "." + std::to_string(group) + "." + std::to_string(action));
    }
    void FocusChannel(unsigned output) override { Add("FocusChannel" + std::to_string(output)); }
    void ShowPage(unsigned page) override {
        FLog.ShownPage = page;
        Add("ShowPage" + std::to_string(page));
    }
    // The number lives in the shared log, so ShowPage on one page also changes what the others
    // report here.
    unsigned ShownPage() const override { return FLog.ShownPage; }
    void Refresh() override { Add("Refresh"); }
    void RepaintGrids() override { Add("Repaint"); }
    void Fail() { ReportError(); }
    TRegConfig* Config = nullptr;

private:
    // The kind is written as its number: a page of kind 3 logs "3:Apply", and its
    // FocusEventAction(1, 2, 0) logs "3:Focus1.2.0".
    void Add(const std::string& op) { FLog.Calls.push_back(std::to_string(unsigned(FKind)) + ":" + op); }
    TSectionKind FKind;
    TFrameLog& FLog;
};

struct TWindow {
    // freshSettings false: the caller's settings store.
    explicit TWindow(const std::vector<std::string>& args = {}, bool freshSettings = true)
        : Settings(freshSettings ? std::make_unique<testsupport::TempSettings>() : nullptr),
          Form(args, [this](TSectionKind kind, QWidget* parent) {
              auto* page = new TRecordingPage(kind, Log, parent);
              return TFramePage{page, page};
          }) {}
    // Null when freshSettings is false; the settings store is then the caller's to keep alive.
    std::unique_ptr<testsupport::TempSettings> Settings;
    testsupport::TScriptedPrompt Prompt;
    testsupport::TempDir Dir;
    TFrameLog Log;
    TMainForm Form;

    // The cast is unchecked and relies on the factory above making no other page class.
    TRecordingPage& Page(TSectionKind kind) { return *static_cast<TRecordingPage*>(Form.FrameOf(kind).Frame); }
    // The configuration as a recorder's read would replace it.
    void Show(const TRegConfig& config) {
        Form.ChangeWholeConfig([&] {
            Form.Document().Config = config;
            Form.Document().Snapshot = config;
        });
    }
    QTreeWidgetItem* Item(TNodeKey key) const {
        for (QTreeWidgetItemIterator it(Form.Tree()); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toUInt() == key.Packed()) return *it;
        return nullptr;
    }
    // Top-level captions, children after "  ".
    QStringList Outline() const {
        QStringList r;
        // The indent is the same two spaces at whatever depth, so a grandchild reads like a child.
        for (QTreeWidgetItemIterator it(Form.Tree()); *it; ++it)
            r << ((*it)->parent() ? "  " : "") + (*it)->text(0);
        return r;
    }
    std::vector<std::string> Errors() const {
        std::vector<std::string> r;
        for (const auto& [kind, text] : Prompt.Shown)
            if (kind == "error") r.push_back(text);
        return r;
    }
};

// A recorder's configuration: 4 analog and 2 discrete inputs, two pages.
inline std::unique_ptr<TRegConfig> PlantConfig(unsigned ai = 4, unsigned di = 2, unsigned pages = 2) {
    auto c = testsupport::ConfigBuilder(RegVersion(2, 1, 140)).AI(ai).DI(di).Pages(pages, 16).Make();
    c->Info.FactoryNumber = 4711;
    // A recorder's own configuration shows at least one channel.
    if (ai && pages) c->DisplayPages[0].Channels[0].Channel = {ckAI, 0};
    return c;
}

// The shell with its real pages, shown and active.
struct TPagesShell {
    explicit TPagesShell(const std::vector<std::string>& args = {}, QSize size = {1200, 600}) : Form(args) {
        Form.resize(size);
        Form.show();
        Form.activateWindow();
        // The result is dropped, so a timeout does not stop construction; a test that needs focus
        // finds out from its own checks.
        [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(&Form);
    }
    testsupport::TempSettings Settings;
    testsupport::TScriptedPrompt Prompt;
    testsupport::TempDir Dir;
    TMainForm Form;

    void Load(const TRegConfig& config) {
        Form.ChangeWholeConfig([&] {
            Form.Document().Config = config;
            Form.Document().Snapshot = config;
        });
    }
    // The page of kind, its node selected.
    template <class Frame>
    Frame& Page(TSectionKind kind) {
        Form.SelectNode({kind, 0});
        QCoreApplication::processEvents();
        // Frame must be the real class of the page, since a failed cast gives null and the result
        // is dereferenced here.
        return *dynamic_cast<Frame*>(Form.FrameOf(kind).Frame);
    }
    TRegConfig& Config() { return Form.Document().Config; }
};

// Returns the path so that saving can be nested inside the OpenFile call.
inline std::string SaveFixture(const TRegConfig& config, const std::string& file) {
    config.SaveToFile(file);
    return file;
}

}  // namespace configuratortest
