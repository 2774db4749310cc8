// The tag field page: parameter texts of list and number fields, the checks
// of their dialogs, and the cells' editors and store rules.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "configurator/core/Tagfieldgrid.h"
#include "model/Regconfig.h"
#include "support/ConfigBuilder.h"

using namespace Configurator;
using testsupport::ConfigBuilder;

namespace {

// Takes the place of the dialogs: it records what the grid passes in and returns the answer a test
// has set. An answer left unset is an empty optional, which the grid treats as Cancel.
struct ScriptedAsker final : TTagParamsAsker {
    std::optional<std::vector<std::string>> EditList(const std::vector<std::string>& lines) override {
        ListSeen = lines;
        return ListAnswer;
    }
    std::optional<TTagNumbers> EditNumbers(const TTagNumbers& numbers) override {
        NumbersSeen = numbers;
        return NumbersAnswer;
    }
    std::vector<std::string> ListSeen;
    std::optional<std::vector<std::string>> ListAnswer;
    // Starts at values no test expects, so a dialog that was not opened cannot pass for one that
    // received {5, 0, 0}.
    TTagNumbers NumbersSeen{-1, -1, -1};
    std::optional<TTagNumbers> NumbersAnswer;
};

struct TagPage {
    // Members are initialised in declaration order, so Asker and Config must stay declared above
    // Grid, which is built on the first and pointed at the second. The grid works on this same
    // object: what Set writes shows up in its cells.
    TagPage() : Config(ConfigBuilder(RegVersion(2, 1, 160)).TagFields(4).Make()), Grid(Asker) {
        Grid.SetConfig(Config.get());
    }
    // Writes straight into the device record, past the editors and their checks, so a test can
    // start from texts such as "5;x" that the number dialog would refuse.
    void Set(unsigned field, std::uint8_t type, const std::string& name, const std::string& params) {
        auto& f = Config->TagFields[field];
        f.Type = type;
        StringToFixedChars(name, f.Name.data(), TagNameLength);
        StringToFixedChars(params, f.Params.data(), TagParamsLength);
    }
    std::string Text(int col, unsigned field) {
        rtl::TGridCellLook look;
        // Row 0 is the header, so field n sits in grid row n + 1. The other helpers shift in the
        // same way.
        Grid.DescribeCell(col, static_cast<int>(field) + 1, false, look);
        return look.Text;
    }
    rtl::TGridEditor Editor(int col, unsigned field) {
        rtl::TGridEditor e;
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. After a failure the default editor is returned.
        EXPECT_TRUE(Grid.CreateEditor(col, static_cast<int>(field) + 1, e));
        return e;
    }
    // Follows the path of a user's edit: open the cell's editor, change its text, store it.
    // Exceptions from the store reach the test.
    void Type(int col, unsigned field, const std::string& text) {
        rtl::TGridEditor e = Editor(col, field);
        e.Text = text;
        Grid.StoreEditor(col, static_cast<int>(field) + 1, e);
    }
    void Click(unsigned field) {
        rtl::TGridEditor e = Editor(3, field);
        // The click both stores the dialog's answer and updates the editor's text; Caption keeps
        // that text because the editor is local.
        Grid.EditorButtonClick(3, static_cast<int>(field) + 1, e);
        Caption = e.Text;
    }

    ScriptedAsker Asker;
    std::unique_ptr<TRegConfig> Config;
    TConfigTagsGrid Grid;
    std::string Caption;
};

}  // namespace

