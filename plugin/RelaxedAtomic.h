// A value shared between threads without a lock: written whole by one thread, read whole by
// another, with no ordering against anything else. On x86-64 each access is the single plain
// load or store the chain relies on, and the program stays free of data races.
#pragma once

#include <atomic>

namespace korva
{

/** Reads and writes are [any-thread]. */
template <class T>
class RelaxedAtomic
{
public:
  constexpr RelaxedAtomic() noexcept = default;
  constexpr RelaxedAtomic(T value) noexcept
    : mValue(value)
  {
  }

  operator T() const noexcept { return mValue.load(std::memory_order_relaxed); }
  RelaxedAtomic& operator=(T value) noexcept
  {
    mValue.store(value, std::memory_order_relaxed);
    return *this;
  }

  RelaxedAtomic(const RelaxedAtomic&) = delete;
  RelaxedAtomic& operator=(const RelaxedAtomic&) = delete;

private:
  std::atomic<T> mValue{};
};

} // namespace korva
