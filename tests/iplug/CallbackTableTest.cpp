// The callback table with real threads: host threads adding and removing at once while another
// thread calls the entries.
#include <algorithm>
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
    int trials;
  };
  // Up to the table's own room, then past it, so that adds race to grow it.
  const Case cases[] = {{2, 12, 300}, {4, 8, 300}, {8, 4, 300}, {2, 40, 100}, {4, 30, 100}, {8, 40, 50}};
  for (const Case& c : cases)
  {
    const int n = c.threads * c.perThread;
    int lost = 0, refused = 0;
    for (int trial = 0; trial < c.trials; ++trial)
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
    }
    EXPECT_EQ(lost, 0) << c.threads << " threads adding " << c.perThread << " entries each";
    EXPECT_EQ(refused, 0) << c.threads << " threads adding " << c.perThread << " entries each";
  }
}

TEST(CallbackTable, HoldsUpToItsCapacityThenRefusesUntilAnEntryGoes)
{
  Table table;
  std::vector<char> datas(Table::kCapacity);
  int refused = 0;
  for (int i = 0; i < Table::kCapacity; ++i)
    refused += !table.Add(static_cast<UInt32>(i), &Nothing, &datas[static_cast<size_t>(i)]);
  EXPECT_EQ(refused, 0);
  EXPECT_FALSE(table.Add(0, &Nothing, nullptr)) << "a full table took another entry";

  // Each entry is found under its own id only, wherever it landed.
  for (const int i : {0, Table::kInlineCapacity - 1, Table::kInlineCapacity, Table::kCapacity - 1})
  {
    std::vector<void*> found;
    table.ForEach(static_cast<UInt32>(i), [&](Proc, void* data) { found.push_back(data); });
    EXPECT_EQ(found, std::vector<void*>{&datas[static_cast<size_t>(i)]}) << "id " << i;
  }

  table.Remove(Table::kCapacity - 5, &Nothing, false, nullptr);
  EXPECT_TRUE(table.Add(Table::kCapacity, &Nothing, nullptr)) << "a freed slot was not reused";
  EXPECT_FALSE(table.Add(0, &Nothing, nullptr));
  int calls = 0;
  table.ForEach(Table::kCapacity - 5, [&](Proc, void*) { ++calls; });
  table.ForEach(Table::kCapacity, [&](Proc, void*) { ++calls; });
  EXPECT_EQ(calls, 1);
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

TEST(CallbackTable, GrowingWhileOtherThreadsCallNeverCallsAStaleOrRemovedEntry)
{
  constexpr int kHosts = 4;
  constexpr int kPerHost = 60; // 240 entries: the table grows three times while it is called
  constexpr int kCallers = 2;
  constexpr Proc kProcs[kHosts] = {&Check<1>, &Check<2>, &Check<3>, &Check<4>};
  gCalls = 0;
  gWrongData = 0;
  gCallsAfterRemove = 0;
  int refused = 0, lost = 0;
  for (int trial = 0; trial < 20; ++trial)
  {
    Table table;
    auto pool = std::make_unique<Registration[]>(kHosts * kPerHost);
    auto registration = [&](int h, int k) -> Registration& { return pool[static_cast<size_t>(h * kPerHost + k)]; };
    std::atomic<bool> stop{false};
    std::atomic<int> calling{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c)
      callers.emplace_back([&] {
        for (bool first = true; !stop.load(); first = false)
        {
          for (UInt32 id = 0; id < kHosts; ++id)
            CallAll(table, id);
          if (first)
            ++calling;
        }
      });
    while (calling.load() < kCallers)
      std::this_thread::yield();

    std::atomic<int> refusedNow{0};
    RunTogether(kHosts, [&](int h) {
      for (int k = 0; k < kPerHost; ++k)
      {
        registration(h, k).owner = h + 1;
        refusedNow += !table.Add(static_cast<UInt32>(h), kProcs[h], &registration(h, k));
      }
    });
    refused += refusedNow;
    for (int h = 0; h < kHosts; ++h)
    {
      std::vector<int> seen(kPerHost, 0);
      table.ForEach(static_cast<UInt32>(h), [&](Proc proc, void* data) {
        const auto k = static_cast<Registration*>(data) - &registration(h, 0);
        if (proc == kProcs[h] && k >= 0 && k < kPerHost)
          ++seen[static_cast<size_t>(k)];
      });
      lost += kPerHost - static_cast<int>(std::count(seen.begin(), seen.end(), 1));
    }
    RunTogether(kHosts, [&](int h) {
      for (int k = 0; k < kPerHost; ++k)
      {
        table.Remove(static_cast<UInt32>(h), kProcs[h], true, &registration(h, k));
        registration(h, k).removed = true;
      }
    });
    stop = true;
    for (std::thread& caller : callers)
      caller.join();
  }

  EXPECT_EQ(refused, 0);
  EXPECT_EQ(lost, 0);
  EXPECT_GT(gCalls.load(), 0) << "the entries were never called: the test shows nothing";
  EXPECT_EQ(gWrongData.load(), 0);
  EXPECT_EQ(gCallsAfterRemove.load(), 0);
}

TEST(CallbackTable, ACallRemovesItsOwnEntryWithoutWaitingForItself)
{
  // With the entry in the table's own room, and in room the table grew.
  for (const int before : {0, 40, 300})
  {
    Table table;
    for (int i = 0; i < before; ++i)
      ASSERT_TRUE(table.Add(2, &Nothing, nullptr)) << i;
    SelfRemover remover{&table};
    ASSERT_TRUE(table.Add(1, &SelfRemover::Proc, &remover));
    CallAll(table, 1);
    CallAll(table, 1);
    EXPECT_EQ(remover.calls, 1) << before << " entries before it";

    // Two threads in the same call at once, each removing the entry from inside it.
    TwoInOne both{&table};
    ASSERT_TRUE(table.Add(1, &TwoInOne::Proc, &both));
    RunTogether(2, [&](int) { CallAll(table, 1); });
    EXPECT_EQ(both.calls.load(), 2) << before << " entries before it";
    CallAll(table, 1);
    EXPECT_EQ(both.calls.load(), 2) << before << " entries before it";
  }
}
