// The lock observer: every acquisition of a platform lock reaches it on the acquiring thread,
// and nothing does once it is removed.
#include <AudioUnit/AudioComponent.h>
#include <CoreFoundation/CFPlatformLockObserver.h>
#include <CoreFoundation/CFRunLoop.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{

std::atomic<int> gCalls{0};
std::atomic<const void*> gLastLock{nullptr};
thread_local int tCalls = 0;

void countingObserver(const void* lock)
{
  ++gCalls;
  ++tCalls;
  gLastLock = lock;
}

// Removes the observer whatever the test does.
struct Observing
{
  Observing()
  {
    gCalls = 0;
    tCalls = 0;
    CFPlatformLockObserverSet(countingObserver);
  }
  ~Observing() { CFPlatformLockObserverSet(nullptr); }
};

} // namespace

TEST(LockObserver, SeesTheRegistryLocksOnTheAcquiringThreadAndNothingOnceRemoved)
{
  {
    Observing observing;
    AudioComponentCount(nullptr); // the component registry's lock
    EXPECT_GT(tCalls, 0);

    const int mine = tCalls, before = gCalls;
    int theirs = 0;
    std::thread other([&] {
      CFRunLoopStop(CFRunLoopGetMain()); // the run loops' lock
      theirs = tCalls;
    });
    other.join();
    EXPECT_GT(theirs, 0);
    EXPECT_EQ(gCalls - before, theirs);
    EXPECT_EQ(tCalls, mine);
  }
  const int after = gCalls;
  AudioComponentCount(nullptr);
  EXPECT_EQ(gCalls, after);
}

TEST(LockObserver, WillAcquireReportsTheGivenLock)
{
  int lock = 0;
  CFPlatformLockWillAcquire(&lock); // no observer: nothing happens
  Observing observing;
  CFPlatformLockWillAcquire(&lock);
  EXPECT_EQ(gCalls, 1);
  EXPECT_EQ(gLastLock, &lock);
}
