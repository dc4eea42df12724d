// The lock observer: one atomic function pointer, read on every acquisition of a platform lock.
#include <CoreFoundation/CFPlatformLockObserver.h>

#include "Lock.h"

namespace korva::apple
{

std::atomic<CFPlatformLockObserverCallBack> gLockObserver{nullptr};

} // namespace korva::apple

extern "C" {

void CFPlatformLockObserverSet(CFPlatformLockObserverCallBack observer)
{
  korva::apple::gLockObserver.store(observer, std::memory_order_release);
}

CFPlatformLockObserverCallBack CFPlatformLockObserverGet(void)
{
  return korva::apple::gLockObserver.load(std::memory_order_acquire);
}

void CFPlatformLockWillAcquire(const void* lock) { korva::apple::noteLockAcquire(lock); }

} // extern "C"
