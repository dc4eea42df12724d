// Rendering must not allocate: this binary counts every operator new while a render runs.
#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "KORVAFixture.h"

namespace
{
// Limits the count to the measured stretch, since the test framework and the setup allocate as
// well.
std::atomic<bool> gCounting{false};
std::atomic<int> gAllocations{0};

void* CountedAlloc(std::size_t n)
{
  if (gCounting.load(std::memory_order_relaxed))
    gAllocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, but operator new must return a usable pointer even for size 0.
  if (void* p = std::malloc(n ? n : 1))
    return p;
  throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t n) { return CountedAlloc(n); }
void* operator new[](std::size_t n) { return CountedAlloc(n); }
// The replaced forms of new take memory from malloc, so the matching deletes must give it back
// through free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace korva::test
{

TEST_F(KORVAFixture, RenderingAllocatesNothing)
{
  inspect.ConnectChannels(2, 2);
  std::vector<double> inL(512, 0.25), inR(512, -0.25), outL(512), outR(512);
  double* ins[] = {inL.data(), inR.data()};
  double* outs[] = {outL.data(), outR.data()};

  for (int oversampling : {0, 1})
  {
    // Parameters are set before counting starts, so only the blocks and the reset are measured.
    Set(kOversampling, oversampling);
    Set(kLowMidGain, 3.);
    gAllocations = 0;
    gCounting = true;
    for (int i = 0; i < 4; ++i)
      plug->ProcessBlock(ins, outs, 512);
    plug->OnReset();
    // Counting stops before the check, because reporting a failure allocates.
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0) << "oversampling " << oversampling;
  }
}

} // namespace korva::test
