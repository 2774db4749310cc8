// The configuration report dialog driven by clicks: its section list, the
// memory of check marks between prints, the template choices and the
// failures; and the built-in templates printed to PDF and read back.

// The model before Qt: Qt's keyword macros would rewrite its names.
#include "confreport/widgets/Configreportdialog.h"
#include "support/ConfigBuilder.h"
#include "support/ScreenshotFolder.h"
#include "support/TempDir.h"
#include "support/WindowTests.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <functional>
#include <optional>

#include "report/Reportexport.h"
#include "report/Reporttemplate.h"

using testsupport::ConfigBuilder;

namespace {

constexpr std::uint32_t CapCAN = 1u << 7, CapPanels = 1u << 10;

std::unique_ptr<TRegConfig> Loaded(std::unique_ptr<TRegConfig> c) {
    c->ChannelsLoaded = c->ExtrasLoaded = c->TTLLoaded = c->TMRLoaded = c->CtlLoaded = 1;
    c->ScheduleLoaded = c->TagFieldsLoaded = c->CPLoaded = 1;
    return c;
}

// What the dialog's hooks saw during one click.
struct TSeen {
    std::optional<Report::TPreparedReport> Preview;
    int Panes = 0;
    int PaneDatasets = -1;
    bool PaneHadTemplate = false;
    QString PaneText;
    QStringList Errors, Warnings;
};

void Hook(TConfigReportDialog& d, TSeen& seen, QString file = {}) {
    d.RunPreview = [&seen](Report::TPreparedReport r) { seen.Preview = std::move(r); };
    d.RunTemplatePane = [&seen](Report::TReport& r, const QString&, const QString& text) {
        ++seen.Panes;
        seen.PaneDatasets = static_cast<int>(r.Data().Datasets().size());
        seen.PaneHadTemplate = r.HasTemplate();
        seen.PaneText = text;
    };
    d.ShowError = [&seen](const std::string& t) { seen.Errors << QString::fromStdString(t); };
    d.ShowWarning = [&seen](const std::string& t) { seen.Warnings << QString::fromStdString(t); };
    d.AskTemplateFile = [file] { return file; };
}

// The groups and their items as the list shows them, "+" before a checked item.
QStringList ListLines(const QTreeWidget& list) {
    QStringList lines;
    for (int g = 0; g < list.topLevelItemCount(); ++g) {
        const QTreeWidgetItem* group = list.topLevelItem(g);
        lines << group->text(0);
        for (int i = 0; i < group->childCount(); ++i)
            lines << (group->child(i)->checkState(0) == Qt::Checked ? "+ " : "- ") + group->child(i)->text(0);
    }
    return lines;
}

QTreeWidgetItem* Item(QTreeWidget& list, const QString& caption) {
    for (int g = 0; g < list.topLevelItemCount(); ++g)
        for (int i = 0; i < list.topLevelItem(g)->childCount(); ++i)
            if (list.topLevelItem(g)->child(i)->text(0) == caption) return list.topLevelItem(g)->child(i);
    return nullptr;
}

// Toggles an item's check box from the keyboard, as the user would.
void ToggleCheck(QTreeWidget& list, QTreeWidgetItem* item) {
    if (!item) qFatal("no such item");
    list.setFocus();
    list.setCurrentItem(item);
    QTest::keyClick(&list, Qt::Key_Space);
}

QString PdfText(const QString& file) {
    QProcess p;
    p.start("pdftotext", {"-layout", file, "-"});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Firmware 1.10.8.0 or 2.1.151.46 with every section present and a few
// channels set up for the AI cases.
std::unique_ptr<TRegConfig> PrintFixture(std::uint32_t firmware, bool can, bool tabloPage = true) {
    ConfigBuilder b(firmware);
    b.AI(4).AO(1).DI(2).DO(2).PowerSupplies(1).Timers(1).Summators(1).Counters(1).Totalisers(1).Schedule(2)
        .TagFields(1).Pages(1, 2).UserTables(1);
    if (tabloPage) b.Tablo();
    b.Device().Signals({0, 1, 8}).Options(CapPanels | (can ? CapCAN : 0));
    auto c = Loaded(b.Make());
    c->CP.Items.push_back({});
    c->CP.Items.back().Text = "\xCA\xEE\xF2\xE5\xEB";  // "Котел" as the panel stores it
    c->DisplayPages[0].Channels.resize(2);
    c->DisplayPages[0].Channels[0].Channel = {ckAI, 0};
    c->DeviceDescription = "Котельная №2";
    TRegAIConfig& table = c->AI[0];  // a math input with a table and an expression
    table.Signal = 2;
    table.Function = 5;
    table.Expression = "AI2+1";
    table.TablePointCount = 2;
    table.TablePoints[0] = {0.0f, 0.0f};
    table.TablePoints[1] = {10.0f, 20.5f};
    table.Label = "Табличный вход";
    TRegAIConfig& rate = c->AI[1];  // a rate of change
    rate.Signal = 1;
    rate.Function = 6;
    rate.RatePeriod = 10;
    rate.Label = "Скорость";
    c->AI[2].Signal = 0;  // off
    c->AI[2].Label = "Выключен";
    c->AI[3].Signal = 1;
    c->AI[3].Function = 0;
    c->AI[3].Label = "Без функции";
    return c;
}

}  // namespace

class ConfigReportDialogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { DestroyConfigReportDialog(); }

