/*
 * Checks a bounded queue from one thread, for order and for refusal when full, and then with four
 * threads pushing at once before a single drain.
 */
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "IPlugQueue.h"

using iplug::IPlugQueue;

TEST(IPlugQueue, FifoAndBounded)
{
  IPlugQueue<int> q(4);
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(q.Push(i));
  EXPECT_FALSE(q.Push(99));
  int v = -1;
  for (int i = 0; i < 4; ++i)
  {
    ASSERT_TRUE(q.Pop(v));
    EXPECT_EQ(v, i);
  }
  EXPECT_FALSE(q.Pop(v));
}

TEST(IPlugQueue, ManyProducersLoseNothingThatFitted)
{
  // The 16384 slots hold all 4 * 4000 = 16000 values, since nothing is popped until the producers
  // are joined.
  IPlugQueue<int> q(1 << 14);
  constexpr int kPerThread = 4000;
  std::vector<std::thread> producers;
  for (int t = 0; t < 4; ++t)
    producers.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i)
        ASSERT_TRUE(q.Push(t * kPerThread + i));
    });
  for (auto& p : producers)
    p.join();

  std::set<int> seen;
  int v;
  while (q.Pop(v))
    seen.insert(v);
  // The values t * 4000 + i are distinct, so one lost value makes the set smaller.
  EXPECT_EQ(seen.size(), 4u * kPerThread);
}
