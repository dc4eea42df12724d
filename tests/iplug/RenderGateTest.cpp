/*
 * Exercises a gate between a render thread and a host thread, both of which use scope objects. A
 * render tries to enter and learns at once whether it did, while a reconfiguration holds the gate
 * until its scope ends. The tests cover a refused render, the locks each side takes, and a refused
 * render that outlives the scope that refused it.
 */
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <CoreFoundation/CFPlatformLockObserver.h>
#include <gtest/gtest.h>

#include "RenderGate.h"

using iplug::RenderGate;

namespace
{

std::atomic<int> gLocks{0};
void CountLocks(const void*) { ++gLocks; }

} // namespace

TEST(RenderGate, ARenderDuringAReconfigurationIsTurnedAwayWithoutWaiting)
{
  RenderGate gate;
  {
    RenderGate::Render render(gate);
    EXPECT_TRUE(render.Entered());
    EXPECT_TRUE(gate.IsRendering());
  }
  EXPECT_FALSE(gate.IsRendering());

  RenderGate::Reconfigure hold(gate);
  // Starts as true so that only the refused render can make it false; the join makes the plain
  // bool readable here.
  bool entered = true;
  std::thread audio([&] {
    RenderGate::Render render(gate);
    entered = render.Entered();
  });
  audio.join();
  EXPECT_FALSE(entered);
}

TEST(RenderGate, OnlyTheHostSideTakesALockAndTheObserverSeesIt)
{
  RenderGate gate;
  gLocks = 0;
  CFPlatformLockObserverSet(CountLocks);
  {
    RenderGate::Render render(gate);
  }
  const int byRender = gLocks;
  {
    RenderGate::Reconfigure hold(gate);
    // Nesting on one thread must not deadlock, and it is reported as a second lock, hence the
    // count of 2.
    RenderGate::Reconfigure nested(gate); // the same host thread again
  }
  // The observer is global, so it is removed before later tests take locks.
  CFPlatformLockObserverSet(nullptr);
  EXPECT_EQ(byRender, 0);
  EXPECT_EQ(gLocks, 2);
}

TEST(RenderGate, ARenderTurnedAwayDoesNotHoldOffTheNextReconfiguration)
{
  RenderGate gate;
  std::promise<void> rendered, release;
  std::thread audio;
  {
    RenderGate::Reconfigure first(gate);
    audio = std::thread([&] {
      RenderGate::Render turnedAway(gate); // still writing its silence while the host goes on
      rendered.set_value();
      release.get_future().wait();
    });
    rendered.get_future().wait();
  }

  // A host thread reconfigures again while that render is still in its scope.
  auto second = std::async(std::launch::async, [&] { RenderGate::Reconfigure hold(gate); });
  // The time limit turns a reconfiguration that waits for the refused render into a failure
  // instead of a hang.
  const bool done = second.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  // This must come before both waits: the audio thread ends its render only after the release.
  release.set_value();
  audio.join();
  second.wait();
  EXPECT_TRUE(done) << "the reconfiguration waited for a render that never entered";
}