    void ListShowsTheOfferedSectionsInGroups() {
        const QString channels = "Настройки каналов", service = "Сервисные функции", display = "Настройки отображения";
        const struct {
            const char* Name;
            std::function<void(ConfigBuilder&)> Make;
            std::function<void(TRegConfig&)> Tweak;
            QStringList Expected;
        } cases[] = {
            {"AI only", [](ConfigBuilder&) {}, nullptr,
             {channels, "+ Аналоговые входы", service, display, "+ Страницы"}},
            {"both summator kinds and the panels",
             [](ConfigBuilder& b) { b.DO(2).Totalisers(1).Summators(1).Counters(1).Device().Options(CapPanels); },
             nullptr,
             {channels, "+ Аналоговые входы", "+ Дискретные выходы", service, "+ Сумматоры (СМ)", "+ Сумматоры (СМ)",
              "+ Счетчики (СЧ)", "+ Табло", display, "+ Страницы"}},
            {"parts not loaded drop their sections",
             [](ConfigBuilder& b) { b.Totalisers(1).Timers(1).Schedule().TagFields(1).Tablo(); },
             [](TRegConfig& c) { c.TTLLoaded = c.TMRLoaded = c.ScheduleLoaded = c.TagFieldsLoaded = 0; },
             {channels, "+ Аналоговые входы", service, display, "+ Страницы", "+ Страница \"Табло\""}},
            {"no channel part: nothing at all", [](ConfigBuilder& b) { b.AO(1); },
             [](TRegConfig& c) { c.ChannelsLoaded = 0; }, {}},
        };
        for (const auto& c : cases) {
            ConfigBuilder b(RegVersion(2, 1, 140));
            c.Make(b);
            auto config = Loaded(b.Make());
            if (c.Tweak) c.Tweak(*config);
            TConfigReportDialog dialog;
            dialog.SetConfig(config.get(), "");
            dialog.show();
            QCOMPARE(ListLines(*dialog.SectionList()), c.Expected);
            dialog.hide();
        }
    }