TEST(TagFieldParams, ListsAndNumbers) {
    EXPECT_EQ(TagListParams({"a", "b", "c"}), "a;b;c");
    // Empty values between separators are kept as lines of their own, but an empty text gives no
    // lines rather than one empty line.
    EXPECT_EQ(TagListLines("a;;b"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(TagListLines("").empty());
    // Parts that are missing or not numeric read as 0, and parts after the third are ignored.
    EXPECT_EQ(TagNumbers("5;x"), (TTagNumbers{5, 0, 0}));
    EXPECT_EQ(TagNumbers("-3;10;20;99"), (TTagNumbers{-3, 10, 20}));
    EXPECT_EQ(TagNumberParams({5, 0, 100}), "5;0;100");

    const auto empty = CheckTagListLines({});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->Message, "Список значений пуст");
    EXPECT_FALSE(CheckTagListLines({""}));  // one empty value is a list
    EXPECT_TRUE(CheckTagListLines({"a", "\u4E2D"}));  // not in code page 1251

    struct Case {
        std::array<std::string, 3> texts;
        int field;  // -1: accepted
    };
    // Checking stops at the first bad text, so three empty texts report field 0. 99999999999 is
    // beyond a 32-bit integer and is refused like a word.
    const Case cases[] = {{{"1", "2", "3"}, -1}, {{"1", "x", "3"}, 1}, {{"", "", ""}, 0}, {{"1", "2", "99999999999"}, 2}};
    for (const Case& c : cases) {
        TTagNumbers numbers{};
        const auto refusal = CheckTagNumberTexts(c.texts, numbers);
        if (c.field < 0) {
            EXPECT_FALSE(refusal);
            EXPECT_EQ(numbers, (TTagNumbers{1, 2, 3}));
            continue;
        }
        ASSERT_TRUE(refusal) << c.field;
        EXPECT_EQ(refusal->Field, c.field);
        EXPECT_EQ(refusal->Message, "Указано некорректное числовое значение");
    }
}

TEST(TagFieldGrid, LayoutAndTexts) {
    TagPage page;
    rtl::TGridLayout l;
    ASSERT_TRUE(page.Grid.Layout(l));
    EXPECT_EQ(l.ColCount(), 4);
    // The header and the four fields.
    EXPECT_EQ(l.RowCount(), 5);
    rtl::TGridCellLook header;
    page.Grid.DescribeCell(3, 0, false, header);
    EXPECT_EQ(header.Text, "параметры");

    page.Set(0, 2, "Смена", "1;2;3");
    page.Set(1, 1, "Оператор", "Иванов");
    // Column 0 shows the field's number counted from 1, so field 1 reads "2".
    EXPECT_EQ(page.Text(0, 1), "2");
    EXPECT_EQ(page.Text(1, 0), "список");
    EXPECT_EQ(page.Text(2, 0), "Смена");
    EXPECT_EQ(page.Text(3, 0), "1;2;3");
    EXPECT_EQ(page.Text(1, 1), "текст");
    EXPECT_EQ(page.Text(1, 2), "нет");
    rtl::TGridEditor none;
    EXPECT_FALSE(page.Grid.CreateEditor(3, 3, none));  // a field without a type has no parameters
    // The type picks the editor: a list opens its dialog through a button, while a text field is
    // typed in place and limited to 219 characters.
    EXPECT_EQ(page.Editor(3, 0).Kind, rtl::TGridEditorKind::Button);
    EXPECT_EQ(page.Editor(3, 1).Kind, rtl::TGridEditorKind::Text);
    EXPECT_EQ(page.Editor(3, 1).MaxLength, 219);

    // A device without tag fields keeps the designed grid.
    auto bare = ConfigBuilder(RegVersion(2, 1, 160)).Make();
    // With no fields Layout returns false and must leave the size it was given, here 4 by 2, as it
    // is.
    page.Grid.SetConfig(bare.get());
    rtl::TGridLayout designed;
    designed.SetSize(4, 2);
    EXPECT_FALSE(page.Grid.Layout(designed));
    EXPECT_EQ(designed.RowCount(), 2);
    EXPECT_EQ(page.Grid.FieldCount(), 0u);
}

TEST(TagFieldGrid, StoreRules) {
    TagPage page;
    page.Type(2, 0, "абвгдеёжзийклмнопрстуфхц");  // 24 characters
    // The limit is 23 characters, not bytes: each of these letters takes two bytes in UTF-8. The
    // 24th is dropped without an error.
    EXPECT_EQ(page.Text(2, 0), "абвгдеёжзийклмнопрстуфх");

    // What the code page cannot hold is refused, and nothing changes.
    page.Type(2, 1, "Насос");
    // U+2116 exists in code page 1251 and U+4E2D does not; one such character refuses the whole
    // text instead of being replaced.
    EXPECT_THROW(page.Type(2, 1, "Насос \u2116\u4E2D"), std::exception);
    EXPECT_EQ(page.Text(2, 1), "Насос");

    rtl::TGridEditor type = page.Editor(1, 2);
    EXPECT_EQ(type.Items, (std::vector<std::string>{"нет", "текст", "список", "число"}));
    // The position in the item list is the stored type value, so the order of the items must not
    // change.
    type.ItemIndex = 3;
    page.Grid.StoreEditor(1, 3, type);
    EXPECT_EQ(page.Config->TagFields[2].Type, 3);
    // An index outside the four items is ignored and the type stays 3.
    type.ItemIndex = 9;
    page.Grid.StoreEditor(1, 3, type);
    EXPECT_EQ(page.Config->TagFields[2].Type, 3);

    // A changed type keeps the parameter text.
    page.Set(3, 1, "", "свободный текст");
    type.ItemIndex = 0;
    // Row 4 is field 3. The editor was made for field 2, but the row passed here decides which
    // field is written.
    page.Grid.StoreEditor(1, 4, type);
    EXPECT_EQ(page.Text(3, 3), "свободный текст");
}

TEST(TagFieldGrid, ParameterDialogs) {
    TagPage page;
    page.Set(0, 3, "Партия", "5;x");
    page.Asker.NumbersAnswer = TTagNumbers{7, 1, 9};
    // The stored "5;x" reaches the dialog as 5, 0, 0, and the answer goes back as "7;1;9" into
    // both the cell and the button's caption.
    page.Click(0);
    EXPECT_EQ(page.Asker.NumbersSeen, (TTagNumbers{5, 0, 0}));
    EXPECT_EQ(page.Text(3, 0), "7;1;9");
    EXPECT_EQ(page.Caption, "7;1;9");

    page.Set(1, 2, "Сорт", "a;;b");
    page.Asker.ListAnswer = std::vector<std::string>{"a", "b", "c"};
    page.Click(1);
    EXPECT_EQ(page.Asker.ListSeen, (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(page.Text(3, 1), "a;b;c");

    // Cancel changes nothing.
    page.Asker.ListAnswer.reset();
    page.Click(1);
    EXPECT_EQ(page.Text(3, 1), "a;b;c");

    // A list longer than the field is cut at 219 characters.
    page.Asker.ListAnswer = std::vector<std::string>(100, "ab");
    // 100 values of two characters with 99 separators make 299 characters. The cut goes by length,
    // not by value, and here leaves 73 groups of "ab;", ending in a separator.
    page.Click(1);
    EXPECT_EQ(page.Text(3, 1).size(), 219u);
}

TEST(TagFieldGrid, DraggedRowsSwapFields) {
    TagPage page;
    page.Set(0, 1, "первое", "");
    page.Set(1, 2, "второе", "x;y");
    // Grid rows 2 and 1 are fields 1 and 0. Type and name must move together, or a field would end
    // up with another one's type.
    page.Grid.ExchangeRows(2, 1);
    EXPECT_EQ(page.Text(2, 0), "второе");
    EXPECT_EQ(page.Config->TagFields[0].Type, 2);
    EXPECT_EQ(page.Text(2, 1), "первое");
    page.Grid.ExchangeRows(0, 1);  // the header row is no field
    EXPECT_EQ(page.Text(2, 0), "второе");
}
