/*
 * Counts heap calls, platform locks and blocking calls made by a thread while it is rendering.
 * RenderScope raises and lowers a per-thread depth, and note() drops the events of a thread whose
 * depth is zero; the others land in atomic counters shared by the whole process. counts() reads
 * and resetCounts() clears these one at a time, so the figures belong together only while no
 * thread is rendering.
 */
#include "realtime/Probe.h"

#include <atomic>

#include <CoreFoundation/CFPlatformLockObserver.h>

namespace auhost::realtime
{

namespace
{

// Initial-exec: the allocator reads it, and must never reach the dynamic TLS machinery.
__attribute__((tls_model("initial-exec"))) thread_local int tRenderDepth = 0;

std::atomic<long> gAllocations{0}, gFrees{0}, gLocks{0}, gBlockingCalls{0};
std::atomic<const char*> gFirstBlockingCall{nullptr};
std::atomic<size_t> gFirstAllocationBytes{0};
std::atomic<bool> gAllocatorProbe{false}, gBlockingProbe{false}, gLockProbe{false};

void onPlatformLock(const void*) { note(Event::kLock); }

} // namespace

RenderScope::RenderScope() noexcept { ++tRenderDepth; }
RenderScope::~RenderScope() { --tRenderDepth; }

bool inRender() noexcept { return tRenderDepth > 0; }

void note(Event event, const char* what, size_t bytes) noexcept
{
  if (tRenderDepth <= 0)
    return;
  switch (event)
  {
    case Event::kAllocation:
      // fetch_add returns the old value, so only the call that moves the count from 0 to 1 records
      // its size.
      if (gAllocations.fetch_add(1, std::memory_order_relaxed) == 0)
        gFirstAllocationBytes.store(bytes, std::memory_order_relaxed);
      break;
    case Event::kFree: gFrees.fetch_add(1, std::memory_order_relaxed); break;
    case Event::kLock: gLocks.fetch_add(1, std::memory_order_relaxed); break;
    case Event::kBlockingCall:
    {
      gBlockingCalls.fetch_add(1, std::memory_order_relaxed);
      const char* none = nullptr;
      // Succeeds only while the slot is null, so the first name stays. The pointer itself is kept,
      // so `what` must outlive the counters, as a string literal does.
      gFirstBlockingCall.compare_exchange_strong(none, what, std::memory_order_relaxed);
      break;
    }
  }
}

Counts counts() noexcept
{
  Counts c;
  c.allocations = gAllocations.load(std::memory_order_relaxed);
  c.frees = gFrees.load(std::memory_order_relaxed);
  c.locks = gLocks.load(std::memory_order_relaxed);
  c.blockingCalls = gBlockingCalls.load(std::memory_order_relaxed);
  c.firstBlockingCall = gFirstBlockingCall.load(std::memory_order_relaxed);
  c.firstAllocationBytes = gFirstAllocationBytes.load(std::memory_order_relaxed);
  return c;
}

void resetCounts() noexcept
{
  gAllocations = 0;
  gFrees = 0;
  gLocks = 0;
  gBlockingCalls = 0;
  gFirstBlockingCall = nullptr;
  gFirstAllocationBytes = 0;
}

Probes probes() noexcept { return {gAllocatorProbe.load(), gBlockingProbe.load(), gLockProbe.load()}; }

void registerProbes(bool allocator, bool blockingCalls) noexcept
{
  gAllocatorProbe = allocator;
  gBlockingProbe = blockingCalls;
}

void observePlatformLocks() noexcept
{
  CFPlatformLockObserverSet(onPlatformLock);
  gLockProbe = true;
}

} // namespace auhost::realtime