    void CheckMarksLastUntilCancelledOrNotOffered() {
        auto full = Loaded(ConfigBuilder(RegVersion(2, 1, 140)).AO(1).DI(1).Pages(1, 2).Make());
        auto noAO = Loaded(ConfigBuilder(RegVersion(2, 1, 140)).DI(1).Pages(1, 2).Make());
        TConfigReportDialog& d = ConfigReportDialogInstance();
        TSeen seen;
        Hook(d, seen);
        d.DefaultTemplateButton()->setChecked(false);
        d.NewTemplateButton()->setChecked(true);

        d.SetConfig(full.get(), "");
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        ToggleCheck(*d.SectionList(), Item(*d.SectionList(), "Дискретные входы"));
        QTest::mouseClick(d.PreviewButton(), Qt::LeftButton);
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Accepted));

        // Kept for the next print; a change left with Cancel is forgotten.
        d.show();
        QCOMPARE(Item(*d.SectionList(), "Дискретные входы")->checkState(0), Qt::Unchecked);
        ToggleCheck(*d.SectionList(), Item(*d.SectionList(), "Страницы"));
        QCOMPARE(Item(*d.SectionList(), "Страницы")->checkState(0), Qt::Unchecked);
        QTest::mouseClick(d.CancelButton(), Qt::LeftButton);
        QCOMPARE(d.result(), int(QDialog::Rejected));
        d.show();
        QCOMPARE(Item(*d.SectionList(), "Страницы")->checkState(0), Qt::Checked);
        d.hide();

        // A print of a configuration without outputs drops the section.
        d.SetConfig(noAO.get(), "");
        d.show();
        QVERIFY(!Item(*d.SectionList(), "Аналоговые выходы"));
        QTest::mouseClick(d.PreviewButton(), Qt::LeftButton);
        d.SetConfig(full.get(), "");
        d.show();
        QCOMPARE(ListLines(*d.SectionList()),
                 QStringList({"Настройки каналов", "+ Аналоговые входы", "- Аналоговые выходы", "- Дискретные входы",
                              "Сервисные функции", "Настройки отображения", "+ Страницы"}));
        d.hide();
    }

    void GrabWithEveryGroupFilled() {
        auto c = PrintFixture(RegVersion(2, 1, 151, 46), true);
        TConfigReportDialog d;
        d.SetConfig(c.get(), "");
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QTreeWidget& list = *d.SectionList();
        // Every item shows in the list without a scroll bar, and the
        // captions are not cut.
        const QTreeWidgetItem* last = list.topLevelItem(list.topLevelItemCount() - 1);
        const QRect lastRect = list.visualItemRect(last->child(last->childCount() - 1));
        QVERIFY(list.viewport()->rect().contains(lastRect));
        for (QWidget* w : std::initializer_list<QWidget*>{d.ExcludeBox(), d.DefaultTemplateButton(),
                                                          d.PreviewButton(), d.EditButton()})
            QVERIFY(w->width() >= w->sizeHint().width());
        d.grab().save(testsupport::ScreenshotFolder() + "/config-report-dialog.png");
    }

    void TemplatePaneLeavesTheDialogOpen() {
        auto c = Loaded(ConfigBuilder(RegVersion(1, 10, 8, 0)).Make());
        TConfigReportDialog d;
        TSeen seen;
        Hook(d, seen);
        d.SetConfig(c.get(), "");
        d.show();
        QTest::mouseClick(d.EditButton(), Qt::LeftButton);
        QCOMPARE(seen.Panes, 1);
        QVERIFY(d.isVisible());
        QCOMPARE(seen.PaneDatasets, 23);
        QVERIFY(seen.PaneHadTemplate);  // the built-in template, and its text to edit
        QCOMPARE(seen.PaneText, QString::fromStdString(BuiltinConfigReportTemplate(1)));

        d.NewTemplateButton()->setChecked(true);
        QTest::mouseClick(d.EditButton(), Qt::LeftButton);
        QCOMPARE(seen.Panes, 2);
        QCOMPARE(seen.PaneDatasets, 23);
        QVERIFY(!seen.PaneHadTemplate);
        QVERIFY(seen.PaneText.isEmpty());
        QVERIFY(d.isVisible());
        QVERIFY(seen.Errors.isEmpty());
    }

    void NewTemplateAndCancelledFileChoicePreviewEmpty() {
        auto c = Loaded(ConfigBuilder(RegVersion(2, 1, 140)).AO(1).Make());
        for (QRadioButton* (TConfigReportDialog::*choice)() const :
             {&TConfigReportDialog::NewTemplateButton, &TConfigReportDialog::FileTemplateButton}) {
            TConfigReportDialog d;
            TSeen seen;
            Hook(d, seen);  // the file choice answers nothing: cancelled
            (d.*choice)()->setChecked(true);
            d.SetConfig(c.get(), "");
            d.show();
            QTest::mouseClick(d.PreviewButton(), Qt::LeftButton);
            QVERIFY(seen.Preview.has_value());
            QCOMPARE(seen.Preview->PageCount(), 1);
            QVERIFY(seen.Preview->Pages[0].Texts.isEmpty());
            QCOMPARE(d.result(), int(QDialog::Accepted));
            QVERIFY(d.PreviewShown());
            QVERIFY(seen.Errors.isEmpty());
        }
    }

    void TemplateFilesOfOtherProgramsAreRefused() {
        testsupport::TempDir dir;
        const QString fr3 = QString::fromStdString(dir.File("чужой.fr3"));
        QFile f(fr3);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\"?><TfrxReport/>");
        f.close();
        auto c = Loaded(ConfigBuilder(RegVersion(2, 1, 140)).Make());
        TConfigReportDialog d;
        TSeen seen;
        Hook(d, seen, fr3);
        d.FileTemplateButton()->setChecked(true);
        d.SetConfig(c.get(), "");
        d.show();
        QTest::mouseClick(d.PreviewButton(), Qt::LeftButton);
        QVERIFY(!seen.Preview);
        QCOMPARE(seen.Errors.size(), 1);
        QVERIFY2(seen.Errors[0].contains("чужой.fr3"), qPrintable(seen.Errors[0]));
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(!d.PreviewShown());
    }

    void UnknownModelFailsTheShowConfigReport() {
        auto c = Loaded(ConfigBuilder(RegVersion(2, 1, 140)).Make());
        c->Info.ModelCode = 9999;
        TSeen seen;
        Hook(ConfigReportDialogInstance(), seen);
        QTimer::singleShot(0, [] { QTest::mouseClick(ConfigReportDialog->PreviewButton(), Qt::LeftButton); });
        QVERIFY(!ShowConfigReport(c.get(), "прибор"));
        QCOMPARE(seen.Errors.size(), 1);
        QVERIFY(!seen.Preview);

        // The same instance then prints a sound configuration.
        auto good = Loaded(ConfigBuilder(RegVersion(2, 1, 140)).Make());
        TConfigReportDialog* first = ConfigReportDialog;
        QTimer::singleShot(0, [] { QTest::mouseClick(ConfigReportDialog->PreviewButton(), Qt::LeftButton); });
        QVERIFY(ShowConfigReport(good.get(), "прибор"));
        QCOMPARE(ConfigReportDialog, first);
        QVERIFY(seen.Preview.has_value());
        QTimer::singleShot(0, [] { QTest::mouseClick(ConfigReportDialog->CancelButton(), Qt::LeftButton); });
        QVERIFY(!ShowConfigReport(good.get(), "прибор"));
    }

    void ReferencesPastTheDeviceAreListedOnceAndThePreviewRuns() {
        auto c = Loaded(ConfigBuilder(RegVersion(2, 1, 140)).AI(4).Pages(1, 2).Make());
        c->DisplayPages[0].Channels.resize(2);
        c->DisplayPages[0].Channels[0].Channel = {ckAI, 20};
        c->DisplayPages[0].Channels[1].Channel = {ckDI, 7};
        TConfigReportDialog d;
        TSeen seen;
        Hook(d, seen);
        d.SetConfig(c.get(), "");
        d.show();
        QTest::mouseClick(d.PreviewButton(), Qt::LeftButton);
        QCOMPARE(seen.Warnings.size(), 1);
        QVERIFY2(seen.Warnings[0].count('\n') == 2, qPrintable(seen.Warnings[0]));
        QVERIFY(seen.Preview.has_value());
        QVERIFY(d.PreviewShown());
        QVERIFY(seen.Errors.isEmpty());
    }

    void BuiltinTemplatesReadAndBindToTheData() {
        for (int id : {1, 2}) {
            const std::string text = BuiltinConfigReportTemplate(id);
            const Report::TReportTemplate t = Report::ParseTemplate(text, "встроенный");
            QCOMPARE(t.PageWidth, 297.0);
            QCOMPARE(t.PageHeight, 210.0);
            auto c = Loaded(ConfigBuilder(id == 1 ? RegVersion(1, 10, 8, 0) : RegVersion(2, 1, 151, 46)).Make());
            TConfigReportData data;
            data.SetConfig(c.get(), "");
            data.Build({}, false);
            const Report::TCheckResult check = Report::CheckTemplate(t, data.Data());
            QVERIFY2(check.Ok(), check.Errors.empty() ? "" : check.Errors[0].Message.c_str());
            // Every field the templates print is one the datasets offer.
            QVERIFY2(check.Warnings.empty(), check.Warnings.empty() ? "" : check.Warnings[0].Message.c_str());
        }
        QVERIFY_THROWS_EXCEPTION(rtl::Exception, BuiltinConfigReportTemplate(3));
    }
};

