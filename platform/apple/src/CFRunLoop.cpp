// Run loops and timers, and the clock behind CFAbsoluteTimeGetCurrent (system or manual).
// All run-loop and timer state is guarded by one registry lock; callouts and the context
// callbacks always run with it released.
#include <CoreFoundation/CFRunLoop.h>
#include <CoreFoundation/CFRunLoopManualClock.h>

#include "CFObject.h"
#include "Lock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

using namespace apple::cf;
using apple::detail::Lock;
using apple::detail::UniqueGuard;

namespace
{

constexpr const char* kDefaultMode = "kCFRunLoopDefaultMode";
constexpr const char* kCommonModes = "kCFRunLoopCommonModes";
constexpr double kMinInterval = 0.0001;
constexpr double kManualSlack = 1e-9;    // a timer this close after the end of a manual run still fires
constexpr double kMaxWaitSeconds = 3600; // waits are re-armed at least this often

pid_t currentThreadID()
{
  static thread_local const pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
  return tid;
}

bool isMainThread() { return currentThreadID() == getpid(); }

double systemTime()
{
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) - kCFAbsoluteTimeIntervalSince1970 + ts.tv_nsec * 1e-9;
}

} // namespace

struct __CFRunLoopTimer;

struct __CFRunLoop final : Object
{
  static constexpr CFTypeID kTypeID = kRunLoopTypeID;
  explicit __CFRunLoop(bool isMain)
    : Object(kTypeID, isMain)
  {
  }
  ~__CFRunLoop() override;

  std::condition_variable_any wake;
  std::vector<__CFRunLoopTimer*> timers; // each retained by the loop
  uint64_t generation = 0;               // bumped on every change a waiting run must see
  bool stopped = false;
};

struct __CFRunLoopTimer final : Object
{
  static constexpr CFTypeID kTypeID = kRunLoopTimerTypeID;
  __CFRunLoopTimer(CFAbsoluteTime fireDate, CFTimeInterval iv, CFRunLoopTimerCallBack cb,
                   const CFRunLoopTimerContext* ctx)
    : Object(kTypeID)
    , anchor(fireDate)
    , nextFire(fireDate)
    , interval(iv)
    , callout(cb)
  {
    if (ctx)
    {
      context = *ctx;
      if (context.retain && context.info)
        context.info = const_cast<void*>(context.retain(context.info));
    }
  }
  ~__CFRunLoopTimer() override { releaseInfo(); }

  bool repeats() const { return interval > 0; }

  // Runs the context's release once; the caller holds no lock.
  void releaseInfo()
  {
    void* info = context.info;
    auto release = context.release;
    context.info = nullptr;
    if (release && info)
      release(info);
  }

  // The repeat grid: nextFire = anchor + k * interval.
  const CFAbsoluteTime anchor;
  uint64_t k = 0;
  CFAbsoluteTime nextFire;
  const CFTimeInterval interval;
  const CFRunLoopTimerCallBack callout;
  CFRunLoopTimerContext context{};

  bool valid = true;
  bool firing = false;
  pid_t firingThread = 0;
  bool infoReleaseDue = false; // invalidated from inside its own callout: the firing run releases
  bool infoReleased = false;
  __CFRunLoop* loop = nullptr;    // not retained; the loop retains the timer
  std::vector<std::string> modes; // while in a loop
  uint64_t sequence = 0;          // order of addition, for ties
};

