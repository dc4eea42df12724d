// Run-loop timers on the main run loop: due order, repeat grids and run results on the manual
// clock, modes, invalidation (from callouts and other threads), timers added from other
// threads. The tests run on the main thread.
#include <CoreFoundation/CFRunLoop.h>
#include <CoreFoundation/CFRunLoopManualClock.h>
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace apple::test;

namespace
{

// Times on the manual clock are compared with EXPECT_EQ, so an expected value has to be built with
// the same additions, in the same order, as the time it is compared with.
constexpr CFAbsoluteTime kStart = 1000.0;

// On Linux the main thread's thread id equals the process id, which is why the tests can compare
// these values with getpid().
pid_t threadID() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// A timer whose callout calls a std::function, and which counts its context's releases.
struct Probe
{
  // May be empty, in which case a firing is just recorded.
  std::function<void(CFRunLoopTimerRef)> onFire;
  std::vector<CFAbsoluteTime> firedAt;
  std::vector<pid_t> firedOn;
  // A plain int, so another thread may read it only when something orders that read after the
  // release, such as a join or a returned invalidation.
  int releases = 0;
};

// The info pointer is the Probe given to makeTimer, so the Probe must outlive the timer. The
// firing is recorded before onFire runs, so a handler that looks at firedAt.size() already sees
// the current firing counted.
void callout(CFRunLoopTimerRef timer, void* info)
{
  auto* p = static_cast<Probe*>(info);
  p->firedAt.push_back(CFAbsoluteTimeGetCurrent());
  p->firedOn.push_back(threadID());
  if (p->onFire)
    p->onFire(timer);
}

void release(const void* info) { ++static_cast<Probe*>(const_cast<void*>(info))->releases; }

// The context has a release callback but no retain callback, so a timer that has let go of its
// context leaves releases at exactly 1. An interval of 0 makes a one-shot timer.
CF<CFRunLoopTimerRef> makeTimer(Probe& probe, CFAbsoluteTime fireDate, CFTimeInterval interval)
{
  CFRunLoopTimerContext context{0, &probe, nullptr, release, nullptr};
  return CF<CFRunLoopTimerRef>(CFRunLoopTimerCreate(nullptr, fireDate, interval, 0, 0, callout, &context));
}

// The delay counts from the current time of whichever clock is in force, manual or real. The timer
// goes on the main loop, whatever thread calls this, and the returned handle is a reference
// besides the loop's own.
CF<CFRunLoopTimerRef> schedule(Probe& probe, CFTimeInterval delay, CFTimeInterval interval,
                               CFRunLoopMode mode = kCFRunLoopDefaultMode)
{
  CF<CFRunLoopTimerRef> t = makeTimer(probe, CFAbsoluteTimeGetCurrent() + delay, interval);
  CFRunLoopAddTimer(CFRunLoopGetMain(), t, mode);
  return t;
}

// Each test starts again at kStart, but the main run loop is shared by the whole process. A test
// therefore has to invalidate the repeating timers it adds, or they would stay on the loop for
// later tests and call into a destroyed Probe.
class ManualClock : public testing::Test
{
protected:
  void SetUp() override { CFRunLoopManualClockEnable(kStart); }
  void TearDown() override { CFRunLoopManualClockDisable(); }
};

} // namespace