// The reports on paper: the dialog prints to PDF through the built-in
// templates, pdftotext reads it back.
class ConfigReportPrintTest : public QObject {
    Q_OBJECT

    // The text of the printed report; sections unchecked by caption.
    QString Print(TRegConfig& c, QStringList uncheck = {}, bool exclude = false, const QString& shot = {}) {
        TConfigReportDialog d;
        TSeen seen;
        Hook(d, seen);
        d.SetConfig(&c, "/var/archive/котельная.rcf");
        d.show();
        for (const QString& caption : uncheck) {
            QTreeWidgetItem* item = Item(*d.SectionList(), caption);
            if (!item) qFatal("no section %s", qPrintable(caption));
            item->setCheckState(0, Qt::Unchecked);
        }
        d.ExcludeBox()->setChecked(exclude);
        QTest::mouseClick(d.PreviewButton(), Qt::LeftButton);
        if (!seen.Preview) qFatal("no preview: %s", qPrintable(seen.Errors.join("; ")));
        const QString pdf = QString::fromStdString(FDir.File("report.pdf"));
        Report::ExportReport(*seen.Preview, Report::TExportFormat::Pdf, pdf.toStdString());
        if (!shot.isEmpty()) Report::RenderPage(*seen.Preview, 0, 110).save(shot);
        FPages = seen.Preview->PageCount();
        const QString text = PdfText(pdf);
        if (qEnvironmentVariableIsSet("RS_REPORT_TEXT_DIR")) {  // for a look at the pages while working
            static int n = 0;
            QFile dump(qEnvironmentVariable("RS_REPORT_TEXT_DIR") + QString("/report-%1.txt").arg(++n));
            if (dump.open(QIODevice::WriteOnly)) dump.write(text.toUtf8());
        }
        return text;
    }

