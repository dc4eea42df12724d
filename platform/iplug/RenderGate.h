// Our own: keeps the render thread and the host threads that reconfigure a unit (reset, rate,
// block size, bypass, initialisation) apart, without the render thread ever waiting.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

#include <CoreFoundation/CFPlatformLockObserver.h>

namespace iplug
{

/** A render enters only while no reconfiguration holds the gate, and a reconfiguration waits
 *  until the renders in progress have left. A render that finds the gate held does not wait:
 *  it is told so and produces silence for that slice. */
class RenderGate
{
  /** The host threads' queue, reported to the platform's lock observer as the platform's own
   *  locks are, so a host can check that no render ever takes it. */
  class HostMutex
  {
  public:
    void lock()
    {
      CFPlatformLockWillAcquire(this);
      mMutex.lock();
    }
    void unlock() { mMutex.unlock(); }

  private:
    std::recursive_mutex mMutex;
  };

public:
  /** Scoped entry of a render. [audio-thread, real-time safe] */
  class Render
  {
  public:
    explicit Render(RenderGate& gate) noexcept
      : mGate(gate)
      , mEntered((gate.mState.fetch_add(kRenderUnit, std::memory_order_acquire) & kHeld) == 0)
    {
      // Turned away, the render leaves the count at once: the reconfiguration waits only for
      // renders that touch the unit, not for the silence this one writes.
      if (!mEntered)
        mGate.mState.fetch_sub(kRenderUnit, std::memory_order_relaxed);
      mGate.mRenderThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    ~Render()
    {
      mGate.mRenderThread.store(std::thread::id(), std::memory_order_relaxed);
      if (mEntered)
        mGate.mState.fetch_sub(kRenderUnit, std::memory_order_release);
    }
    Render(const Render&) = delete;
    Render& operator=(const Render&) = delete;

    /** False when a reconfiguration holds the gate: the render must not touch the unit's state. */
    bool Entered() const noexcept { return mEntered; }

  private:
    RenderGate& mGate;
    bool mEntered;
  };

  /** Scoped hold of a reconfiguration; host threads queue up behind each other.
   *  [host-thread] */
  class Reconfigure
  {
  public:
    /** Must not be made inside a render of the same unit (see IsRendering()): it would wait
     *  for itself. */
    explicit Reconfigure(RenderGate& gate)
      : mGate(gate)
      , mLock(gate.mHostMutex)
    {
      if (mGate.mDepth++ > 0)
        return;
      mGate.mState.fetch_or(kHeld, std::memory_order_acq_rel);
      while ((mGate.mState.load(std::memory_order_acquire) & ~kHeld) != 0)
        std::this_thread::yield();
    }
    ~Reconfigure()
    {
      if (--mGate.mDepth == 0)
        mGate.mState.fetch_and(~kHeld, std::memory_order_release);
    }
    Reconfigure(const Reconfigure&) = delete;
    Reconfigure& operator=(const Reconfigure&) = delete;

  private:
    RenderGate& mGate;
    std::lock_guard<HostMutex> mLock;
  };

  /** Whether the calling thread is inside a render through this gate. [any-thread] */
  bool IsRendering() const noexcept
  {
    return mRenderThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
  }

private:
  static constexpr unsigned kHeld = 1u;
  static constexpr unsigned kRenderUnit = 2u;

  std::atomic<unsigned> mState{0};
  std::atomic<std::thread::id> mRenderThread{};
  HostMutex mHostMutex;
  int mDepth = 0; // nesting of Reconfigure on the thread holding mHostMutex
};

} // namespace iplug
