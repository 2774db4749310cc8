/*
 * Turns a configuration into an HTML page at each showing and lets the user save or print it.
 * SetConfig only stores the pointer and the source name, so it has to come before the dialog is
 * shown; showEvent then builds the text in FPage and hands it to the pane. Saving writes that
 * stored text and does not build it again, while printing passes the configuration itself to
 * OpenReport. Both actions go through replaceable functions that the constructor sets to the real
 * dialogs.
 */
#include "confreport/widgets/Viewconfigdialog.h"

#include "confreport/Confightml.h"
#include "confreport/widgets/Configreportdialog.h"

#include <QAction>
#include <QFileDialog>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>

#include "platform/Exception.h"
#include "report/Reportexport.h"
#include "ui/Messageboxes.h"

TViewConfigDialog::TViewConfigDialog(QWidget* owner) : QDialog(owner) {
    setObjectName("ViewConfigDialog");
    setWindowTitle("Конфигурация");
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(1000, 720);

    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FSave = bar->addAction("Сохранить...");
    FSave->setObjectName("actSave");
    FSave->setShortcut(QKeySequence::Save);
    FPrint = bar->addAction("Печать");
    FPrint->setObjectName("actPrint");
    FPrint->setShortcut(QKeySequence::Print);

    FPane = new QTextBrowser(this);
    FPane->setObjectName("HtmlPane");
    FPane->setOpenLinks(true);  // a link to an anchor scrolls the pane
    FPane->setOpenExternalLinks(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addWidget(FPane, 1);

    AskSaveFile = [this] {
        return QFileDialog::getSaveFileName(this, "Сохранить конфигурацию", {}, "Страница HTML (*.htm)");
    };
    OpenReport = [](TRegConfig* config, const std::string& source) { ShowConfigReport(config, source); };
    connect(FSave, &QAction::triggered, this, [this] {
        QString file = AskSaveFile ? AskSaveFile() : QString();
        if (file.isEmpty()) return;
        // The extension is added only when neither form is there, in any letter case: "cfg"
        // becomes "cfg.htm", "cfg.HTML" stays.
        if (!file.endsWith(".htm", Qt::CaseInsensitive) && !file.endsWith(".html", Qt::CaseInsensitive)) file += ".htm";
        SaveTo(file);
    });
    connect(FPrint, &QAction::triggered, this, [this] {
        // Without a configuration the print action does nothing.
        if (FConfig && OpenReport) OpenReport(FConfig, FSourceName);
    });
}

void TViewConfigDialog::SetConfig(TRegConfig* config, std::string sourceName) {
    FConfig = config;
    FSourceName = std::move(sourceName);
}

void TViewConfigDialog::showEvent(QShowEvent* event) {
    // Cleared first, so a showing without a configuration gives an empty page and not the one from
    // the showing before.
    FPage.clear();
    if (FConfig) {
        TStringWriter writer;
        ConfigToHtml(*FConfig, FSourceName, &writer);
        FPage = writer.Text();
    }
    FPane->setHtml(QString::fromStdString(FPage));
    FPane->setFocus();
    QDialog::showEvent(event);
}

bool TViewConfigDialog::SaveTo(const QString& fileName) {
    try {
        Report::SaveFileAtomically(fileName.toStdString(), QByteArray::fromStdString(FPage));
        return true;
    } catch (const rtl::Exception& e) {
        ShowErrorBox(this, e.Message());
        return false;
    }
}
