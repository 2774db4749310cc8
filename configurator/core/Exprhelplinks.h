#pragma once
// What a click on a link of the expression help page does to the edited
// expression, free of widgets: the page's "app:" links name a variable to
// insert, a function to insert with its commas, or a description to
// scroll to. Every expression editor with the help page reads its links
// here.

#include <string>

namespace Configurator {

struct TExprHelpLink {
    enum TKind { None, Insert, Scroll };
    TKind Kind = None;
    // An "app:" link, which the page must not follow itself.
    bool Handled = false;
    // Insert: the text that replaces the selection, and how far the caret
    // then moves back from the text's end.
    std::string Text;
    int CaretBack = 0;
    // Scroll: the anchor.
    std::string Anchor;
};

// "app:var?name=N" inserts N; "app:func?name=F&argc=n" inserts "F(" with
// n - 1 commas and ")", the caret behind "("; "app:desc#A" scrolls to A.
// A malformed "app:" link is handled and does nothing; another scheme is
// left to the page.
TExprHelpLink ResolveExprHelpLink(const std::string& link);

}  // namespace Configurator
