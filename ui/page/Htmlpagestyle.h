#pragma once
// The style of the page's elements: the page's style sheet (element, class
// and id selectors, descendants), the attributes of HTML 4 that set a look,
// and what every element looks like by default.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/page/Htmlpage.h"

namespace HtmlPage {

// The most a page gets of what it asks for: lengths in pixels, font sizes
// in points; so that no nesting or number lays text out beyond any screen.
constexpr double MostPixels = 10000;
constexpr double FewestPt = 1, MostPt = 400;

// An open element as the selectors see it.
struct TElement {
    std::string Tag;  // upper case
    std::string Id;
    std::vector<std::string> Classes;
};

struct TDeclaration {
    std::string Property;  // lower case
    std::string Value;
};

// What an element's content and box look like.
struct TStyle {
    // Passed on to what the element holds.
    TFont Font;
    TColor Color = Opaque(0);
    TAlign Align = TAlign::Left;
    bool NoWrap = false;
    bool Underline = false;
    // The element's own.
    TColor Background = NoColor;
    TBorder Border[4];
    std::optional<double> Padding[4];  // unset: the table's cell padding
    double Margin[4] = {0, 0, 0, 0};
    TLength Width;
    std::optional<TVAlign> VAlign;
    bool Collapse = false;  // border-collapse
};

// What of a style an element's children start from.
TStyle Inherited(const TStyle& parent);

// "#RGB", "#RRGGBB" or a colour name of HTML and CSS, any case.
std::optional<TColor> ParseColor(std::string_view text);
// "12", "12px", "50%"; none for anything else.
TLength ParseLength(std::string_view text);

class TStyleSheet {
public:
    // Adds the rules of a style element's text; what it cannot read it
    // skips, and names in `unread` when given.
    void Add(std::string_view css, std::vector<std::string>* unread = nullptr);
    // Applies the rules matching the element (the last of the path, its
    // ancestors before it), the weakest selectors first; relative font sizes are
    // taken of the parent's.
    void Apply(const std::vector<TElement>& path, TStyle& style, double parentSizePt) const;
    bool Empty() const { return FRules.empty(); }
    // A rule selects elements by this id: the page names its elements by
    // it for their look, as many as it likes.
    bool SelectsId(std::string_view id) const;

private:
    struct TCompound {
        std::string Tag, Id;
        std::vector<std::string> Classes;
    };
    struct TRule {
        std::vector<TCompound> Selector;  // descendants, outermost first
        int Weight = 0;
        std::size_t Order = 0;
        std::vector<TDeclaration> Declarations;
    };
    static bool Matches(const TRule& rule, const std::vector<TElement>& path);
    std::vector<TRule> FRules;
};

// "property: value; ..." as a list.
std::vector<TDeclaration> ParseDeclarations(std::string_view declarations);
// The declaration is one ApplyDeclarations reads; else what it skips of it.
std::optional<std::string> UnreadDeclaration(const TDeclaration& declaration);
// Applies declarations to a style; unknown properties are skipped. Relative
// font sizes are taken of parentSizePt.
void ApplyDeclarations(const std::vector<TDeclaration>& declarations, TStyle& style, double parentSizePt);

}  // namespace HtmlPage
