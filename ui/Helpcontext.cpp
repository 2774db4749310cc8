#include "ui/Helpcontext.h"

#include <QKeySequence>
#include <QShortcut>
#include <QVariant>
#include <QWidget>

#include <mutex>

namespace {

constexpr const char* ContextProperty = "HelpContext";

std::mutex gLock;
THelpHandler gHandler;

}  // namespace

void SetHelpHandler(THelpHandler Handler) {
    std::lock_guard guard(gLock);
    gHandler = std::move(Handler);
}

void SetHelpContext(QWidget* Form, int Context) {
    if (!Form) return;
    const bool first = !Form->property(ContextProperty).isValid();
    Form->setProperty(ContextProperty, Context);
    if (!first) return;
    auto* shortcut = new QShortcut(QKeySequence::HelpContents, Form);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, Form, [Form] { ShowHelpContext(HelpContext(Form)); });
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
    if (!handler || Context == 0) return false;
    handler(Context);
    return true;
}
