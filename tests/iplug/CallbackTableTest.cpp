// The callback table with real threads: host threads adding and removing at once while another
// thread calls the entries.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CallbackTable.h"

namespace
{

using Proc = void (*)(void*);
using Table = iplug::CallbackTable<Proc>;

void Nothing(void*) {}

/** Takes a moment without leaving the thread. */
void Pause(int n)
{
  std::atomic<int> spin{0};
  while (spin.fetch_add(1, std::memory_order_relaxed) < n)
  {
  }
}

void CallAll(Table& table, UInt32 id)
{
  table.ForEach(id, [](Proc proc, void* data) { proc(data); });
}

/** Runs f(0) .. f(n - 1) on n threads that start together. */
template <class F>
void RunTogether(int n, F f)
{
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < n; ++t)
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < n)
        std::this_thread::yield();
      f(t);
    });
  for (std::thread& thread : threads)
    thread.join();
}

/** An entry's user data: which proc it was registered with, and whether its removal returned. */
struct Registration
{
  std::atomic<int> owner{0};
  std::atomic<bool> removed{false};
};

std::atomic<int> gCalls{0};
std::atomic<int> gWrongData{0};
std::atomic<int> gCallsAfterRemove{0};

/** Checks that it is called with its own entry's data, takes a moment, and checks that the
 *  entry's removal has not returned meanwhile. */
template <int Owner>
void Check(void* data)
{
  auto* r = static_cast<Registration*>(data);
  ++gCalls;
  if (r->owner.load() != Owner)
    ++gWrongData;
  Pause(200);
  if (r->removed.load())
    ++gCallsAfterRemove;
}

struct SelfRemover
{
  Table* table;
  int calls = 0;

  static void Proc(void* data)
  {
    auto* self = static_cast<SelfRemover*>(data);
    ++self->calls;
    self->table->Remove(1, &SelfRemover::Proc, true, self);
  }
};

/** Waits (up to a few seconds) until a second thread is inside the same call, then removes itself. */
struct TwoInOne
{
  Table* table;
  std::atomic<int> calls{0};

  static void Proc(void* data)
  {
    auto* self = static_cast<TwoInOne*>(data);
    ++self->calls;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (self->calls.load() < 2 && std::chrono::steady_clock::now() < deadline)
    {
    }
    self->table->Remove(1, &TwoInOne::Proc, true, self);
  }
};

} // namespace

TEST(CallbackTable, AddsFromManyHostThreadsAtOnceAllLand)
{
  struct Case
  {
    int threads;
    int perThread;
  };
  const Case cases[] = {{2, 12}, {4, 8}, {8, 4}};
  for (const Case& c : cases)
  {
    const int n = c.threads * c.perThread;
    int lost = 0, refused = 0, overfilled = 0;
    for (int trial = 0; trial < 300; ++trial)
    {
      Table table;
      std::vector<char> datas(static_cast<size_t>(n));
      std::atomic<int> refusedNow{0};
      RunTogether(c.threads, [&](int t) {
        for (int k = 0; k < c.perThread; ++k)
          if (!table.Add(7, &Nothing, &datas[static_cast<size_t>(t * c.perThread + k)]))
            ++refusedNow;
      });
      std::vector<int> seen(static_cast<size_t>(n), 0);
      table.ForEach(7, [&](Proc, void* data) { ++seen[static_cast<size_t>(static_cast<char*>(data) - datas.data())]; });
      for (int s : seen)
        lost += s != 1;
      refused += refusedNow;
      if (n == Table::kCapacity)
        overfilled += table.Add(7, &Nothing, nullptr);
    }
    EXPECT_EQ(lost, 0) << c.threads << " threads adding " << c.perThread << " entries each";
    EXPECT_EQ(refused, 0) << c.threads << " threads adding " << c.perThread << " entries each";
    EXPECT_EQ(overfilled, 0) << "a full table took another entry";
  }
}

TEST(CallbackTable, ARemovedEntryIsNotCalledOnceRemoveReturnsNorEverWithAnotherEntrysData)
{
  constexpr int kHosts = 2;
  constexpr int kRounds = 3000;
  gCalls = 0;
  gWrongData = 0;
  gCallsAfterRemove = 0;
  Table table;
  std::vector<std::unique_ptr<Registration[]>> pools;
  for (int h = 0; h < kHosts; ++h)
    pools.push_back(std::make_unique<Registration[]>(kRounds));

  std::atomic<bool> stop{false};
  std::atomic<bool> calling{false};
  std::thread audio([&] {
    while (!stop.load())
    {
      CallAll(table, 0);
      calling = true;
    }
  });
  // The hosts start once the audio thread is calling, or on a loaded machine they could be
  // done before it ever looked at the table.
  while (!calling.load())
    std::this_thread::yield();
  RunTogether(kHosts, [&](int h) {
    for (int i = 0; i < kRounds; ++i)
    {
      Registration& r = pools[static_cast<size_t>(h)][i];
      const bool a = (i + h) % 2 == 0;
      r.owner = a ? 1 : 2;
      const Proc proc = a ? &Check<1> : &Check<2>;
      table.Add(0, proc, &r);
      Pause(500);
      table.Remove(0, proc, true, &r);
      r.removed = true;
    }
  });
  stop = true;
  audio.join();

  EXPECT_GT(gCalls.load(), 0) << "the entries were never called: the test shows nothing";
  EXPECT_EQ(gWrongData.load(), 0);
  EXPECT_EQ(gCallsAfterRemove.load(), 0);
}

TEST(CallbackTable, ACallRemovesItsOwnEntryWithoutWaitingForItself)
{
  Table table;
  SelfRemover remover{&table};
  ASSERT_TRUE(table.Add(1, &SelfRemover::Proc, &remover));
  CallAll(table, 1);
  CallAll(table, 1);
  EXPECT_EQ(remover.calls, 1);

  // Two threads in the same call at once, each removing the entry from inside it.
  TwoInOne both{&table};
  ASSERT_TRUE(table.Add(1, &TwoInOne::Proc, &both));
  RunTogether(2, [&](int) { CallAll(table, 1); });
  EXPECT_EQ(both.calls.load(), 2);
  CallAll(table, 1);
  EXPECT_EQ(both.calls.load(), 2);
}
