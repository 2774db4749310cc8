// The kind → editor table. A kind whose editor is not built in gets an
// empty page that answers every call neutrally: nothing stored, nothing
// refused.
#include <QWidget>

#include "configurator/Mainform.h"
#include "configurator/editors/Configkvd2frameunit.h"

namespace Configurator {

namespace {

class TEmptySectionPage final : public QWidget, public TConfigFrame {
public:
    explicit TEmptySectionPage(QWidget* parent) : QWidget(parent) {}
};

}  // namespace

TFramePage MakeSectionFrame(TSectionKind kind, QWidget* parent) {
    if (kind == skKVD2) {
        auto* frame = new TConfigKVD2Frame(parent);
        return {frame, frame};
    }
    if (kind == skKVD2v2) {
        auto* frame = new TConfigKVD2v2Frame(parent);
        return {frame, frame};
    }
    auto* page = new TEmptySectionPage(parent);
    page->setObjectName(QStringLiteral("SectionPage%1").arg(unsigned(kind)));
    return {page, page};
}

}  // namespace Configurator
