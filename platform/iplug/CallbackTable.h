// Our own: the fixed table of (id, proc, data) callbacks behind the Audio Unit wrapper's property
// listeners and render notifications.
#pragma once

#include <atomic>

#include <MacTypes.h>

namespace iplug
{

/** Registered on host threads, called from any thread, the audio thread included, without a
 *  lock or an allocation. */
template <class Proc>
class CallbackTable
{
public:
  static constexpr int kCapacity = 32;

  /** Registers an entry; false when the table is full. [host-thread] */
  bool Add(UInt32 id, Proc proc, void* data) noexcept;
  /** Removes the matching entries; with `matchData` only those with `data`. [host-thread] */
  void Remove(UInt32 id, Proc proc, bool matchData, void* data) noexcept;
  /** Calls f(proc, data) for every entry registered under `id`. [any-thread, real-time safe] */
  template <class F>
  void ForEach(UInt32 id, F&& f) const noexcept;

private:
  struct Slot
  {
    std::atomic<Proc> proc{nullptr};
    std::atomic<UInt32> id{0};
    std::atomic<void*> data{nullptr};
  };
  Slot mSlots[kCapacity];
};

template <class Proc>
bool CallbackTable<Proc>::Add(UInt32 id, Proc proc, void* data) noexcept
{
  for (Slot& slot : mSlots)
  {
    if (slot.proc.load(std::memory_order_acquire) == nullptr)
    {
      slot.id.store(id, std::memory_order_relaxed);
      slot.data.store(data, std::memory_order_relaxed);
      slot.proc.store(proc, std::memory_order_release);
      return true;
    }
  }
  return false;
}

template <class Proc>
void CallbackTable<Proc>::Remove(UInt32 id, Proc proc, bool matchData, void* data) noexcept
{
  for (Slot& slot : mSlots)
  {
    if (slot.proc.load(std::memory_order_acquire) == proc && slot.id.load(std::memory_order_relaxed) == id &&
        (!matchData || slot.data.load(std::memory_order_relaxed) == data))
      slot.proc.store(nullptr, std::memory_order_release);
  }
}

template <class Proc>
template <class F>
void CallbackTable<Proc>::ForEach(UInt32 id, F&& f) const noexcept
{
  for (const Slot& slot : mSlots)
  {
    const Proc proc = slot.proc.load(std::memory_order_acquire);
    if (proc && slot.id.load(std::memory_order_relaxed) == id)
      f(proc, slot.data.load(std::memory_order_relaxed));
  }
}

} // namespace iplug
