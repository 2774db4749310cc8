#include "sync/Syncthread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace RegSynchronizer {

TSyncThread::~TSyncThread() {
    // Derived classes have joined already; this only guards a forgotten one.
    if (FThread.joinable()) {
        FTerminated.store(true);
        FThread.join();
    }
}

void TSyncThread::Start() {
    if (FStarted) return;
    FStarted = true;
    FThread = std::thread([this] { Execute(); });
}

void TSyncThread::Terminate() {
    FTerminated.store(true);
    TerminatedSet();
}

void TSyncThread::WaitFor() {
    Start();
    if (FThread.joinable()) FThread.join();
}

void TSyncThread::LowerPriority() noexcept {
    // Linux keeps a nice value per thread, addressed by its thread id.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, tid);
    if (nice == -1 && errno != 0) return;
    (void)::setpriority(PRIO_PROCESS, tid, nice + 1);
}

}  // namespace RegSynchronizer
