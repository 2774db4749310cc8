// The kind → editor table. A kind whose editor is not built in gets an
// empty page that answers every call neutrally: nothing stored, nothing
// refused.
#include <QWidget>

#include "configurator/Mainform.h"
#include "configurator/editors/Configaoframeunit.h"
#include "configurator/editors/Configdiframeunit.h"
#include "configurator/editors/Configipframeunit.h"

namespace Configurator {

namespace {

class TEmptySectionPage final : public QWidget, public TConfigFrame {
public:
    explicit TEmptySectionPage(QWidget* parent) : QWidget(parent) {}
};

template <class Frame>
TFramePage FramePage(QWidget* parent) {
    auto* frame = new Frame(parent);
    return {frame, frame};
}

}  // namespace

TFramePage MakeSectionFrame(TSectionKind kind, QWidget* parent) {
    switch (kind) {
        case skAO: return FramePage<TConfigAOFrame>(parent);
        case skIP: return FramePage<TConfigIPFrame>(parent);
        case skDI: return FramePage<TConfigDIFrame>(parent);
        default: break;
    }
    auto* page = new TEmptySectionPage(parent);
    page->setObjectName(QStringLiteral("SectionPage%1").arg(unsigned(kind)));
    return {page, page};
}

}  // namespace Configurator