    static void InOrder(const QString& text, const QStringList& captions) {
        qsizetype at = 0;
        for (const QString& caption : captions) {
            const qsizetype found = text.indexOf(caption, at);
            QVERIFY2(found >= 0, qPrintable("not in order: " + caption));
            at = found + caption.size();
        }
    }

    testsupport::TempDir FDir;
    int FPages = 0;

private Q_SLOTS:
    void cleanup() { DestroyConfigReportDialog(); }

    void SectionsInPaperOrder() {
        for (int id : {1, 2}) {
            auto c = PrintFixture(id == 1 ? RegVersion(1, 10, 8, 0) : RegVersion(2, 1, 151, 46), false);
            const QString shot = id == 2 ? testsupport::ScreenshotFolder() + "/config-report-page.png"
                                         : QString();
            const QString text = Print(*c, {}, false, shot);
            QStringList order = {"Зав. №", "Исключить неиспользуемые каналы и уставки:", "Общие настройки",
                                 "Настройки аналоговых входов", "Настройки аналоговых выходов",
                                 "Настройки дискретных входов", "Настройки дискретных выходов",
                                 "Настройки источников питания ИП"};
            if (id == 2) order << "Табличные функции";
            order << "Настройки экрана" << "Тренд №" << "Настройки экрана: страница \"Табло\""
                  << "Настройки Таймеров" << "Настройки сумматоров СМ" << "Настройки сумматоров СМ"
                  << "Настройки счетчиков СЧ" << "Настройки Расписания" << "Метки" << "Настройки внешнего Табло"
                  << "Котел";
            InOrder(text, order);
            // Template 1 has no table functions, whatever the device offers.
            QCOMPARE(text.contains("Табличные функции"), id == 2);
            QVERIFY(FPages > 1);
            QVERIFY(text.contains(QString("Стр. 1 из %1").arg(FPages)));
            QVERIFY(text.contains(QString("Стр. %1 из %1").arg(FPages)));
        }
    }

