/*
 * Binds a callback to a Core Foundation timer that carries the object's address, so each firing
 * finds its way back to the object and its function.
 */
#include "IPlugTimer.h"

#include <CoreFoundation/CoreFoundation.h>

namespace iplug
{

namespace
{

class CFTimer final : public Timer
{
public:
  CFTimer(ITimerFunction func, int intervalMs)
    : mFunc(std::move(func))
  {
    const CFTimeInterval interval = intervalMs / 1000.0;
    // The null retain and release callbacks mean the timer does not keep this object alive.
    CFRunLoopTimerContext context = {0, this, nullptr, nullptr, nullptr};
    mTimer = CFRunLoopTimerCreate(kCFAllocatorDefault, CFAbsoluteTimeGetCurrent() + interval, interval, 0, 0,
                                  &CFTimer::Fire, &context);
    CFRunLoopAddTimer(CFRunLoopGetMain(), mTimer, kCFRunLoopCommonModes);
  }

  ~CFTimer() override
  {
    // Invalidating first takes the timer off the run loop; the release then drops the reference
    // from creation.
    Stop();
    CFRelease(mTimer);
  }

  void Stop() override { CFRunLoopTimerInvalidate(mTimer); }

private:
  static void Fire(CFRunLoopTimerRef, void* info)
  {
    auto* self = static_cast<CFTimer*>(info);
    self->mFunc(*self);
  }

  ITimerFunction mFunc;
  CFRunLoopTimerRef mTimer = nullptr;
};

} // namespace

std::unique_ptr<Timer> Timer::Create(ITimerFunction func, int intervalMs)
{
  return std::make_unique<CFTimer>(std::move(func), intervalMs);
}

} // namespace iplug
