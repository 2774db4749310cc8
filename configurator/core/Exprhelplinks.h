#pragma once
// What a click on a link of the expression help page does to the edited
// expression. The page's own links have the scheme "app": a variable
// inserts its name, a function a call template with room for its
// arguments, a description scrolls to its anchor.

#include <string>

struct TExprHelpAction {
    enum TKind {
        Ignore,   // an "app" link that does nothing
        Browser,  // not ours: the page handles it as any link
        Insert,   // Text at the caret, replacing a selection
        Scroll,   // to Anchor
    };
    TKind Kind = Ignore;
    std::string Text;
    // The caret goes this many characters back from the end of Text.
    int CaretBack = 0;
    std::string Anchor;
};

TExprHelpAction ExprHelpLinkAction(const std::string& link);
