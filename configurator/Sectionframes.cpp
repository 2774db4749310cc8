// The kind → editor table. A kind whose editor is not built in gets an
// empty page that answers every call neutrally: nothing stored, nothing
// refused.
#include <QWidget>

#include "configurator/Configksxframeunit.h"
#include "configurator/Mainform.h"
#include "configurator/editors/Configaiframe.h"
#include "configurator/editors/Configaoframeunit.h"
#include "configurator/editors/Configcpframeunit.h"
#include "configurator/editors/Configctframe.h"
#include "configurator/editors/Configctlframeunit.h"
#include "configurator/editors/Configdisplayframeunit.h"
#include "configurator/editors/Configdisplaypageframeunit.h"
#include "configurator/editors/Configdiframeunit.h"
#include "configurator/editors/Configdoframeunit.h"
#include "configurator/editors/Configgeneralframe.h"
#include "configurator/editors/Configipframeunit.h"
#include "configurator/editors/Configkvd2frameunit.h"
#include "configurator/editors/Configscheduleframe.h"
#include "configurator/editors/Configsmframe.h"
#include "configurator/editors/Configtabloframeunit.h"
#include "configurator/editors/Configtagsframe.h"
#include "configurator/editors/Configtmrframe.h"
#include "configurator/editors/Configttlframe.h"
#include "configurator/editors/Configusertablesframe.h"
#include "configurator/editors/Eventsframe.h"
#include "configurator/scheme/Mseditordialog.h"

namespace Configurator {

namespace {

class TEmptySectionPage final : public QWidget, public TConfigFrame {
public:
    explicit TEmptySectionPage(QWidget* parent) : QWidget(parent) {}
};

template <class Frame>
TFramePage MakePage(QWidget* parent) {
    auto* frame = new Frame(parent);
    return {frame, frame};
}

// The display frames open the scheme editor, which lives above them.
template <class Frame>
TFramePage MakeSchemePage(QWidget* parent) {
    auto* frame = new Frame(parent);
    frame->Model().SchemeEditor = [frame](const TRegConfig& config, const std::string& caption,
                                          TRegMSConfigPageItem& page) {
        TMSEditorDialog editor(frame);
        editor.LoadPage(config, page);
        editor.setWindowTitle(QString::fromStdString(caption));
        if (editor.exec() != QDialog::Accepted) return false;
        editor.StorePage(page);
        return true;
    };
    return {frame, frame};
}

}  // namespace

TFramePage MakeSectionFrame(TSectionKind kind, QWidget* parent) {
    switch (kind) {
        case skAI: return MakePage<TConfigAIFrame>(parent);
        case skTags: return MakePage<TConfigTagsFrame>(parent);
        case skUserTables: return MakePage<TConfigUserTablesFrame>(parent);
        case skEvents: return MakePage<TEventsFrame>(parent);
        case skKSX: return MakePage<TConfigKSXFrame>(parent);
        case skAO: return MakePage<TConfigAOFrame>(parent);
        case skIP: return MakePage<TConfigIPFrame>(parent);
        case skDI: return MakePage<TConfigDIFrame>(parent);
        case skDO: return MakePage<TConfigDOFrame>(parent);
        case skCtl: return MakePage<TConfigCtlFrame>(parent);
        case skSM: return MakePage<TConfigSMFrame>(parent);
        case skCT: return MakePage<TConfigCTFrame>(parent);
        case skSchedule: return MakePage<TConfigScheduleFrame>(parent);
        case skGeneral: return MakePage<TConfigGeneralFrame>(parent);
        case skTTL: return MakePage<TConfigTTLFrame>(parent);
        case skTMR: return MakePage<TConfigTMRFrame>(parent);
        case skKVD2: return MakePage<TConfigKVD2Frame>(parent);
        case skKVD2v2: return MakePage<TConfigKVD2v2Frame>(parent);
        case skCP: return MakePage<TConfigCPFrame>(parent);
        case skDisplay: return MakeSchemePage<TConfigDisplayFrame>(parent);
        case skDisplayPage: return MakeSchemePage<TConfigDisplayPageFrame>(parent);
        case skTablo: return MakePage<TConfigDisplayTabloFrame>(parent);
        default: break;
    }
    auto* page = new TEmptySectionPage(parent);
    page->setObjectName(QStringLiteral("SectionPage%1").arg(unsigned(kind)));
    return {page, page};
}

}  // namespace Configurator