TEST_F(ManualClock, TimersFireInDueOrderAtTheirDueTimes)
{
  std::vector<int> order;
  Probe p[4];
  const double delays[] = {0.03, 0.01, 0.02, 0.01};
  std::vector<CF<CFRunLoopTimerRef>> timers;
  for (int i = 0; i < 4; ++i)
  {
    // The index is captured by value because the callout runs after this iteration has ended.
    p[i].onFire = [&order, i](CFRunLoopTimerRef) { order.push_back(i); };
    timers.push_back(schedule(p[i], delays[i], 0));
  }
  // The limit falls between the due times 0.02 and 0.03, so timer 0 is still pending and the run
  // times out instead of finishing.
  EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.025, false), kCFRunLoopRunTimedOut);
  EXPECT_EQ(order, (std::vector<int>{1, 3, 2})); // ties in the order the timers were added
  // The clock stands at the run's limit, not at the last firing.
  EXPECT_EQ(CFAbsoluteTimeGetCurrent(), kStart + 0.025);
  EXPECT_EQ(p[1].firedAt, std::vector<CFAbsoluteTime>{kStart + 0.01});
  EXPECT_EQ(p[2].firedAt, std::vector<CFAbsoluteTime>{kStart + 0.02});
  EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1.0, false), kCFRunLoopRunFinished); // one-shots are gone
  EXPECT_EQ(order.back(), 0);
  EXPECT_EQ(p[0].firedAt, std::vector<CFAbsoluteTime>{kStart + 0.03});
  for (int i = 0; i < 4; ++i)
  {
    EXPECT_FALSE(CFRunLoopTimerIsValid(timers[static_cast<size_t>(i)]));
    // A one-shot timer is invalidated by its own firing, which also releases its context, so no
    // explicit invalidation is needed here.
    EXPECT_EQ(p[i].releases, 1);
  }
  // Two runs were made, so the sum is grouped the same way: first 0.025, then 1.0. Another
  // grouping could round differently and fail the exact comparison.
  EXPECT_EQ(CFAbsoluteTimeGetCurrent(), (kStart + 0.025) + 1.0);
}

TEST_F(ManualClock, RepeatingTimersKeepAnExactGrid)
{
  struct Case
  {
    CFTimeInterval interval;
    // Counts the due times after the start up to and including 1.0. An interval of 0.3 gives 0.3,
    // 0.6 and 0.9, so 3; an interval of 0.2 gives 5, the last exactly at the end.
    size_t firingsInOneSecond;
  };
  const Case cases[] = {{0.02, 50}, {0.2, 5}, {1.0, 1}, {0.3, 3}};
  Probe probes[std::size(cases)];
  std::vector<CF<CFRunLoopTimerRef>> timers;
  for (size_t i = 0; i < std::size(cases); ++i)
    timers.push_back(schedule(probes[i], cases[i].interval, cases[i].interval));
  // Two half-second runs lose nothing at the boundary.
  EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.5, false), kCFRunLoopRunTimedOut);
  // The 0.02 timer is due exactly at 0.5, where the first run ends. Its total of 50 holds only if
  // that firing happens in one of the two runs and not in both.
  EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.5, false), kCFRunLoopRunTimedOut);
  for (size_t i = 0; i < std::size(cases); ++i)
  {
    SCOPED_TRACE(cases[i].interval);
    ASSERT_EQ(probes[i].firedAt.size(), cases[i].firingsInOneSecond);
    // The expected dates are multiplied out from the first one. Adding the interval repeatedly
    // would gather rounding errors, and 0.02 has no exact binary form, so a timer that accumulated
    // would leave this grid.
    const double first = kStart + cases[i].interval;
    for (size_t k = 0; k < probes[i].firedAt.size(); ++k)
      EXPECT_EQ(probes[i].firedAt[k], first + static_cast<double>(k) * cases[i].interval);
  }
  EXPECT_EQ(CFAbsoluteTimeGetCurrent(), kStart + 1.0);
  for (auto& t : timers)
    CFRunLoopTimerInvalidate(t);
}

