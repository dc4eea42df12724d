// Stands in for iPlug2's IPlugQueue: a fixed-size queue that carries values from any thread
// (the audio thread included) to one consumer. Ours is a bounded multi-producer queue, since
// host threads and the audio thread both push parameter changes.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <type_traits>

namespace iplug
{

/** Bounded lock-free queue (sequence-numbered cells). Push never blocks and never allocates:
 *  it fails when the queue is full. Capacity is rounded up to a power of two. */
template <class T>
class IPlugQueue
{
  static_assert(std::is_trivially_copyable_v<T>);

public:
  explicit IPlugQueue(size_t capacity)
  {
    size_t n = 1;
    while (n < capacity)
      n <<= 1;
    mMask = n - 1;
    mCells = std::make_unique<Cell[]>(n);
    for (size_t i = 0; i < n; ++i)
      mCells[i].seq.store(i, std::memory_order_relaxed);
  }

  /** [any-thread, real-time safe] false when full. */
  bool Push(const T& value) noexcept
  {
    size_t pos = mEnqueue.load(std::memory_order_relaxed);
    for (;;)
    {
      Cell& cell = mCells[pos & mMask];
      const size_t seq = cell.seq.load(std::memory_order_acquire);
      const auto diff = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos);
      if (diff == 0)
      {
        if (mEnqueue.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed))
        {
          cell.value = value;
          cell.seq.store(pos + 1, std::memory_order_release);
          return true;
        }
      }
      else if (diff < 0)
      {
        return false;
      }
      else
      {
        pos = mEnqueue.load(std::memory_order_relaxed);
      }
    }
  }

  /** [any-thread, one consumer at a time] false when empty. */
  bool Pop(T& value) noexcept
  {
    size_t pos = mDequeue.load(std::memory_order_relaxed);
    for (;;)
    {
      Cell& cell = mCells[pos & mMask];
      const size_t seq = cell.seq.load(std::memory_order_acquire);
      const auto diff = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos + 1);
      if (diff == 0)
      {
        if (mDequeue.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed))
        {
          value = cell.value;
          cell.seq.store(pos + mMask + 1, std::memory_order_release);
          return true;
        }
      }
      else if (diff < 0)
      {
        return false;
      }
      else
      {
        pos = mDequeue.load(std::memory_order_relaxed);
      }
    }
  }

private:
  struct Cell
  {
    std::atomic<size_t> seq;
    T value;
  };

  std::unique_ptr<Cell[]> mCells;
  size_t mMask = 0;
  std::atomic<size_t> mEnqueue{0};
  std::atomic<size_t> mDequeue{0};
};

} // namespace iplug
