// Calling a unit's methods on either road: the factory interface's Lookup, or an entry point
// given a ComponentParameters block on the stack. Real-time safe: no allocation, no lock.
// Internal to libkorva_apple.
#pragma once

#include <AudioUnit/AUComponent.h>
#include <CoreServices/Components.h>

#include "ComponentRegistry.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace apple::detail
{

// A ComponentParameters block with room for N argument slots and the instance slot.
template <size_t N>
struct ParamBlock
{
  UInt8 flags;
  UInt8 paramSize;
  SInt16 what;
  UInt32 padding;
  long params[N + 1];
};
static_assert(offsetof(ParamBlock<0>, params) == offsetof(ComponentParameters, params));
static_assert(offsetof(ParamBlock<0>, what) == offsetof(ComponentParameters, what));

// One argument in its long slot, as Components.h documents.
template <class T>
long toSlot(T value) noexcept
{
  if constexpr (std::is_same_v<T, Float32>)
  {
    long slot = 0;
    std::memcpy(&slot, &value, sizeof value);
    return slot;
  }
  else if constexpr (std::is_pointer_v<T>)
  {
    return reinterpret_cast<long>(value);
  }
  else
  {
    static_assert(std::is_integral_v<T>, "arguments are integers, Float32 or pointers");
    return static_cast<long>(value);
  }
}

// Calls entry for one selector: the arguments in reverse order, then the instance.
template <class... Args>
ComponentResult callEntry(ComponentRoutineUPP entry, ComponentInstanceRecord* record, SInt16 what, Handle storage,
                          Args... args) noexcept
{
  constexpr size_t n = sizeof...(Args);
  ParamBlock<n> block{};
  block.paramSize = static_cast<UInt8>(n * sizeof(long));
  block.what = what;
  [[maybe_unused]] size_t slot = n;
  ((block.params[--slot] = toSlot(args)), ...);
  block.params[n] = reinterpret_cast<long>(record);
  return entry(reinterpret_cast<ComponentParameters*>(&block), storage);
}

// Calls the unit's method for selector on whichever road it was opened.
template <class Proc, class... Args>
OSStatus dispatch(AudioUnit unit, SInt16 selector, Args... args) noexcept
{
  ComponentInstanceRecord* record = liveRecord(unit);
  if (!record)
    return unit ? static_cast<OSStatus>(badComponentInstance) : static_cast<OSStatus>(kAudio_ParamError);
  if (record->iface)
  {
    AudioComponentMethod method = record->iface->Lookup(selector);
    if (!method)
      return badComponentSelector;
    return reinterpret_cast<Proc>(method)(record->iface, args...);
  }
  return callEntry(record->entry, record, selector, record->storage.load(std::memory_order_relaxed), args...);
}

} // namespace apple::detail
