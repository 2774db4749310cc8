#include "opc/server/Syncobj.h"

namespace opcserver::syncobj {

bool CSyncObject::Lock(std::uint32_t) { return false; }

bool CSyncObject::Unlock(long, long*) { return true; }

bool CCriticalSection::Lock(std::uint32_t) {
    FMutex.lock();
    return true;
}

bool CCriticalSection::Unlock() {
    FMutex.unlock();
    return true;
}

SingleLock::SingleLock(CCriticalSection* lock) : FLock(lock) {
    if (!FLock) throw bad_arg("SingleLock without a lock object");
    FLocked = FLock->Lock(0xFFFFFFFFu);
}

SingleLock::~SingleLock() {
    if (FLocked) FLock->Unlock();
}

void SingleLock::Unlock() {
    if (!FLocked) return;
    FLock->Unlock();
    FLocked = false;
}

}  // namespace opcserver::syncobj
