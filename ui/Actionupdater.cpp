#include "ui/Actionupdater.h"

#include <QAction>
#include <QPushButton>
#include <QTimer>

QPushButton* ActionButton(QWidget* Parent, QAction* Action) {
    auto* button = new QPushButton(Action->text(), Parent);
    QObject::connect(button, &QPushButton::clicked, Action, &QAction::trigger);
    QObject::connect(Action, &QAction::changed, button, [button, Action] { button->setEnabled(Action->isEnabled()); });
    return button;
}

TActionUpdater::TActionUpdater(QObject* owner, int interval_ms) : QObject(owner), FTimer(new QTimer(this)) {
    FTimer->setInterval(interval_ms);
    connect(FTimer, &QTimer::timeout, this, &TActionUpdater::Update);
    FTimer->start();
}

void TActionUpdater::Add(QAction* action, TTest enabled, TTest checked) {
    FEntries.push_back({action, std::move(enabled), std::move(checked), false, {}, {}, {}});
    // Queued: the handler may change what the tests answer.
    connect(action, &QAction::triggered, this, &TActionUpdater::Update, Qt::QueuedConnection);
}

void TActionUpdater::AlwaysDisabled(QAction* action) {
    action->setEnabled(false);
    FEntries.push_back({action, {}, {}, true, {}, {}, {}});
}

void TActionUpdater::Restrict(QAction* action, TTest allowed, const QString& why) {
    for (auto& e : FEntries) {
        if (e.Action != action) continue;
        e.Allowed = std::move(allowed);
        e.Why = why;
        e.ToolTip = action->toolTip();
        return;
    }
}

void TActionUpdater::Update() {
    if (FUpdating) return;
    FUpdating = true;
    for (const auto& e : FEntries) {
        if (e.Never) {
            e.Action->setEnabled(false);
            continue;
        }
        if (e.Allowed) {
            const bool allowed = e.Allowed();
            e.Action->setToolTip(allowed ? e.ToolTip : e.Why);
            if (!allowed) {
                e.Action->setEnabled(false);
                if (e.Checked) e.Action->setChecked(e.Checked());
                continue;
            }
        }
        if (e.Enabled) e.Action->setEnabled(e.Enabled());
        if (e.Checked) e.Action->setChecked(e.Checked());
    }
    FUpdating = false;
}
