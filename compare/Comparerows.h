#pragma once
// The row model of the comparison page: one row per compared parameter
// (caption, the value of configuration 1 on the left, a mark, the value of
// configuration 2 on the right), rows gathered into groups drawn as heading
// bars with an indent strip beside their children.
//
// The table has eight columns: up to four indent columns and the caption
// (five in all), then left value, mark and right value. A row at level L
// spans its caption over 5 - L columns, a group heading over 8 - L; rows
// exist at levels 0..4, groups at 0..3. A row never opens its table row:
// "<TR>" was written by its parent group or by the caller of the top level.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rtl {
class TStringList;
}

class TDRowItemBase {
public:
    explicit TDRowItemBase(std::string caption) : Caption(std::move(caption)) {}
    TDRowItemBase(const TDRowItemBase&) = delete;
    TDRowItemBase& operator=(const TDRowItemBase&) = delete;
    virtual ~TDRowItemBase() = default;

    // Table rows the item fills.
    virtual int RowCount() const = 0;
    // Appends the item's HTML, each table row ended by a line feed; alternate
    // picks the shaded variant of the cell classes. A level beyond the
    // table raises rtl::ERangeError "Maximum level <level + 1>".
    virtual void Render(std::string& html, int level, bool alternate) const = 0;

    std::string Caption;  // HTML, inserted unchanged
};

// The counters of differing and one-sided rows are kept by the comparison
// that builds the rows (TConfigComparison::AddRow).
class TDRowItem : public TDRowItemBase {
public:
    // A side's text is kept only when that side has the parameter; a kept
    // text is escaped unless rawHtml is 1 (links, line breaks).
    TDRowItem(std::string caption, bool hasLeft, const std::string& leftText, bool hasRight,
              const std::string& rightText, bool compared, bool equal, int rawHtml);
    // A present side's text is its lines, each escaped, joined with "<BR>"
    // (HtmlJoinLines); a present side without its list raises rtl::EAbort.
    TDRowItem(std::string caption, bool hasLeft, const rtl::TStringList* leftLines, bool hasRight,
              const rtl::TStringList* rightLines, bool compared, bool equal);

    int RowCount() const override { return 1; }
    void Render(std::string& html, int level, bool alternate) const override;

    bool HasLeft;
    std::string LeftText;  // HTML; empty without HasLeft
    bool HasRight;
    std::string RightText;  // HTML; empty without HasRight
    bool Compared;          // the two values were compared
    bool Equal;             // meaningful only with Compared
};

// Appends one value row's HTML at level, ended by a line feed; the texts
// are HTML, inserted unchanged. Every row of the page goes through here.
void AppendRowHtml(std::string& html, int level, bool alternate, std::string_view caption, bool hasLeft,
                   std::string_view left, bool hasRight, std::string_view right, bool compared, bool equal);

// A side's text as the page shows it: without its markup, a "<BR>" read
// as a line break.
std::string ShownText(const std::string& html);

class TDRowItemGroup : public TDRowItemBase {
public:
    // anchor: the name of the anchor on the heading, empty for none.
    TDRowItemGroup(std::string caption, std::string anchor)
        : TDRowItemBase(std::move(caption)), Anchor(std::move(anchor)) {}
    // The children go first, in the order they were added.
    ~TDRowItemGroup() override;

    // Appends a child; the group owns it from here on. Returns the child.
    template <class Item>
    Item& Add(std::unique_ptr<Item> item) {
        Item& added = *item;
        Items.push_back(std::move(item));
        return added;
    }

    // 1 for the heading plus the rows of every child.
    int RowCount() const override;
    void Render(std::string& html, int level, bool alternate) const override;

    std::string Anchor;
    // The children in the order added; destroyed, in order, with the group.
    std::vector<std::unique_ptr<TDRowItemBase>> Items;
};

// A group of value rows alone, for the long lists (a user table's points):
// the rows are kept in one text and a small record each rather than an
// object apiece, and render as a TDRowItemGroup of TDRowItems would.
class TDRowList : public TDRowItemBase {
public:
    explicit TDRowList(std::string caption) : TDRowItemBase(std::move(caption)) {}

    void Reserve(std::size_t rows, std::size_t textBytes);
    // Appends a row: the caption is HTML, the side texts plain and escaped
    // here; a side's text is kept only when that side has the value.
    void Add(std::string_view caption, bool hasLeft, std::string_view leftText, bool hasRight,
             std::string_view rightText, bool compared, bool equal);

    std::size_t Size() const { return FRows.size(); }
    int RowCount() const override { return 1 + static_cast<int>(FRows.size()); }
    void Render(std::string& html, int level, bool alternate) const override;

private:
    enum : std::uint8_t { HasLeftFlag = 1, HasRightFlag = 2, ComparedFlag = 4, EqualFlag = 8 };
    struct TRow {
        std::uint32_t CaptionEnd, LeftEnd, RightEnd;  // in FText, each piece after the one before
        std::uint8_t Flags;
    };
    std::string FText;
    std::vector<TRow> FRows;
};
