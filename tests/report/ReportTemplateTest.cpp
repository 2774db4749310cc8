// Loading templates: what is refused, with where; binding them to data.
#include <gtest/gtest.h>

#include <fstream>

#include "report/Reportengine.h"
#include "report/Reporttemplate.h"
#include "ReportFixture.h"
#include "support/TempDir.h"

namespace {

using Report::ETemplateError;
using Report::TTextPiece;

void Write(const std::string& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

struct TLoadFailure {
    const char* Name;
    const char* File;     // written to the folder, or nullptr for none
    const char* Content;
    int Line, Column;     // 0: the whole file
    const char* Reason;   // a part of the message
};

TEST(ReportTemplate, LoadFailuresNameFileLineAndColumn) {
    const TLoadFailure cases[] = {
        {"tag left open", "open.rrt", "<report>\n  <title height=\"5\">\n    <text>a</title>\n</report>", 3, 19,
         "открывающий и закрывающий теги не совпадают"},
        {"not XML at all", "plain.rrt", "Стр. [Page]", 1, 1, "ожидается открывающий тег"},
        {"empty file", "empty.rrt", "\n", 0, 0, "файл пуст"},
        {"another program's template", "old.fr3",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport Version=\"4.15\" ScriptLanguage=\"PascalScript\">\n"
         "<TfrxReportPage Name=\"Page1\"/>\n</TfrxReport>",
         2, 57, "шаблоны других программ отчетов не читаются"},
        {"unknown element", "element.rrt", "<report>\n<band height=\"4\"><picture/></band></report>", 2, 27,
         "неизвестный элемент \"picture\""},
        {"unknown attribute", "attribute.rrt", "<report><band height=\"4\" colour=\"red\"/></report>", 1, 39,
         "неизвестный атрибут \"colour\""},
        {"height not a number", "number.rrt", "<report><band height=\"4mm\"/></report>", 1, 28, "\"height\""},
        {"reference left open", "bracket.rrt", "<report><band><text>Стр. [Page</text></band></report>", 1, 20,
         "незакрытая ссылка"},
        {"data without a row", "norow.rrt", "<report>\n<data dataset=\"AIConfig\"><header/></data></report>", 2, 25,
         "нет элемента \"row\""},
        {"missing file", nullptr, nullptr, 0, 0, "файл не найден"},
    };
    testsupport::TempDir dir;
    for (const TLoadFailure& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string file = dir.File(c.File ? c.File : "absent.rrt");
        if (c.File) Write(file, c.Content);
        Report::TReport report;
        report.LoadFromText("<report/>", "before");
        try {
            report.LoadFromFile(file);
            ADD_FAILURE() << "loaded";
        } catch (const ETemplateError& e) {
            EXPECT_EQ(e.Source(), file);
            EXPECT_EQ(e.Line(), c.Line) << e.Message();
            EXPECT_EQ(e.Column(), c.Column) << e.Message();
            EXPECT_NE(e.Reason().find(c.Reason), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find(file), std::string::npos) << e.Message();
            if (c.Line) {
                EXPECT_NE(e.Message().find("строка " + std::to_string(c.Line)), std::string::npos) << e.Message();
            }
        }
        EXPECT_FALSE(report.HasTemplate()) << "a failed load leaves no template";
    }
}

TEST(ReportTemplate, UnknownDatasetOrVariableStopsTheRunUnknownFieldPrintsEmpty) {
    struct TCase {
        const char* Name;
        const char* Body;
        bool Runs;
        const char* Finding;
    } cases[] = {
        {"unknown dataset", "<data dataset=\"Нет\"><row/></data>", false, "неизвестный набор данных \"Нет\""},
        {"unknown dataset in a text", "<band><text>[Нет.\"a\"]</text></band>", false, "неизвестный набор данных \"Нет\""},
        {"unknown variable", "<band><text>[Нет такой]</text></band>", false, "неизвестная переменная \"Нет такой\""},
        {"unknown flag", "<band visible=\"CAN\"/>", false, "неизвестная переменная \"CAN\""},
        {"unknown field", "<data dataset=\"Каналы\"><row height=\"5\"><text>[Каналы.\"канал\"]|</text></row></data>", true,
         "нет поля \"канал\""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Report::TReport report;
        reportfixture::TFixture fixture;
        fixture.Channels = 2;
        fixture.Fill(report.Data());
        report.LoadFromText(std::string("<report>\n") + c.Body + "</report>", c.Name);
        const Report::TCheckResult check = report.Check();
        const auto& findings = c.Runs ? check.Warnings : check.Errors;
        ASSERT_EQ(findings.size(), 1u);
        EXPECT_NE(findings[0].Message.find(c.Finding), std::string::npos) << findings[0].Message;
        EXPECT_EQ(findings[0].Line, 2);
        if (c.Runs) {
            const Report::TPreparedReport prepared = report.Prepare();
            ASSERT_EQ(prepared.Pages[0].Texts.size(), 2u);
            EXPECT_EQ(prepared.Pages[0].Texts[0].Text, "|") << "the unknown field printed empty";
        } else {
            try {
                (void)report.Prepare();
                ADD_FAILURE() << "ran";
            } catch (const Report::EReportError& e) {
                EXPECT_NE(e.Message().find(c.Finding), std::string::npos) << e.Message();
                EXPECT_NE(e.Message().find("строка 2"), std::string::npos) << e.Message();
            }
        }
    }
}

TEST(ReportTemplate, TextPieces) {
    using K = TTextPiece::TKind;
    struct TCase {
        const char* Text;
        std::vector<std::pair<K, std::string>> Pieces;  // kind and what it names
    } cases[] = {
        {"Стр. [Page] из [TotalPages]", {{K::Literal, "Стр. "}, {K::Page, ""}, {K::Literal, " из "}, {K::TotalPages, ""}}},
        {"[CAN Период передачи ДВ_Р] сек", {{K::Variable, "CAN Период передачи ДВ_Р"}, {K::Literal, " сек"}}},
        {"[AIConfig.\"НП_ВП_ЕдИзм\"]", {{K::Field, "AIConfig/НП_ВП_ЕдИзм"}}},
        {"[DisplayTablo.\"a]b\"]", {{K::Field, "DisplayTablo/a]b"}}},
        {"[[Page]", {{K::Literal, "[Page]"}}},
        {"a ] b", {{K::Literal, "a ] b"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        const auto pieces = Report::ParseTextPieces(c.Text);
        ASSERT_EQ(pieces.size(), c.Pieces.size());
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(pieces[i].Kind, c.Pieces[i].first);
            const std::string named = pieces[i].Kind == K::Field ? pieces[i].Dataset + "/" + pieces[i].Field : pieces[i].Text;
            EXPECT_EQ(named, c.Pieces[i].second);
        }
    }
    for (const char* bad : {"[Page", "[]", "x [AI.\"a\""}) EXPECT_THROW(Report::ParseTextPieces(bad), Report::EReportError) << bad;
}

TEST(ReportTemplate, PageSizesAndMargins) {
    const auto t = Report::ParseTemplate(
        "<report><page size=\"A4\" orientation=\"landscape\" left=\"15\" top=\"12\" right=\"5\" bottom=\"8\"/></report>", "p");
    EXPECT_DOUBLE_EQ(t.PageWidth, 297);
    EXPECT_DOUBLE_EQ(t.PageHeight, 210);
    EXPECT_DOUBLE_EQ(t.MarginLeft, 15);
    EXPECT_DOUBLE_EQ(t.MarginBottom, 8);
    EXPECT_THROW(Report::ParseTemplate("<report><page size=\"B9\"/></report>", "p"), ETemplateError);
    EXPECT_THROW(Report::ParseTemplate("<report><page top=\"150\" bottom=\"150\"/></report>", "p"), ETemplateError)
        << "margins that leave no room";
    EXPECT_THROW(Report::ParseTemplate("<report><page size=\"A5\"/><pageheader height=\"190\"/></report>", "p"), ETemplateError)
        << "a page header higher than the page";
}

}  // namespace
