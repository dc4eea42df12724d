// Stands in for iPlug2's Timer: a repeating callback on the main thread's run loop
// (a CFRunLoopTimer in the common modes).
#pragma once

#include <functional>
#include <memory>

namespace iplug
{

class Timer
{
public:
  using ITimerFunction = std::function<void(Timer& timer)>;

  /** Schedules `func` every `intervalMs` on the main run loop. [any-thread] The callback runs
   *  on the main thread until Stop() or destruction. */
  static std::unique_ptr<Timer> Create(ITimerFunction func, int intervalMs);

  virtual ~Timer() = default;
  /** Stops the timer; no callback starts after it returns. [any-thread] */
  virtual void Stop() = 0;
};

} // namespace iplug