    void TabloBlockOnlyWithTheTabloPage() {
        for (bool page : {true, false}) {
            auto c = PrintFixture(RegVersion(2, 1, 151, 46), false, page);
            const QString text = Print(*c);
            QCOMPARE(text.contains("страница \"Табло\""), page);
            QCOMPARE(text.contains("Фон:"), page);
            // The cross-tab: rows 1 to 8 down, columns 1 to 4 across, the
            // channel of cell 1 in its place.
            QCOMPARE(text.contains(QRegularExpression("\\n\\s*8\\s")), page);
        }
    }

    void CanSettingsOnlyWithTheInterfaceInTemplateTwo() {
        const struct {
            std::uint32_t Firmware;
            bool Can;
            bool Shown;
        } cases[] = {{RegVersion(2, 1, 151, 46), true, true},
                     {RegVersion(2, 1, 151, 46), false, false},
                     {RegVersion(1, 10, 8, 0), true, false}};
        for (const auto& k : cases) {
            auto c = PrintFixture(k.Firmware, k.Can);
            const QString text = Print(*c);
            QCOMPARE(text.contains("Параметры интерфейса CAN"), k.Shown);
            QCOMPARE(text.contains("Таймаут приема, сек"), k.Shown);
        }
    }

    void AnalogInputParameters() {
        auto c = PrintFixture(RegVersion(2, 1, 151, 46), false);
        const QString text = Print(*c);
        QVERIFY(text.contains("Таблица:"));
        QVERIFY(!text.contains("Выражение:"));  // the table wins over the stored expression
        QVERIFY(text.contains("№2: X=10 Y=20,5"));  // the points in the user's notation
        QVERIFY(text.contains("Период:"));
        QVERIFY(text.contains(" сек"));
        // Three inputs are on and name their function; the one that is off
        // has no function and prints no label.
        QCOMPARE(text.count("Функция:"), 3);

        auto old = PrintFixture(RegVersion(1, 10, 8, 0), false);
        const QString oldText = Print(*old);
        QVERIFY(oldText.contains("Таблица:"));
        QVERIFY(!oldText.contains("Период:"));
    }

