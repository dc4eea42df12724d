// CFDate; CFAbsoluteTimeGetCurrent lives with the run loop's clock (CFRunLoop.cpp).
#include <CoreFoundation/CFDate.h>

#include "CFObject.h"

#include <cstring>

using namespace apple::cf;

struct __CFDate final : Object
{
  static constexpr CFTypeID kTypeID = kDateTypeID;
  explicit __CFDate(CFAbsoluteTime t)
    : Object(kTypeID)
    , time(t)
  {
  }
  // An exact comparison, with no tolerance for rounding.
  bool equal(const Object& other) const override { return time == static_cast<const __CFDate&>(other).time; }
  CFHashCode hash() const override
  {
    // The hash runs over the raw bytes, where the two zeros differ in the sign bit; without this,
    // equal dates could hash differently.
    const double t = time == 0 ? 0.0 : time; // +0 and -0 are equal
    return hashBytes(&t, sizeof t);
  }
  const CFAbsoluteTime time;
};

extern "C" {

CFDateRef CFDateCreate(CFAllocatorRef, CFAbsoluteTime at) { return ref<CFDateRef>(new __CFDate(at)); }

CFAbsoluteTime CFDateGetAbsoluteTime(CFDateRef theDate)
{
  const __CFDate* d = as<__CFDate>(theDate);
  // The fallback 0.0 is also a valid time, so a caller cannot tell the two apart from the result.
  return d ? d->time : 0.0;
}

} // extern "C"
