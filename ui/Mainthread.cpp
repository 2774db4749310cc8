/*
 * Runs workers' steps on the Qt thread: Wake posts a queued call that runs CheckSynchronize in the
 * event loop, and ProcessMessages handles pending events and steps at once.
 */
#include "ui/Mainthread.h"

#include <QCoreApplication>
#include <QMetaObject>

TQtMainThread::TQtMainThread(QObject* Parent) : QObject(Parent) {
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            [this] { FQuitting = true; });
    SetMainThreadDispatch(this);
}

TQtMainThread::~TQtMainThread() {
    // Cleared only while it is still this object, so a dispatch installed later stays.
    if (MainThreadDispatch() == this) SetMainThreadDispatch(nullptr);
    // A worker may still wait on a step queued just now.
    CheckSynchronize();
}

void TQtMainThread::ProcessMessages() {
    QCoreApplication::processEvents();
    CheckSynchronize();
    if (QCoreApplication::closingDown()) FQuitting = true;
}

void TQtMainThread::Wake() {
    QMetaObject::invokeMethod(this, [this] { CheckSynchronize(); }, Qt::QueuedConnection);
}
