#include "configurator/core/Exprhelplinks.h"

#include "model/Qeuri.h"
#include "platform/Numbers.h"
#include "platform/Text.h"

namespace {

TExprHelpAction FunctionTemplate(const TQeURI::TQueryParams& params) {
    TExprHelpAction action;
    if (params.size() != 2 || params[0].first != "name" || params[1].first != "argc") return action;
    std::int32_t argc = 0;
    if (!rtl::TryStrToInt(params[1].second, argc) || argc <= 0) return action;
    action.Kind = TExprHelpAction::Insert;
    action.Text = params[0].second + "(" + std::string(static_cast<std::size_t>(argc - 1), ',') + ")";
    action.CaretBack = argc;
    return action;
}

}  // namespace

TExprHelpAction ExprHelpLinkAction(const std::string& link) {
    TExprHelpAction action;
    try {
        const TQeURI uri(link);
        if (uri.Scheme != "app") {
            action.Kind = TExprHelpAction::Browser;
            return action;
        }
        if (uri.Path == "desc") {
            action.Kind = TExprHelpAction::Scroll;
            action.Anchor = uri.Fragment;
            return action;
        }
        const TQeURI::TQueryParams params = uri.GetQueryParams();
        if (uri.Path == "func") return FunctionTemplate(params);
        if (uri.Path == "var" && params.size() == 1 && params[0].first == "name") {
            action.Kind = TExprHelpAction::Insert;
            action.Text = params[0].second;
        }
    } catch (const ESyntaxException&) {
        // A malformed "app" link is ours and does nothing; any other goes on.
        action = {};
        if (!rtl::SameText(link.substr(0, 4), "app:")) action.Kind = TExprHelpAction::Browser;
    }
    return action;
}
