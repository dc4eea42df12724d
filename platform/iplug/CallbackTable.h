// Our own: the growing table of (id, proc, data) callbacks behind the Audio Unit wrapper's
// property listeners and render notifications.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <thread>

#include <MacTypes.h>

namespace iplug
{

/** Entries are added and removed on any number of host threads at once and called from any
 *  thread, the audio thread included; calling takes no lock, waits for nothing and allocates
 *  nothing.
 *
 *  The first kInlineCapacity slots are the table's own. Once they are all taken, Add allocates a
 *  segment as large as all the slots before it and publishes it with one compare-exchange (of two
 *  adds that grow the table at once, one publishes and the other drops its segment and uses that
 *  one). A segment is freed only with the table, so no slot moves and a call on another thread
 *  never meets freed memory; a call walks every slot of the segments published so far. At most
 *  kCapacity entries are held: a host that registers without end is refused, as it is when there
 *  is no memory for a segment, rather than given it all.
 *
 *  A slot goes free -> claimed -> live -> retiring -> free. One compare-exchange claims a free
 *  slot for Add, and one retires a live slot for Remove. Every call holds the slot's call count
 *  while it reads the entry and runs it, and a retiring slot is freed only once no other
 *  thread's call holds it, so an entry is never called after its Remove has returned, nor with
 *  the fields of an entry that reused its slot. The slot's generation grows each time it is
 *  freed, so an exchange made on a stale view of the slot fails.
 *
 *  A call may add and remove entries itself, its own included: Remove does not wait for the
 *  calls in progress on its own thread. Up to kCallers threads at once are told apart inside
 *  calls; a further thread calling at the same time must not remove, from inside a call, the
 *  entry it is being called for. Two threads that each remove, from inside a call, the entry the
 *  other is being called for wait for each other. */
template <class Proc>
class CallbackTable
{
public:
  /** The entries held without allocating. */
  static constexpr int kInlineCapacity = 32;
  /** The entries held at most. */
  static constexpr int kCapacity = 4096;
  static constexpr int kCallers = 16;

  CallbackTable() = default;
  /** [host-thread, once nothing calls the table any more] */
  ~CallbackTable();
  CallbackTable(const CallbackTable&) = delete;
  CallbackTable& operator=(const CallbackTable&) = delete;

  /** Registers an entry, growing the table when it is full; false when it holds kCapacity entries
   *  or there is no memory for more. [host-thread] */
  bool Add(UInt32 id, Proc proc, void* data) noexcept;
  /** Removes the matching entries, with `matchData` only those with `data`, and returns once
   *  none of them can be called any more: it waits for their calls in progress on other
   *  threads. [any-thread, on the audio thread only from inside a call] */
  void Remove(UInt32 id, Proc proc, bool matchData, void* data) noexcept;
  /** Calls f(proc, data) for every entry registered under `id`. [any-thread, real-time safe] */
  template <class F>
  void ForEach(UInt32 id, F&& f) noexcept;

private:
  using State = std::uint32_t; // generation * kGeneration + phase

  static constexpr State kFree = 0;
  static constexpr State kClaimed = 1;
  static constexpr State kLive = 2;
  static constexpr State kRetiring = 3;
  static constexpr State kPhase = 3;
  static constexpr State kGeneration = 4;

  static constexpr State With(State state, State phase) noexcept { return (state & ~kPhase) | phase; }

  // Segment 0 is mSlots; segment k > 0 is allocated and holds kInlineCapacity << (k - 1) slots,
  // as many as all the segments before it. A slot's index counts across the segments.
  static constexpr int kSegments = 8;
  static_assert((kInlineCapacity << (kSegments - 1)) == kCapacity);
  static constexpr int SegmentSize(int k) noexcept { return k == 0 ? kInlineCapacity : kInlineCapacity << (k - 1); }
  static constexpr int SegmentStart(int k) noexcept { return k == 0 ? 0 : SegmentSize(k); }