namespace
{

struct RunLoops
{
  Lock lock;
  std::condition_variable_any calloutDone;
  uint64_t nextSequence = 0;
  std::atomic<bool> manual{false};
  std::atomic<double> manualTime{0.0};
};

RunLoops& runLoops()
{
  static RunLoops* r = new RunLoops; // lives as long as the process
  return *r;
}

// The thread's own loop, released when the thread ends.
struct ThreadLoop
{
  __CFRunLoop* loop = nullptr;
  ~ThreadLoop()
  {
    if (loop)
      CFRelease(ref<CFRunLoopRef>(loop));
  }
};

__CFRunLoop* mainLoop()
{
  static __CFRunLoop* const loop = new __CFRunLoop(true); // immortal
  return loop;
}

__CFRunLoop* currentLoop()
{
  if (isMainThread())
    return mainLoop();
  static thread_local ThreadLoop holder;
  if (!holder.loop)
    holder.loop = new __CFRunLoop(false);
  return holder.loop;
}

// --- helpers below run with the registry lock held ---

// The default mode is the only common mode.
bool inMode(const __CFRunLoopTimer* t, const std::string& mode)
{
  for (const std::string& m : t->modes)
    if (m == mode || (m == kCommonModes && mode == kDefaultMode))
      return true;
  return false;
}

bool hasTimers(const __CFRunLoop* rl, const std::string& mode)
{
  return std::any_of(rl->timers.begin(), rl->timers.end(),
                     [&](const __CFRunLoopTimer* t) { return t->valid && inMode(t, mode); });
}

// The next timer to fire in mode: earliest due time, then earliest added.
__CFRunLoopTimer* earliest(const __CFRunLoop* rl, const std::string& mode)
{
  __CFRunLoopTimer* best = nullptr;
  for (__CFRunLoopTimer* t : rl->timers)
  {
    if (!t->valid || t->firing || !inMode(t, mode))
      continue;
    if (!best || t->nextFire < best->nextFire || (t->nextFire == best->nextFire && t->sequence < best->sequence))
      best = t;
  }
  return best;
}

void changed(__CFRunLoop* rl)
{
  ++rl->generation;
  rl->wake.notify_all();
}

// Takes the timer out of its loop; true when the caller must drop the loop's reference.
bool detach(__CFRunLoopTimer* t)
{
  __CFRunLoop* rl = t->loop;
  if (!rl)
    return false;
  rl->timers.erase(std::remove(rl->timers.begin(), rl->timers.end(), t), rl->timers.end());
  t->loop = nullptr;
  t->modes.clear();
  changed(rl);
  return true;
}

// Marks the timer invalid; says what the caller must do once the lock is released.
struct Invalidation
{
  bool dropLoopReference = false;
  bool releaseInfo = false;
};

// Exactly one party releases the context info: this call when the callout is not running,
// the firing run when the callout invalidates its own timer, or (after waiting) an
// invalidation from another thread.
Invalidation invalidateLocked(__CFRunLoopTimer* t)
{
  Invalidation todo;
  if (t->valid)
  {
    t->valid = false;
    todo.dropLoopReference = detach(t);
  }
  if (!t->infoReleased && !t->infoReleaseDue)
  {
    if (!t->firing)
    {
      t->infoReleased = true;
      todo.releaseInfo = true;
    }
    else if (t->firingThread == currentThreadID())
    {
      t->infoReleaseDue = true;
    }
  }
  return todo;
}

void finish(__CFRunLoopTimer* t, const Invalidation& todo)
{
  if (todo.releaseInfo)
    t->releaseInfo();
  if (todo.dropLoopReference)
    CFRelease(ref<CFRunLoopTimerRef>(t));
}

// Fires t; entered and left with the lock held, released around the callout.
void fire(__CFRunLoopTimer* t, double now, UniqueGuard<Lock>& g)
{
  RunLoops& r = runLoops();
  CFRetain(ref<CFRunLoopTimerRef>(t));
  t->firing = true;
  t->firingThread = currentThreadID();
  if (t->repeats())
  {
    // The first grid point after now: the next one when the timer fires on time (as it
    // always does with the manual clock, where time stands at the due time); a late firing
    // skips the points already past.
    const double iv = std::max(t->interval, kMinInterval);
    uint64_t next = t->k + 1;
    if (t->anchor + static_cast<double>(next) * iv <= now)
    {
      next = std::max(next, static_cast<uint64_t>(std::floor((now - t->anchor) / iv)) + 1);
      while (t->anchor + static_cast<double>(next) * iv <= now)
        ++next;
    }
    t->k = next;
    t->nextFire = t->anchor + static_cast<double>(next) * iv;
  }
  void* const info = t->context.info;
  g.unlock();
  t->callout(ref<CFRunLoopTimerRef>(t), info);
  g.lock();
  t->firing = false;
  r.calloutDone.notify_all();
  Invalidation todo;
  if (!t->repeats() && t->valid)
  {
    todo = invalidateLocked(t);
  }
  else if (t->infoReleaseDue && !t->infoReleased)
  {
    t->infoReleased = true;
    todo.releaseInfo = true;
  }
  g.unlock();
  finish(t, todo);
  CFRelease(ref<CFRunLoopTimerRef>(t));
  g.lock();
}

CFRunLoopRunResult run(__CFRunLoop* rl, const std::string& mode, double seconds)
{
  RunLoops& r = runLoops();
  if (mode.empty() || mode == kCommonModes)
    return kCFRunLoopRunFinished;
  if (!(seconds > 0))
    seconds = 0; // negative and NaN mean one pass
  UniqueGuard<Lock> g(r.lock);
  const bool manual = r.manual.load();
  const double start = CFAbsoluteTimeGetCurrent();
  const double end = start + seconds;
  CFRunLoopRunResult result;
  for (;;)
  {
    if (rl->stopped)
    {
      rl->stopped = false;
      result = kCFRunLoopRunStopped;
      break;
    }
    __CFRunLoopTimer* t = earliest(rl, mode);
    if (manual)
    {
      const double now = r.manualTime.load();
      if (t && t->nextFire <= end + kManualSlack)
      {
        const double due = std::max(now, t->nextFire);
        r.manualTime.store(due);
        fire(t, due, g);
        continue;
      }
      if (end > now)
        r.manualTime.store(end);
      result = hasTimers(rl, mode) ? kCFRunLoopRunTimedOut : kCFRunLoopRunFinished;
      break;
    }
    if (!hasTimers(rl, mode))
    {
      result = kCFRunLoopRunFinished;
      break;
    }
    const double now = CFAbsoluteTimeGetCurrent();
    if (t && t->nextFire <= now)
    {
      fire(t, now, g);
      continue;
    }
    if (now >= end)
    {
      result = kCFRunLoopRunTimedOut;
      break;
    }
    const double wakeAt = t ? std::min(t->nextFire, end) : end;
    const uint64_t seen = rl->generation;
    rl->wake.wait_for(g, std::chrono::duration<double>(std::min(wakeAt - now, kMaxWaitSeconds)),
                      [&] { return rl->generation != seen; });
  }
  return result;
}

} // namespace

