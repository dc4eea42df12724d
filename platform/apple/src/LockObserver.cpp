// The lock observer: one atomic function pointer, read on every acquisition of a platform lock.
#include <CoreFoundation/CFPlatformLockObserver.h>

#include "Lock.h"

namespace apple::detail
{

std::atomic<CFPlatformLockObserverCallBack> gLockObserver{nullptr};

} // namespace apple::detail

extern "C" {

void CFPlatformLockObserverSet(CFPlatformLockObserverCallBack observer)
{
  apple::detail::gLockObserver.store(observer, std::memory_order_release);
}

void CFPlatformLockWillAcquire(const void* lock) { apple::detail::noteLockAcquire(lock); }

} // extern "C"