  struct Slot
  {
    std::atomic<State> state{kFree};
    std::atomic<std::uint32_t> calls{0};
    std::atomic<Proc> proc{nullptr};
    std::atomic<UInt32> id{0};
    std::atomic<void*> data{nullptr};
  };

  /** A thread inside ForEach and the slot whose entry it is calling; read back only by that
   *  thread, from a Remove made inside the call. */
  struct Caller
  {
    std::atomic<std::thread::id> thread{};
    std::atomic<int> slot{-1};
  };

  bool Matches(const Slot& slot, UInt32 id, Proc proc, bool matchData, void* data) const noexcept
  {
    return slot.proc.load(std::memory_order_relaxed) == proc && slot.id.load(std::memory_order_relaxed) == id &&
           (!matchData || slot.data.load(std::memory_order_relaxed) == data);
  }
  /** Segment k, or null while it is not yet published. Segments are published in order. */
  Slot* Segment(int k) noexcept;
  /** Publishes segment k, or takes the one another thread just published; null without memory. */
  Slot* Grow(int k) noexcept;
  /** Calls f(slot, index) for every slot of the segments published so far, in index order. */
  template <class F>
  void EachSlot(F&& f) noexcept;
  Caller* ClaimCaller() noexcept;
  /** The calls of slot `index` in progress on this thread. */
  std::uint32_t OwnCalls(int index) const noexcept;
  /** Waits for the other threads' calls of a slot this thread retired, then frees it. */
  void Retire(Slot& slot, int index, State retiring) noexcept;

