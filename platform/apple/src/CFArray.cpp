// CFArray: a vector of values with the caller's retain/release/equal callbacks.
#include <CoreFoundation/CFArray.h>

#include "CFObject.h"

#include <vector>

using namespace apple::cf;

namespace
{

const void* retainType(CFAllocatorRef, const void* value) { return CFRetain(value); }
void releaseType(CFAllocatorRef, const void* value) { CFRelease(value); }

} // namespace

extern "C" const CFArrayCallBacks kCFTypeArrayCallBacks = {0, retainType, releaseType, nullptr, CFEqual};

// One type serves both mutable and immutable arrays, told apart by isMutable alone. The callback
// table is copied, so the caller's struct need not outlive the call. A null table leaves the
// callbacks null: values are then bare pointers, not retained, and compared by address.
struct __CFArray final : Object
{
  static constexpr CFTypeID kTypeID = kArrayTypeID;
  __CFArray(const CFArrayCallBacks* cb, bool isMutable)
    : Object(kTypeID)
    , callbacks(cb ? *cb : CFArrayCallBacks{})
    , isMutable(isMutable)
  {
  }
  ~__CFArray() override
  {
    // Each slot owns one reference, so a value stored twice is released twice.
    for (const void* v : values)
      release(v);
  }

  const void* retain(const void* v) const { return callbacks.retain ? callbacks.retain(nullptr, v) : v; }
  void release(const void* v) const
  {
    if (callbacks.release)
      callbacks.release(nullptr, v);
  }
  bool same(const void* a, const void* b) const { return a == b || (callbacks.equal && callbacks.equal(a, b)); }

  bool equal(const Object& other) const override
  {
    // The cast relies on CFEqual having matched the type IDs first. Values are compared with this
    // array's equal callback, not the other's.
    const auto& o = static_cast<const __CFArray&>(other);
    if (values.size() != o.values.size())
      return false;
    for (size_t i = 0; i < values.size(); ++i)
      if (!same(values[i], o.values[i]))
        return false;
    return true;
  }
  // Equal arrays have equal sizes, so the count is a valid hash; two different arrays of length 2
  // simply collide.
  CFHashCode hash() const override { return values.size(); }

  const CFArrayCallBacks callbacks;
  std::vector<const void*> values;
  const bool isMutable;
};

namespace
{

__CFArray* mutableArray(CFMutableArrayRef array)
{
  __CFArray* a = as<__CFArray>(array);
  return (a && a->isMutable) ? a : nullptr;
}

__CFArray* immutableCopy(const __CFArray& source)
{
  // The copy takes its own reference to each value through the same callbacks, so either array can
  // go first.
  auto* a = new __CFArray(&source.callbacks, false);
  a->values.reserve(source.values.size());
  for (const void* v : source.values)
    a->values.push_back(a->retain(v));
  return a;
}

} // namespace

extern "C" {

CFTypeID CFArrayGetTypeID(void) { return kArrayTypeID; }

CFArrayRef CFArrayCreate(CFAllocatorRef, const void** values, CFIndex numValues, const CFArrayCallBacks* callBacks)
{
  // A null values pointer is accepted when the count is zero and gives an empty array.
  if (numValues < 0 || (!values && numValues > 0))
    return nullptr;
  auto* a = new __CFArray(callBacks, false);
  a->values.reserve(static_cast<size_t>(numValues));
  // What the retain callback returns is stored, as it may differ from the pointer passed in.
  for (CFIndex i = 0; i < numValues; ++i)
    a->values.push_back(a->retain(values[i]));
  return ref<CFArrayRef>(a);
}

CFArrayRef CFArrayCreateCopy(CFAllocatorRef, CFArrayRef theArray)
{
  return copyOrRetain<__CFArray>(theArray, [](const __CFArray& a) { return ref<CFArrayRef>(immutableCopy(a)); });
}

CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex, const CFArrayCallBacks* callBacks)
{
  return ref<CFMutableArrayRef>(new __CFArray(callBacks, true));
}

CFIndex CFArrayGetCount(CFArrayRef theArray)
{
  const __CFArray* a = as<__CFArray>(theArray);
  return a ? static_cast<CFIndex>(a->values.size()) : 0;
}

const void* CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx)
{
  const __CFArray* a = as<__CFArray>(theArray);
  // The sign is tested before the cast, which would turn -1 into a huge index. The result is not
  // retained for the caller.
  if (!a || idx < 0 || static_cast<size_t>(idx) >= a->values.size())
    return nullptr;
  return a->values[static_cast<size_t>(idx)];
}

void CFArrayAppendValue(CFMutableArrayRef theArray, const void* value)
{
  __CFArray* a = mutableArray(theArray);
  if (a)
    a->values.push_back(a->retain(value));
}

} // extern "C"
