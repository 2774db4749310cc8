// Links of the expression help page and what they do to the expression.

#include <gtest/gtest.h>

#include "configurator/core/Exprhelplinks.h"

TEST(ExprHelpLinks, LinksAndTheirActions) {
    using K = TExprHelpAction;
    const struct {
        const char* link;
        TExprHelpAction::TKind kind;
        const char* text;
        int caretBack;
    } cases[] = {
        {"app:func?name=sum&argc=3", K::Insert, "sum(,,)", 3},
        {"app:func?name=sum&argc=1", K::Insert, "sum()", 1},
        {"app:func?name=sum&argc=0", K::Ignore, "", 0},
        {"app:func?name=sum&argc=-2", K::Ignore, "", 0},
        {"app:func?name=sum&argc=x", K::Ignore, "", 0},
        {"app:func?argc=2&name=sum", K::Ignore, "", 0},
        {"app:func?name=sum", K::Ignore, "", 0},
        {"app:func?name=sum&argc=2&more=1", K::Ignore, "", 0},
        {"app:var?name=AI1", K::Insert, "AI1", 0},
        {"app:var?name=%D0%90%D0%921", K::Insert, "АВ1", 0},
        {"app:var?label=AI1", K::Ignore, "", 0},
        {"app:var?name=AI1&name=AI2", K::Ignore, "", 0},
        {"app:var", K::Ignore, "", 0},
        {"app:Var?name=AI1", K::Ignore, "", 0},
        {"app:other?name=AI1", K::Ignore, "", 0},
        {"app:var?name=%ZZ", K::Ignore, "", 0},
        {"https://example.org/", K::Browser, "", 0},
        {"#id_func", K::Browser, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const TExprHelpAction action = ExprHelpLinkAction(c.link);
        EXPECT_EQ(action.Kind, c.kind);
        EXPECT_EQ(action.Text, c.text);
        EXPECT_EQ(action.CaretBack, c.caretBack);
    }
}

TEST(ExprHelpLinks, DescriptionScrollsToItsFragment) {
    const TExprHelpAction action = ExprHelpLinkAction("app:desc#id_vars_1");
    EXPECT_EQ(action.Kind, TExprHelpAction::Scroll);
    EXPECT_EQ(action.Anchor, "id_vars_1");
}