__CFRunLoop::~__CFRunLoop()
{
  std::vector<__CFRunLoopTimer*> orphans;
  {
    apple::detail::Guard<Lock> g(runLoops().lock);
    orphans.swap(timers);
    for (__CFRunLoopTimer* t : orphans)
    {
      t->loop = nullptr;
      t->modes.clear();
    }
  }
  for (__CFRunLoopTimer* t : orphans)
    CFRelease(ref<CFRunLoopTimerRef>(t));
}

extern "C" {

const CFRunLoopMode kCFRunLoopDefaultMode = CFSTR("kCFRunLoopDefaultMode");
const CFRunLoopMode kCFRunLoopCommonModes = CFSTR("kCFRunLoopCommonModes");

CFAbsoluteTime CFAbsoluteTimeGetCurrent(void)
{
  RunLoops& r = runLoops();
  return r.manual.load(std::memory_order_acquire) ? r.manualTime.load(std::memory_order_acquire) : systemTime();
}

void CFRunLoopManualClockEnable(CFAbsoluteTime startTime)
{
  RunLoops& r = runLoops();
  apple::detail::Guard<Lock> g(r.lock);
  r.manualTime.store(std::isfinite(startTime) ? startTime : 0.0);
  r.manual.store(true);
}

void CFRunLoopManualClockDisable(void)
{
  RunLoops& r = runLoops();
  apple::detail::Guard<Lock> g(r.lock);
  r.manual.store(false);
}

CFRunLoopRef CFRunLoopGetMain(void) { return ref<CFRunLoopRef>(mainLoop()); }

void CFRunLoopRun(void)
{
  CFRunLoopRunResult result;
  do
  {
    result = CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1.0e10, false);
  } while (result != kCFRunLoopRunStopped && result != kCFRunLoopRunFinished);
}

CFRunLoopRunResult CFRunLoopRunInMode(CFRunLoopMode mode, CFTimeInterval seconds, Boolean)
{
  return run(currentLoop(), stdString(mode), seconds);
}

void CFRunLoopStop(CFRunLoopRef rl)
{
  __CFRunLoop* loop = as<__CFRunLoop>(rl);
  if (!loop)
    return;
  apple::detail::Guard<Lock> g(runLoops().lock);
  loop->stopped = true;
  changed(loop);
}

CFRunLoopTimerRef CFRunLoopTimerCreate(CFAllocatorRef, CFAbsoluteTime fireDate, CFTimeInterval interval, CFOptionFlags,
                                       CFIndex, CFRunLoopTimerCallBack callout, CFRunLoopTimerContext* context)
{
  if (!callout)
    return nullptr;
  if (std::isnan(fireDate))
    fireDate = 0;
  if (!std::isfinite(interval) || interval < 0)
    interval = 0;
  if (interval > 0)
    interval = std::max(interval, kMinInterval);
  return ref<CFRunLoopTimerRef>(new __CFRunLoopTimer(fireDate, interval, callout, context));
}

void CFRunLoopAddTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode mode)
{
  __CFRunLoop* loop = as<__CFRunLoop>(rl);
  __CFRunLoopTimer* t = as<__CFRunLoopTimer>(timer);
  const std::string m = stdString(mode);
  if (!loop || !t || m.empty())
    return;
  RunLoops& r = runLoops();
  apple::detail::Guard<Lock> g(r.lock);
  if (!t->valid)
    return;
  if (!t->loop)
  {
    CFRetain(timer);
    t->loop = loop;
    t->sequence = r.nextSequence++;
    loop->timers.push_back(t);
  }
  if (std::find(t->modes.begin(), t->modes.end(), m) == t->modes.end())
    t->modes.push_back(m);
  changed(loop);
}

void CFRunLoopTimerInvalidate(CFRunLoopTimerRef timer)
{
  __CFRunLoopTimer* t = as<__CFRunLoopTimer>(timer);
  if (!t)
    return;
  RunLoops& r = runLoops();
  Invalidation todo;
  {
    UniqueGuard<Lock> g(r.lock);
    const pid_t self = currentThreadID();
    // Invalidate first, so the callout cannot be chosen again, then wait out a callout that
    // is running on another thread.
    todo = invalidateLocked(t);
    if (t->firing && t->firingThread != self)
    {
      while (t->firing)
        r.calloutDone.wait(g);
      if (!t->infoReleased && !t->infoReleaseDue)
      {
        t->infoReleased = true;
        todo.releaseInfo = true;
      }
    }
  }
  finish(t, todo);
}

Boolean CFRunLoopTimerIsValid(CFRunLoopTimerRef timer)
{
  __CFRunLoopTimer* t = as<__CFRunLoopTimer>(timer);
  if (!t)
    return false;
  apple::detail::Guard<Lock> g(runLoops().lock);
  return t->valid;
}

} // extern "C"