  Slot mSlots[kInlineCapacity];
  std::atomic<Slot*> mSegments[kSegments - 1]{}; // segments 1 to kSegments - 1
  Caller mCallers[kCallers];
};

template <class Proc>
CallbackTable<Proc>::~CallbackTable()
{
  for (std::atomic<Slot*>& segment : mSegments)
    delete[] segment.load(std::memory_order_relaxed);
}

template <class Proc>
bool CallbackTable<Proc>::Add(UInt32 id, Proc proc, void* data) noexcept
{
  for (int k = 0; k < kSegments; ++k)
  {
    Slot* slots = Segment(k);
    if (!slots && !(slots = Grow(k)))
      return false;
    for (int i = 0; i < SegmentSize(k); ++i)
    {
      Slot& slot = slots[i];
      State state = slot.state.load(std::memory_order_relaxed);
      if ((state & kPhase) != kFree ||
          !slot.state.compare_exchange_strong(state, With(state, kClaimed), std::memory_order_acquire,
                                              std::memory_order_relaxed))
        continue; // taken, or just taken by another thread
      slot.id.store(id, std::memory_order_relaxed);
      slot.data.store(data, std::memory_order_relaxed);
      slot.proc.store(proc, std::memory_order_relaxed);
      slot.state.store(With(state, kLive), std::memory_order_release);
      return true;
    }
  }
  return false;
}

template <class Proc>
typename CallbackTable<Proc>::Slot* CallbackTable<Proc>::Segment(int k) noexcept
{
  return k == 0 ? mSlots : mSegments[k - 1].load(std::memory_order_acquire);
}

template <class Proc>
typename CallbackTable<Proc>::Slot* CallbackTable<Proc>::Grow(int k) noexcept
{
  Slot* const fresh = new (std::nothrow) Slot[static_cast<std::size_t>(SegmentSize(k))];
  if (!fresh)
    return nullptr;
  Slot* published = nullptr;
  if (mSegments[k - 1].compare_exchange_strong(published, fresh, std::memory_order_acq_rel, std::memory_order_acquire))
    return fresh;
  delete[] fresh;
  return published;
}

template <class Proc>
template <class F>
void CallbackTable<Proc>::EachSlot(F&& f) noexcept
{
  for (int k = 0; k < kSegments; ++k)
  {
    Slot* const slots = Segment(k);
    if (!slots)
      return;
    for (int i = 0; i < SegmentSize(k); ++i)
      f(slots[i], SegmentStart(k) + i);
  }
}

template <class Proc>
void CallbackTable<Proc>::Remove(UInt32 id, Proc proc, bool matchData, void* data) noexcept
{
  EachSlot([&](Slot& slot, int i) {
    State state = slot.state.load(std::memory_order_acquire);
    for (;;)
    {
      const State phase = state & kPhase;
      // The fields are those of the state read only if the state is still the same afterwards:
      // the exchange below, or the wait, checks that.
      if ((phase != kLive && phase != kRetiring) || !Matches(slot, id, proc, matchData, data))
        break;
      if (phase == kRetiring)
      {
        // Another thread is removing this entry: it is gone once that thread has freed the
        // slot. That thread waits for this one's calls, so this one must not wait for it then.
        if (OwnCalls(i) == 0)
          while (slot.state.load(std::memory_order_acquire) == state)
            std::this_thread::yield();
        break;
      }
      if (slot.state.compare_exchange_weak(state, With(state, kRetiring), std::memory_order_seq_cst,
                                           std::memory_order_acquire))
      {
        Retire(slot, i, With(state, kRetiring));
        break;
      }
    }
  });
}

template <class Proc>
void CallbackTable<Proc>::Retire(Slot& slot, int index, State retiring) noexcept
{
  // A call that counted itself before the slot was retired is waited for; one that counts
  // itself afterwards sees the slot retiring and leaves the entry alone.
  const std::uint32_t own = OwnCalls(index);
  while (slot.calls.load(std::memory_order_seq_cst) > own)
    std::this_thread::yield();
  slot.state.store(With(retiring, kFree) + kGeneration, std::memory_order_release);
}

template <class Proc>
template <class F>
void CallbackTable<Proc>::ForEach(UInt32 id, F&& f) noexcept
{
  Caller* caller = nullptr;
  bool callerClaimed = false;
  EachSlot([&](Slot& slot, int i) {
    if ((slot.state.load(std::memory_order_relaxed) & kPhase) != kLive || slot.id.load(std::memory_order_relaxed) != id)
      return; // a first look, before counting this call
    if (!callerClaimed)
    {
      caller = ClaimCaller();
      callerClaimed = true;
    }
    slot.calls.fetch_add(1, std::memory_order_seq_cst);
    if ((slot.state.load(std::memory_order_seq_cst) & kPhase) == kLive)
    {
      const Proc proc = slot.proc.load(std::memory_order_relaxed);
      void* const data = slot.data.load(std::memory_order_relaxed);
      if (slot.id.load(std::memory_order_relaxed) == id)
      {
        if (caller)
          caller->slot.store(i, std::memory_order_relaxed);
        f(proc, data);
        if (caller)
          caller->slot.store(-1, std::memory_order_relaxed);
      }
    }
    slot.calls.fetch_sub(1, std::memory_order_release);
  });
  if (caller)
    caller->thread.store(std::thread::id(), std::memory_order_release);
}

template <class Proc>
typename CallbackTable<Proc>::Caller* CallbackTable<Proc>::ClaimCaller() noexcept
{
  const std::thread::id self = std::this_thread::get_id();
  for (Caller& caller : mCallers)
  {
    std::thread::id none;
    if (caller.thread.load(std::memory_order_relaxed) == none &&
        caller.thread.compare_exchange_strong(none, self, std::memory_order_acquire, std::memory_order_relaxed))
      return &caller;
  }
  return nullptr;
}

template <class Proc>
std::uint32_t CallbackTable<Proc>::OwnCalls(int index) const noexcept
{
  const std::thread::id self = std::this_thread::get_id();
  std::uint32_t n = 0;
  for (const Caller& caller : mCallers)
    n += caller.thread.load(std::memory_order_relaxed) == self && caller.slot.load(std::memory_order_relaxed) == index;
  return n;
}

} // namespace iplug
