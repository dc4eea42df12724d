// Reference counting, equality and hashing for every CF type, the allocators and CFNull.
#include "CFObject.h"

#include <climits>

using namespace apple::cf;

namespace
{

struct NullObject final : Object
{
  constexpr NullObject() noexcept
    : Object(kNullTypeID, true)
  {
  }
};

// Constant initialisation makes the object ready before any dynamic initialiser runs.
constinit NullObject sNull;

} // namespace

extern "C" {

const CFAllocatorRef kCFAllocatorDefault = nullptr;
const CFAllocatorRef kCFAllocatorSystemDefault = nullptr;
const CFAllocatorRef kCFAllocatorMalloc = nullptr;
const CFAllocatorRef kCFAllocatorNull = nullptr;

const CFNullRef kCFNull = ref<CFNullRef>(&sNull);

CFTypeRef CFRetain(CFTypeRef cf)
{
  const Object* o = object(cf);
  // Relaxed order is enough because the caller already holds a reference. Immortal objects are not
  // counted.
  if (o && !o->immortal)
    const_cast<Object*>(o)->refCount.fetch_add(1, std::memory_order_relaxed);
  return cf;
}

void CFRelease(CFTypeRef cf)
{
  const Object* o = object(cf);
  if (!o || o->immortal)
    return;
  // fetch_sub returns the count before the decrement, so 1 means the last reference went. The
  // acquire-release order lets the deleting thread see what other threads wrote before their
  // releases.
  if (const_cast<Object*>(o)->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    delete o;
}

CFIndex CFGetRetainCount(CFTypeRef cf)
{
  const Object* o = object(cf);
  if (!o)
    return 0;
  return o->immortal ? LONG_MAX : o->refCount.load(std::memory_order_relaxed);
}

CFTypeID CFGetTypeID(CFTypeRef cf)
{
  const Object* o = object(cf);
  return o ? o->typeID : 0;
}

Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2)
{
  if (cf1 == cf2)
    return true;
  const Object* a = object(cf1);
  const Object* b = object(cf2);
  // Matching type IDs here is what lets the equal overrides cast their argument unchecked.
  if (!a || !b || a->typeID != b->typeID)
    return false;
  return a->equal(*b);
}

CFHashCode CFHash(CFTypeRef cf)
{
  const Object* o = object(cf);
  return o ? o->hash() : 0;
}

} // extern "C"