// Checks that a run serves the timers of its own mode, and that its result tells an empty mode
// (finished) from one that still holds timers (timed out).
TEST_F(ManualClock, RunResultsFollowTheMode)
{
  EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.5, false), kCFRunLoopRunFinished);
  EXPECT_EQ(CFAbsoluteTimeGetCurrent(), kStart + 0.5); // the manual clock moves even without timers

  CF<CFStringRef> otherMode = str("OtherMode");
  Probe other, common;
  CF<CFRunLoopTimerRef> inOther = schedule(other, 0.1, 0.1, otherMode);
  CF<CFRunLoopTimerRef> inCommon = schedule(common, 0.1, 0.1, kCFRunLoopCommonModes);
  EXPECT_EQ(CFGetRetainCount(inOther), 2); // the loop holds it

  // Both timers are due 0.1, 0.2 and 0.3 after being scheduled, so a run of 0.35 would fire each
  // three times if both belonged to this mode.
  EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.35, false), kCFRunLoopRunTimedOut);
  EXPECT_EQ(other.firedAt.size(), 0u);
  EXPECT_EQ(common.firedAt.size(), 3u);
  EXPECT_EQ(CFRunLoopRunInMode(otherMode, 0.35, false), kCFRunLoopRunTimedOut);
  // This timer's first dates passed during the previous run, so its firings start late; the check
  // asks just that it fires in its own mode.
  EXPECT_GT(other.firedAt.size(), 0u);
  EXPECT_EQ(common.firedAt.size(), 3u); // OtherMode is not a common mode

  // The common-modes name stands for a set of modes when a timer is added. It is not itself a mode
  // that can be run, even though a timer was added under it.
  EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopCommonModes, 1.0, false), kCFRunLoopRunFinished); // not runnable
  CFRunLoopTimerInvalidate(inOther);
  EXPECT_EQ(CFGetRetainCount(inOther), 1); // the loop let go of it
  CFRunLoopTimerInvalidate(inCommon);
  EXPECT_EQ(CFRunLoopRunInMode(otherMode, 0.1, false), kCFRunLoopRunFinished);
}

TEST_F(ManualClock, AnOverdueRepeatingTimerFiresOnceAndKeepsItsGrid)
{
  Probe probe;
  // With an interval of 0.1 the grid lies at -0.35, -0.25, -0.15 and -0.05 around kStart, then at
  // +0.05. Four dates have passed before the timer is even added.
  const CFAbsoluteTime anchor = kStart - 0.35;
  CF<CFRunLoopTimerRef> t = makeTimer(probe, anchor, 0.1);
  CFRunLoopAddTimer(CFRunLoopGetMain(), t, kCFRunLoopDefaultMode);
  // A run of zero seconds still fires what is due. The four missed dates collapse into one firing,
  // and the run times out because the repeating timer remains.
  EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false), kCFRunLoopRunTimedOut);
  EXPECT_EQ(probe.firedAt, std::vector<CFAbsoluteTime>{kStart}); // now, not back in time
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.1, false);
  EXPECT_EQ(probe.firedAt, (std::vector<CFAbsoluteTime>{kStart, anchor + 4 * 0.1})); // the grid point after now
  CFRunLoopTimerInvalidate(t);
}

TEST_F(ManualClock, CalloutsMayInvalidateTimersAndStopTheLoop)
{
  Probe self, victim, stopper;
  // Due at 0.02, after the 0.01 of the timer that invalidates it, so it must not fire even once.
  CF<CFRunLoopTimerRef> victimTimer = schedule(victim, 0.02, 0.01);
  self.onFire = [&](CFRunLoopTimerRef t) {
    CFRunLoopTimerInvalidate(t); // its own timer, from inside its callout
    CFRunLoopTimerInvalidate(victimTimer);
  };
  CF<CFRunLoopTimerRef> selfTimer = schedule(self, 0.01, 0.01);
  stopper.onFire = [](CFRunLoopTimerRef) { CFRunLoopStop(CFRunLoopGetMain()); };
  CF<CFRunLoopTimerRef> stopTimer = schedule(stopper, 0.05, 0);

  EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 10.0, false), kCFRunLoopRunStopped);
  EXPECT_EQ(CFAbsoluteTimeGetCurrent(), kStart + 0.05); // the run ended in the stopping callout
  EXPECT_EQ(self.firedAt.size(), 1u);
  EXPECT_EQ(victim.firedAt.size(), 0u);
  EXPECT_EQ(self.releases, 1);
  EXPECT_EQ(victim.releases, 1);
  EXPECT_EQ(stopper.releases, 1);
  CFRunLoopTimerInvalidate(selfTimer); // again: nothing more happens
  EXPECT_EQ(self.releases, 1);

  // The stop request is remembered until a run consumes it, so that run returns before the clock
  // can reach the idle timer's due time.
  CFRunLoopStop(CFRunLoopGetMain()); // with no run active, the next run stops at once
  Probe idle;
  CF<CFRunLoopTimerRef> idleTimer = schedule(idle, 0.01, 0);
  EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1.0, false), kCFRunLoopRunStopped);
  EXPECT_EQ(idle.firedAt.size(), 0u);
  CFRunLoopTimerInvalidate(idleTimer);
}

