#pragma once
// The window programs' main-thread dispatch: a step from a worker becomes a
// queued call into the Qt event loop, and the worker waits until it has run.

#include <QObject>

#include "base/Workthreadunit.h"

class TQtMainThread : public QObject, public TMainThreadDispatch {
    Q_OBJECT
public:
    // Made on the GUI thread once the application object exists; installs
    // itself as the process's dispatch and removes itself when destroyed.
    explicit TQtMainThread(QObject* Parent = nullptr);
    ~TQtMainThread() override;

    void ProcessMessages() override;
    // True once the event loop was asked to quit.
    bool Terminated() const override { return FQuitting; }

protected:
    void Wake() override;

private:
    bool FQuitting = false;
};
