#pragma once
// Enables and ticks a window's actions in one pass, as the action lists of
// the window programs do while the program is idle: each action has a
// test for its enabling and, when it is checkable, one for its tick.

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class QAction;
class QPushButton;
class QTimer;
class QWidget;

// A push button with the action's text that runs it and follows its
// enabling.
QPushButton* ActionButton(QWidget* Parent, QAction* Action);

class TActionUpdater : public QObject {
    Q_OBJECT
public:
    using TTest = std::function<bool()>;

    // Runs every interval_ms while the owner lives, and right after any
    // registered action was triggered.
    explicit TActionUpdater(QObject* owner, int interval_ms = 250);

    // An action without an enabling test stays as it is; an empty test
    // keeps it disabled for good.
    void Add(QAction* action, TTest enabled, TTest checked = {});
    void AlwaysDisabled(QAction* action);
    // Disables an action already added while allowed answers false, its
    // tool tip saying why meanwhile; its own test still holds otherwise.
    void Restrict(QAction* action, TTest allowed, const QString& why);
    void Update();

private:
    struct TEntry {
        QAction* Action;
        TTest Enabled;
        TTest Checked;
        bool Never;
        TTest Allowed;
        QString Why;
        QString ToolTip;  // the action's own
    };
    std::vector<TEntry> FEntries;
    QTimer* FTimer;
    bool FUpdating = false;
};
