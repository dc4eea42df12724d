#include <atomic>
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
    RenderGate::Reconfigure nested(gate); // the same host thread again
  }
  CFPlatformLockObserverSet(nullptr);
  EXPECT_EQ(byRender, 0);
  EXPECT_EQ(gLocks, 2);
}
