// What auhost counts on a thread while it is inside a render: heap calls, acquisitions of the
// platform's locks and blocking calls. The counters live here; the probes that feed them are
// the allocator and blocking-call interposers of the auhost executable (Interposer.cpp)
// and the platform's lock observer. Every function here is real-time safe: atomics only.
#pragma once

#include <cstddef>

namespace auhost::realtime
{

enum class Event
{
  kAllocation,   // malloc, calloc, realloc, the aligned allocations, operator new
  kFree,         // free, operator delete
  kLock,         // a platform lock (or the render gate's host mutex) about to be taken
  kBlockingCall, // a mutex, condition variable, semaphore, futex wait, sleep or yield
};

struct Counts
{
  long allocations = 0;
  long frees = 0;
  long locks = 0;
  long blockingCalls = 0;
  const char* firstBlockingCall = nullptr; // the name of the first one seen, if any
  size_t firstAllocationBytes = 0;         // the size the first allocation asked for

  long total() const { return allocations + frees + locks + blockingCalls; }
};

/** Marks the calling thread as rendering while it lives. Nests. [any-thread] */
class RenderScope
{
public:
  RenderScope() noexcept;
  ~RenderScope();
  RenderScope(const RenderScope&) = delete;
  RenderScope& operator=(const RenderScope&) = delete;
};

/** Whether the calling thread is inside a RenderScope. */
bool inRender() noexcept;

/** Counts the event when the calling thread is rendering; `what` names a blocking call and
 *  `bytes` an allocation's size, for the first one reported. */
void note(Event event, const char* what = nullptr, size_t bytes = 0) noexcept;

Counts counts() noexcept;
void resetCounts() noexcept;

/** Which probes feed the counters in this process. The interposer registers itself as the
 *  program starts; the lock observer is installed by observePlatformLocks(). */
struct Probes
{
  bool allocator = false;     // every heap call of the process reaches note()
  bool blockingCalls = false; // the blocking calls are interposed
  bool platformLocks = false; // the platform's lock observer is installed
};

Probes probes() noexcept;
void registerProbes(bool allocator, bool blockingCalls) noexcept;

/** Installs the platform lock observer that counts into note(). Idempotent. */
void observePlatformLocks() noexcept;

} // namespace auhost::realtime
