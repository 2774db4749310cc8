#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <thread>

#include "platform/Exception.h"
#include "platform/Sync.h"
#include "support/WindowTests.h"
#include "ui/Mainthread.h"

namespace {

class Job : public TWorkThread {
public:
    explicit Job(std::function<void(Job&)> Work) : FWork(std::move(Work)) {}
    ~Job() override { TerminateAndWait(); }
    using TWorkThread::SetMessage;
    bool Cancelled() const { return IsCancelled(); }

protected:
    void DoWork() override { FWork(*this); }

private:
    std::function<void(Job&)> FWork;
};

}  // namespace

class MainThreadTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void installsItselfWhileItLives() {
        {
            TQtMainThread main;
            QCOMPARE(MainThreadDispatch(), static_cast<TMainThreadDispatch*>(&main));
        }
        QCOMPARE(MainThreadDispatch(), nullptr);
    }

    void workerWaitsUntilTheEventLoopRanTheStep() {
        TQtMainThread main;
        int value = 0;
        std::atomic<int> seenByWorker{-1};
        QThread* stepThread = nullptr;
        QEventLoop loop;
        std::thread worker([&] {
            Synchronize([&] {
                value = 42;
                stepThread = QThread::currentThread();
            });
            seenByWorker = value;
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        worker.join();
        QCOMPARE(seenByWorker.load(), 42);
        QCOMPARE(stepThread, QCoreApplication::instance()->thread());
    }

    void cycleReportsThroughTheEventLoop() {
        TQtMainThread main;
        Job job([](Job& self) {
            self.SetMessage("Чтение конфигурации из регистратора");
            throw rtl::Exception("Нет ответа");
        });
        QStringList lines;
        bool onMainThread = true;
        QEventLoop loop;
        job.OnMessage = [&](TWorkThread*, const std::string& text) {
            onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
            lines << QString::fromStdString(text);
        };
        job.OnDone = [&](TWorkThread*, bool cancelled) {
            onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
            QVERIFY(!cancelled);
            loop.quit();
        };
        QVERIFY(job.Run());
        loop.exec();
        QCOMPARE(lines, (QStringList{"Чтение конфигурации из регистратора", "ERROR. Нет ответа"}));
        QVERIFY(onMainThread);
        QCOMPARE(QString::fromStdString(job.LastError()), QStringLiteral("Нет ответа"));
    }

    void cancelIsReportedOnceAndNotAfterTheCycle() {
        TQtMainThread main;
        rtl::TEvent started(true, false), gate(true, false);
        std::atomic<bool> sawCancel{false};
        Job job([&](Job& self) {
            started.SetEvent();
            gate.WaitFor(rtl::INFINITE);
            sawCancel = self.Cancelled();
        });
        QList<bool> done;
        QEventLoop loop;
        job.OnDone = [&](TWorkThread*, bool cancelled) {
            done << cancelled;
            loop.quit();
        };
        QVERIFY(job.Run());
        started.WaitFor(rtl::INFINITE);
        QVERIFY(job.Cancel());
        QVERIFY(!job.Cancel());
        gate.SetEvent();
        loop.exec();
        QVERIFY(sawCancel);
        QCOMPARE(done, QList<bool>{true});

        // The end of an uncancelled cycle takes the flag: a late cancel is
        // refused until the next cycle starts.
        started.ResetEvent();
        QVERIFY(job.Run());
        loop.exec();
        QCOMPARE(done, (QList<bool>{true, false}));
        QVERIFY(!job.Cancel());
        gate.ResetEvent();
        started.ResetEvent();
        QVERIFY(job.Run());
        started.WaitFor(rtl::INFINITE);
        QVERIFY(job.Cancel());
        gate.SetEvent();
        loop.exec();
        QCOMPARE(done, (QList<bool>{true, false, true}));
        QCOMPARE(job.WaitIdle(rtl::INFINITE), rtl::wrSignaled);
    }

    void waitIdleServesTheWorkersSteps() {
        TQtMainThread main;
        Job job([](Job& self) {
            for (int i = 0; i < 3; ++i) self.SetMessage(std::to_string(i));
        });
        QStringList lines;
        job.OnMessage = [&](TWorkThread*, const std::string& text) { lines << QString::fromStdString(text); };
        QVERIFY(job.Run());
        QCOMPARE(job.WaitIdle(rtl::INFINITE), rtl::wrSignaled);
        QCOMPARE(lines, (QStringList{"0", "1", "2"}));
    }

    void destroyingAThreadServesAStepItWaitsFor() {
        TQtMainThread main;
        std::atomic<bool> started{false};
        QStringList lines;
        {
            Job job([&](Job& self) {
                started = true;
                self.SetMessage("last line");
            });
            job.OnMessage = [&](TWorkThread*, const std::string& text) {
                lines << QString::fromStdString(text);
            };
            QVERIFY(job.Run());
            while (!started) QThread::yieldCurrentThread();
            // No event loop runs here: the destructor itself must serve it.
        }
        QCOMPARE(lines, QStringList{"last line"});
    }
};

RS_WINDOW_TEST(MainThreadTest);
#include "MainThreadTest.moc"