TEST_F(ManualClock, NestedRunsDoNotRefireTheRunningTimer)
{
  Probe outer, inner;
  CF<CFRunLoopTimerRef> innerTimer = schedule(inner, 0.02, 0.01);
  outer.onFire = [&](CFRunLoopTimerRef) {
    // Without this condition, later firings would start nested runs too, and the counts below
    // would no longer describe a single nested run.
    if (outer.firedAt.size() == 1)
      CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.05, false);
  };
  CF<CFRunLoopTimerRef> outerTimer = schedule(outer, 0.01, 0.01);
  // Fires nothing, but moves the clock so that the next run ends at 0.015. The outer timer fires
  // at 0.01 and its nested run lasts until 0.06. That is past the outer run's limit, so the outer
  // run then times out without a second firing.
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.005, false);
  EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.01, false), kCFRunLoopRunTimedOut);
  EXPECT_EQ(outer.firedAt.size(), 1u); // not again inside its own nested run
  EXPECT_EQ(inner.firedAt.size(), 5u); // 0.02 .. 0.06
  CFRunLoopTimerInvalidate(outerTimer);
  CFRunLoopTimerInvalidate(innerTimer);
}

TEST_F(ManualClock, TimersAddedFromAnotherThreadFireOnTheMainThread)
{
  ASSERT_EQ(threadID(), getpid());
  Probe probe;
  CF<CFRunLoopTimerRef> timer;
  // Joining at once puts the timer on the loop before the run starts, and makes the handle written
  // by the thread readable here.
  std::thread([&] {
    timer = makeTimer(probe, CFAbsoluteTimeGetCurrent() + 0.02, 0.02);
    CFRunLoopAddTimer(CFRunLoopGetMain(), timer, kCFRunLoopCommonModes);
  }).join();
  // A timer of the common modes also fires in the default mode: at 0.02, 0.04, 0.06, 0.08 and,
  // exactly at the limit, 0.1.
  EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.1, false), kCFRunLoopRunTimedOut);
  ASSERT_EQ(probe.firedOn.size(), 5u);
  for (pid_t t : probe.firedOn)
    EXPECT_EQ(t, getpid());

  // Invalidated from another thread, it fires no more.
  std::thread([&] { CFRunLoopTimerInvalidate(timer); }).join();
  EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.1, false), kCFRunLoopRunFinished);
  EXPECT_EQ(probe.firedOn.size(), 5u);
  EXPECT_EQ(probe.releases, 1);
}

