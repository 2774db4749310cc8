#include "configurator/core/Exprhelplinks.h"

#include "model/Qeuri.h"
#include "platform/Numbers.h"

namespace Configurator {

TExprHelpLink ResolveExprHelpLink(const std::string& link) {
    TExprHelpLink result;
    TQeURI uri;
    TQeURI::TQueryParams params;
    try {
        uri = TQeURI(link);
        if (uri.Scheme != "app") return result;
        result.Handled = true;
        params = uri.GetQueryParams();
    } catch (const ESyntaxException&) {
        // Only a link the page itself wrote can be an "app:" link.
        result.Handled = link.rfind("app:", 0) == 0;
        return result;
    }
    if (uri.Path == "var" && params.size() == 1 && params[0].first == "name") {
        result.Kind = TExprHelpLink::Insert;
        result.Text = params[0].second;
    } else if (uri.Path == "func" && params.size() == 2 && params[0].first == "name" && params[1].first == "argc") {
        std::int32_t argc = 0;
        // No function of the page takes more than a few arguments.
        if (!rtl::TryStrToInt(params[1].second, argc) || argc <= 0 || argc > 255) return result;
        result.Kind = TExprHelpLink::Insert;
        result.Text = params[0].second + "(" + std::string(static_cast<std::size_t>(argc - 1), ',') + ")";
        result.CaretBack = argc;
    } else if (uri.Path == "desc") {
        result.Kind = TExprHelpLink::Scroll;
        result.Anchor = uri.Fragment;
    }
    return result;
}

}  // namespace Configurator
