// The kind → editor table. A kind whose editor is not built in gets an
// empty page that answers every call neutrally: nothing stored, nothing
// refused.
#include <QWidget>

#include "configurator/Mainform.h"
#include "configurator/editors/Configsmframe.h"
#include "configurator/editors/Configtmrframe.h"
#include "configurator/editors/Configttlframe.h"

namespace Configurator {

namespace {

class TEmptySectionPage final : public QWidget, public TConfigFrame {
public:
    explicit TEmptySectionPage(QWidget* parent) : QWidget(parent) {}
};

// A frame is its own page.
template <class Frame>
TFramePage FramePage(QWidget* parent) {
    auto* frame = new Frame(parent);
    return {frame, frame};
}

}  // namespace

TFramePage MakeSectionFrame(TSectionKind kind, QWidget* parent) {
    if (kind == skSM) return FramePage<TConfigSMFrame>(parent);
    if (kind == skTTL) return FramePage<TConfigTTLFrame>(parent);
    if (kind == skTMR) return FramePage<TConfigTMRFrame>(parent);
    auto* page = new TEmptySectionPage(parent);
    page->setObjectName(QStringLiteral("SectionPage%1").arg(unsigned(kind)));
    return {page, page};
}

}  // namespace Configurator
