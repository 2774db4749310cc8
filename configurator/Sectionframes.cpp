// The kind → editor table. A kind whose editor is not built in gets an
// empty page that answers every call neutrally: nothing stored, nothing
// refused.
#include <QWidget>

#include "configurator/Mainform.h"
#include "configurator/editors/Configaiframe.h"
#include "configurator/editors/Configtagsframe.h"
#include "configurator/editors/Configusertablesframe.h"
#include "configurator/editors/Eventsframe.h"

namespace Configurator {

namespace {

class TEmptySectionPage final : public QWidget, public TConfigFrame {
public:
    explicit TEmptySectionPage(QWidget* parent) : QWidget(parent) {}
};

}  // namespace

TFramePage MakeSectionFrame(TSectionKind kind, QWidget* parent) {
    if (kind == skAI) {
        auto* frame = new TConfigAIFrame(parent);
        return {frame, frame};
    }
    if (kind == skTags) {
        auto* frame = new TConfigTagsFrame(parent);
        return {frame, frame};
    }
    if (kind == skUserTables) {
        auto* frame = new TConfigUserTablesFrame(parent);
        return {frame, frame};
    }
    if (kind == skEvents) {
        auto* frame = new TEventsFrame(parent);
        return {frame, frame};
    }
    auto* page = new TEmptySectionPage(parent);
    page->setObjectName(QStringLiteral("SectionPage%1").arg(unsigned(kind)));
    return {page, page};
}

}  // namespace Configurator
