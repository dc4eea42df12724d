// The one lock type the platform uses internally. Every registry lock goes through it, and
// each acquisition is reported to the lock observer (CFPlatformLockObserver.h) when one is
// installed.
#pragma once

#include <CoreFoundation/CFPlatformLockObserver.h>

#include <atomic>
#include <mutex>

namespace apple::detail
{

// The installed observer; NULL when none is (LockObserver.cpp).
extern std::atomic<CFPlatformLockObserverCallBack> gLockObserver;

inline void noteLockAcquire(const void* lock) noexcept
{
  if (CFPlatformLockObserverCallBack observer = gLockObserver.load(std::memory_order_acquire))
    observer(lock);
}

template <class Mutex>
class BasicLock
{
public:
  void lock()
  {
    onAcquire();
    mMutex.lock();
  }
  bool try_lock()
  {
    onAcquire();
    return mMutex.try_lock();
  }
  void unlock() { mMutex.unlock(); }

private:
  void onAcquire() const noexcept { noteLockAcquire(this); }
  Mutex mMutex;
};

using Lock = BasicLock<std::mutex>;
using RecursiveLock = BasicLock<std::recursive_mutex>;

template <class L>
using Guard = std::lock_guard<L>;
template <class L>
using UniqueGuard = std::unique_lock<L>;

} // namespace apple::detail
