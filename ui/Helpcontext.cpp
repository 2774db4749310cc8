#include "ui/Helpcontext.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <mutex>

namespace {

constexpr const char* ContextProperty = "HelpContext";

std::mutex gLock;
THelpHandler gHandler;

// One filter for the whole program rather than a shortcut per form: a page
// with a topic inside a form with its own would make two F1 shortcuts in
// one window, which Qt refuses as ambiguous. A window's own F1 command (a
// menu's "Вызов справки") takes the key before it reaches this filter.
class THelpKeyFilter final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return false;
        return ShowHelpContext(HelpContext(static_cast<QWidget*>(watched)));
    }
};

void InstallHelpKeyFilter() {
    static QPointer<THelpKeyFilter> installed;
    auto* app = QCoreApplication::instance();
    if (!app || installed) return;
    installed = new THelpKeyFilter(app);
    app->installEventFilter(installed);
}

}  // namespace

void SetHelpHandler(THelpHandler Handler) {
    std::lock_guard guard(gLock);
    gHandler = std::move(Handler);
}

void SetHelpContext(QWidget* Form, int Context) {
    if (!Form) return;
    Form->setProperty(ContextProperty, Context);
    InstallHelpKeyFilter();
}

int HelpContext(const QWidget* Widget) {
    for (const QWidget* w = Widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(ContextProperty);
        if (v.isValid() && v.toInt() != 0) return v.toInt();
        if (w->isWindow()) break;
    }
    return 0;
}

bool ShowHelpContext(int Context) {
    THelpHandler handler;
    {
        std::lock_guard guard(gLock);
        handler = gHandler;
    }
    if (!handler) return false;
    handler(Context);
    return true;
}

bool ShowHelpForFocus(const QWidget* Window) {
    const QWidget* focus = QApplication::focusWidget();
    return ShowHelpContext(HelpContext(focus && Window && focus->window() == Window->window() ? focus : Window));
}