// Uses the real clock, since the point is that a loop blocked in its wait notices a new timer.
TEST(RunLoop, ATimerAddedWhileTheMainLoopWaitsWakesIt)
{
  Probe placeholder, starter, stopper;
  CF<CFRunLoopTimerRef> far = schedule(placeholder, 60.0, 0); // keeps the run from finishing
  std::atomic<bool> running{false};
  starter.onFire = [&](CFRunLoopTimerRef) { running = true; };
  // Due at once, so its callout tells the adding thread that the loop is running.
  CF<CFRunLoopTimerRef> startTimer = schedule(starter, 0, 0);
  stopper.onFire = [](CFRunLoopTimerRef) { CFRunLoopStop(CFRunLoopGetMain()); };
  CF<CFRunLoopTimerRef> stopTimer;
  std::thread adder([&] {
    while (!running)
      std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the loop is waiting for `far` by now
    stopTimer = makeTimer(stopper, CFAbsoluteTimeGetCurrent(), 0);
    CFRunLoopAddTimer(CFRunLoopGetMain(), stopTimer, kCFRunLoopDefaultMode);
  });
  // The limit of 30 seconds lies before the 60 of the far timer. Were the wait not interrupted,
  // the run would time out and the result would differ.
  EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 30.0, false), kCFRunLoopRunStopped);
  adder.join();
  ASSERT_EQ(stopper.firedOn.size(), 1u);
  EXPECT_EQ(stopper.firedOn[0], getpid());
  CFRunLoopTimerInvalidate(far);
}

TEST(RunLoop, InvalidatingFromAnotherThreadWaitsForTheRunningCallout)
{
  std::atomic<bool> entered{false}, invalidateReturned{false}, sawReturnDuringCallout{false};
  Probe probe;
  probe.onFire = [&](CFRunLoopTimerRef) {
    entered = true;
    // Leaves the other thread time to return early from its invalidation, which the flag read
    // after the sleep would reveal.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (invalidateReturned)
      sawReturnDuringCallout = true;
  };
  // The short interval makes a second firing likely if the invalidation did not take effect.
  CF<CFRunLoopTimerRef> timer = schedule(probe, 0, 0.001);
  std::thread invalidator([&] {
    while (!entered)
      std::this_thread::yield();
    CFRunLoopTimerInvalidate(timer);
    invalidateReturned = true;
    EXPECT_EQ(probe.releases, 1); // released by the invalidating thread, once the callout is done
  });
  // Invalidation removes the loop's sole timer, so the run finishes long before its limit.
  EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 30.0, false), kCFRunLoopRunFinished);
  invalidator.join();
  EXPECT_FALSE(sawReturnDuringCallout);
  EXPECT_EQ(probe.firedAt.size(), 1u);
  EXPECT_EQ(probe.releases, 1);
}

TEST(RunLoop, AnotherThreadRunsItsOwnLoopNotTheMainOne)
{
  Probe probe;
  CF<CFRunLoopTimerRef> t = schedule(probe, 0, 0); // due at once, on the main loop
  CFRunLoopRunResult result = 0;
  std::thread([&] { result = CFRunLoopRunInMode(kCFRunLoopDefaultMode, 30.0, false); }).join();
  EXPECT_EQ(result, kCFRunLoopRunFinished); // its own loop holds no timers
  EXPECT_EQ(probe.firedAt.size(), 0u);
  // Shows that the timer was still waiting on the main loop after the other thread's run.
  EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 30.0, false), kCFRunLoopRunFinished);
  ASSERT_EQ(probe.firedOn.size(), 1u);
  EXPECT_EQ(probe.firedOn[0], getpid());
}

TEST(RunLoop, TimerContextIsRetainedOnceAndReleasedOnce)
{
  // Static because the callbacks are plain function pointers, so their lambdas cannot capture
  // locals. The reset in the next statement lets the test be repeated in one process.
  static int retains, releases;
  retains = releases = 0;
  CFRunLoopTimerContext context{0, &retains,
                                [](const void* info) {
                                  ++retains;
                                  return info;
                                },
                                [](const void*) { ++releases; }, nullptr};
  CFRunLoopTimerRef t = CFRunLoopTimerCreate(
    nullptr, 0, 0, 0, 0, [](CFRunLoopTimerRef, void*) {}, &context);
  EXPECT_EQ(retains, 1);
  CFRelease(t); // never invalidated: released when freed
  EXPECT_EQ(releases, 1);
  // A timer without a callout is refused.
  EXPECT_EQ(CFRunLoopTimerCreate(nullptr, 0, 0, 0, 0, nullptr, nullptr), nullptr);
}
