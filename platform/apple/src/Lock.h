// The one lock type the platform uses internally. Every registry lock goes through it, so a
// check (for instance "never on the render thread") can be added in onAcquire() alone.
#pragma once

#include <mutex>

namespace korva::apple {

template <class Mutex>
class BasicLock {
 public:
  void lock() {
    onAcquire();
    mMutex.lock();
  }
  bool try_lock() {
    onAcquire();
    return mMutex.try_lock();
  }
  void unlock() { mMutex.unlock(); }

 private:
  static void onAcquire() noexcept {}
  Mutex mMutex;
};

using Lock = BasicLock<std::mutex>;
using RecursiveLock = BasicLock<std::recursive_mutex>;

template <class L>
using Guard = std::lock_guard<L>;
template <class L>
using UniqueGuard = std::unique_lock<L>;

}  // namespace korva::apple