    void RangesPrintTheirUnitsOnceAndMissingSettingsNoLine() {
        // A 2.1.140 file: its recorder has neither the tape scale nor the
        // thermocouple break detector.
        auto c = PrintFixture(RegVersion(2, 1, 140), false);
        c->AI[3].Function = 1;  // linear: a range in the signal's units
        c->Info.Signals[1].Unit = "мА";
        const QString text = Print(*c);
        QVERIFY2(text.contains(QRegularExpression("НП:\\s+0мА\\s")), qPrintable(text.left(4000)));
        QVERIFY(text.contains(QRegularExpression("ВП:\\s+10мА\\s")));
        QVERIFY(!text.contains(QRegularExpression("мА\\s+мА")));
        QVERIFY(!text.contains("Масштаб ленты"));
        QVERIFY(!text.contains("Детектор обрыва"));
        InOrder(text, {"Общие настройки", "Описание", "Котельная №2", "Период записи ДВ,Р", "1 сек."});
        // A recorder that has the tape scale prints it with its value.
        auto old = PrintFixture(RegVersion(1, 10, 8, 0), false);
        QVERIFY(Print(*old).contains(QRegularExpression("Масштаб ленты\\s+0,5 сек.")));
    }

    void ExclusionAndUncheckedSections() {
        auto c = PrintFixture(RegVersion(2, 1, 151, 46), false);
        QString text = Print(*c, {}, true);
        QVERIFY(text.contains("Исключить неиспользуемые каналы и уставки:  да") ||
                text.contains(QRegularExpression("Исключить неиспользуемые каналы и уставки:\\s+да")));
        QVERIFY(!text.contains("Выключен"));  // the input that is off and unreferenced
        text = Print(*c, {}, false);
        QVERIFY(text.contains(QRegularExpression("Исключить неиспользуемые каналы и уставки:\\s+нет")));
        QVERIFY(text.contains("Выключен"));

        text = Print(*c, {"Аналоговые входы", "Источники питания (ИП)"});
        QVERIFY(!text.contains("Настройки аналоговых входов"));
        QVERIFY(!text.contains("Настройки источников питания ИП"));
        QVERIFY(text.contains("Настройки аналоговых выходов"));
    }

    void EverySectionUncheckedLeavesTheTitle() {
        auto c = PrintFixture(RegVersion(2, 1, 151, 46), true);
        TConfigReportDialog probe;
        probe.SetConfig(c.get(), "");
        probe.show();
        QStringList all;
        for (const QString& line : ListLines(*probe.SectionList()))
            if (line.startsWith("+ ")) all << line.mid(2);
        probe.hide();
        all.removeDuplicates();
        QVERIFY(all.size() > 8);
        // Both summator kinds share a caption: uncheck by item.
        TConfigReportDialog d;
        TSeen seen;
        Hook(d, seen);
        d.SetConfig(c.get(), "");
        d.show();
        QTreeWidget& list = *d.SectionList();
        for (int g = 0; g < list.topLevelItemCount(); ++g)
            for (int i = 0; i < list.topLevelItem(g)->childCount(); ++i)
                list.topLevelItem(g)->child(i)->setCheckState(0, Qt::Unchecked);
        QTest::mouseClick(d.PreviewButton(), Qt::LeftButton);
        QVERIFY(seen.Preview.has_value());
        const QString pdf = QString::fromStdString(FDir.File("title.pdf"));
        Report::ExportReport(*seen.Preview, Report::TExportFormat::Pdf, pdf.toStdString());
        const QString text = PdfText(pdf);
        QCOMPARE(seen.Preview->PageCount(), 1);
        InOrder(text, {"Зав. №", "Модель", "Версия ПО", "Имя файла", "Общие настройки", "Описание", "Котельная №2",
                       "Параметры интерфейса CAN"});
        for (const char* caption : {"Настройки аналоговых", "Настройки дискретных", "Настройки экрана",
                                    "Настройки Таймеров", "Настройки сумматоров", "Настройки счетчиков",
                                    "Настройки Расписания", "Метки", "Настройки внешнего Табло"})
            QVERIFY2(!text.contains(caption), caption);
    }
};

RS_WINDOW_TEST(ConfigReportDialogTest);
RS_WINDOW_TEST(ConfigReportPrintTest);

#include "ConfigReportDialogTest.moc"
