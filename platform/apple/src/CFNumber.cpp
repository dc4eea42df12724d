// CFNumber (an int64 or a double with its canonical type) and CFBoolean, with CoreFoundation's
// conversion rules: exact equality across types, saturating lossy conversions.
#include <CoreFoundation/CFNumber.h>

#include "CFObject.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

using namespace apple::cf;

namespace
{

// 2 to the power 63, one more than the largest int64_t. It is exact as a double, while INT64_MAX
// itself is not and would round up to this value.
constexpr double kTwo63 = 9223372036854775808.0;

// Compares an integer with a double exactly; NaN orders first.
CFComparisonResult compareIntDouble(int64_t i, double d)
{
  if (std::isnan(d))
    return kCFCompareGreaterThan;
  // These two range checks must come before the cast below, which is undefined for values outside
  // int64_t. The lower test is strict because -2^63 is itself a valid int64_t.
  if (d >= kTwo63)
    return kCFCompareLessThan;
  if (d < -kTwo63)
    return kCFCompareGreaterThan;
  // The comparison is done on integers because converting i to double would round large values:
  // 2^53 + 1 would become 2^53 and wrongly compare equal to it.
  const double t = std::trunc(d);
  const int64_t ti = static_cast<int64_t>(t);
  if (i != ti)
    return i < ti ? kCFCompareLessThan : kCFCompareGreaterThan;
  // The whole parts match, so the fraction decides. For i = 3 and d = 3.5, t is 3 and d > t, so i
  // is less; for i = -3 and d = -3.5, t is -3 and d < t, so i is greater.
  if (d > t)
    return kCFCompareLessThan;
  if (d < t)
    return kCFCompareGreaterThan;
  return kCFCompareEqualTo;
}

// Gives a total order in which NaN equals NaN and sorts before every other value, matching
// compareIntDouble. Plain < and > would report NaN as equal to everything.
CFComparisonResult compareDoubles(double a, double b)
{
  if (std::isnan(a) || std::isnan(b))
  {
    if (std::isnan(a) && std::isnan(b))
      return kCFCompareEqualTo;
    return std::isnan(a) ? kCFCompareLessThan : kCFCompareGreaterThan;
  }
  return a < b ? kCFCompareLessThan : (a > b ? kCFCompareGreaterThan : kCFCompareEqualTo);
}

// Folds the C-named types onto fixed-width ones, with long, CFIndex and NSInteger as 64 bits and
// CGFloat as a double. The result 0 marks an unknown type, which callers must reject.
CFNumberType canonicalType(CFNumberType type)
{
  switch (type)
  {
    case kCFNumberSInt8Type:
    case kCFNumberCharType: return kCFNumberSInt8Type;
    case kCFNumberSInt16Type:
    case kCFNumberShortType: return kCFNumberSInt16Type;
    case kCFNumberSInt32Type:
    case kCFNumberIntType: return kCFNumberSInt32Type;
    case kCFNumberSInt64Type:
    case kCFNumberLongType:
    case kCFNumberLongLongType:
    case kCFNumberCFIndexType:
    case kCFNumberNSIntegerType: return kCFNumberSInt64Type;
    case kCFNumberFloat32Type:
    case kCFNumberFloatType: return kCFNumberFloat32Type;
    case kCFNumberFloat64Type:
    case kCFNumberDoubleType:
    case kCFNumberCGFloatType: return kCFNumberFloat64Type;
    default: return 0;
  }
}

bool isFloatType(CFNumberType canonical)
{
  return canonical == kCFNumberFloat32Type || canonical == kCFNumberFloat64Type;
}

// Copying bytes instead of dereferencing a cast pointer puts no alignment demand on the caller's
// buffer; store does the same for writing.
template <class T>
T load(const void* p)
{
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class T>
void store(void* p, T v)
{
  std::memcpy(p, &v, sizeof v);
}

// Integer of the target width from an int64: saturates; lossless when in range.
template <class T>
bool storeInt(void* p, int64_t v)
{
  // For int8_t, 300 is stored as 127 and -200 as -128, both returning false. The buffer is written
  // even when the result is false.
  constexpr int64_t lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
  store<T>(p, static_cast<T>(v < lo ? lo : (v > hi ? hi : v)));
  return v >= lo && v <= hi;
}

// Integer of the target width from a double: truncates toward zero and saturates; NaN gives 0.
template <class T>
bool storeIntFromDouble(void* p, double d)
{
  if (std::isnan(d))
  {
    store<T>(p, 0);
    return false;
  }
  constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
  constexpr double hi = static_cast<double>(std::numeric_limits<T>::max());
  // For int8_t, 12.7 stores 12 and returns false because the fraction was lost, and -128.7
  // truncates to -128, which is still in range but also returns false.
  const double t = std::trunc(d);
  if (t < lo)
  {
    store<T>(p, std::numeric_limits<T>::min());
    return false;
  }
  // For int64_t, hi is 2^63 after rounding, so t >= hi catches the values whose cast would be
  // undefined, and none of them is exact. For int8_t, 127.0 stores 127 and returns true, while
  // 127.5 stores 127 and returns false.
  if (t >= hi)
  { // hi may round up (int64); only hi itself is exact for narrower types
    const bool exact = (t == hi) && (sizeof(T) < 8) && (d == t);
    store<T>(p, std::numeric_limits<T>::max());
    return exact;
  }
  store<T>(p, static_cast<T>(t));
  return d == t;
}

} // namespace

// Holds its value in i or in d, as chosen by the canonical type; the other field stays 0 and must
// not be read as the value.
struct __CFNumber final : Object
{
  static constexpr CFTypeID kTypeID = kNumberTypeID;
  constexpr __CFNumber(CFNumberType type, int64_t i, double d, bool immortal = false) noexcept
    : Object(kTypeID, immortal)
    , type(type)
    , i(i)
    , d(d)
  {
  }

  bool isFloat() const { return isFloatType(type); }

  CFComparisonResult compare(const __CFNumber& other) const
  {
    if (!isFloat() && !other.isFloat())
      return i < other.i ? kCFCompareLessThan : (i > other.i ? kCFCompareGreaterThan : kCFCompareEqualTo);
    if (isFloat() && other.isFloat())
      return compareDoubles(d, other.d);
    if (!isFloat())
      return compareIntDouble(i, other.d);
    // Compares with the operands swapped, then negates; this works because the less, equal and
    // greater results are -1, 0 and 1.
    const CFComparisonResult r = compareIntDouble(other.i, d);
    return -r;
  }

  bool equal(const Object& other) const override
  {
    return compare(static_cast<const __CFNumber&>(other)) == kCFCompareEqualTo;
  }

  CFHashCode hash() const override
  {
    // Equal numbers hash alike: an integral double hashes as the integer.
    if (!isFloat())
      return hashBytes(&i, sizeof i);
    // An integral double must hash like the equal integer, so 5.0 hashes the bytes of int64_t 5,
    // and -0.0 hashes as 0 just like 0.0. The range test keeps the cast defined.
    if (std::isfinite(d) && d == std::trunc(d) && d >= -kTwo63 && d < kTwo63)
    {
      const int64_t v = static_cast<int64_t>(d);
      return hashBytes(&v, sizeof v);
    }
    // NaNs compare equal whatever their bit patterns, so their bytes must not be hashed.
    if (std::isnan(d))
      return 0;
    return hashBytes(&d, sizeof d);
  }

  const CFNumberType type; // canonical
  const int64_t i;         // integer types
  const double d;          // float types
};

struct __CFBoolean final : Object
{
  static constexpr CFTypeID kTypeID = kBooleanTypeID;
  constexpr explicit __CFBoolean(bool value) noexcept
    : Object(kTypeID, true)
    , value(value)
  {
  }
  const bool value;
};

namespace
{
// These objects have static storage and were not made with new, hence the immortal flag. constinit
// makes the compiler reject them if they would need construction at run time.
constinit __CFBoolean sTrue(true);
constinit __CFBoolean sFalse(false);
constinit __CFNumber sPositiveInfinity(kCFNumberFloat64Type, 0, std::numeric_limits<double>::infinity(), true);
constinit __CFNumber sNegativeInfinity(kCFNumberFloat64Type, 0, -std::numeric_limits<double>::infinity(), true);
constinit __CFNumber sNaN(kCFNumberFloat64Type, 0, std::numeric_limits<double>::quiet_NaN(), true);
} // namespace

extern "C" {

const CFBooleanRef kCFBooleanTrue = ref<CFBooleanRef>(&sTrue);
const CFBooleanRef kCFBooleanFalse = ref<CFBooleanRef>(&sFalse);
const CFNumberRef kCFNumberPositiveInfinity = ref<CFNumberRef>(&sPositiveInfinity);
const CFNumberRef kCFNumberNegativeInfinity = ref<CFNumberRef>(&sNegativeInfinity);
const CFNumberRef kCFNumberNaN = ref<CFNumberRef>(&sNaN);

CFTypeID CFBooleanGetTypeID(void) { return kBooleanTypeID; }

Boolean CFBooleanGetValue(CFBooleanRef boolean)
{
  const __CFBoolean* b = as<__CFBoolean>(boolean);
  return b && b->value;
}

CFTypeID CFNumberGetTypeID(void) { return kNumberTypeID; }

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType theType, const void* valuePtr)
{
  const CFNumberType type = canonicalType(theType);
  if (!valuePtr || type == 0)
    return nullptr;
  int64_t i = 0;
  double d = 0;
  // Switches on the caller's type. The default case covers just the 64-bit integer types, because
  // unknown ones have already returned.
  switch (theType)
  {
    case kCFNumberSInt8Type:
    case kCFNumberCharType: i = load<int8_t>(valuePtr); break;
    case kCFNumberSInt16Type:
    case kCFNumberShortType: i = load<int16_t>(valuePtr); break;
    case kCFNumberSInt32Type:
    case kCFNumberIntType: i = load<int32_t>(valuePtr); break;
    case kCFNumberFloat32Type:
    case kCFNumberFloatType: d = load<float>(valuePtr); break;
    case kCFNumberFloat64Type:
    case kCFNumberDoubleType:
    case kCFNumberCGFloatType: d = load<double>(valuePtr); break;
    default: i = load<int64_t>(valuePtr); break;
  }
  return ref<CFNumberRef>(new __CFNumber(type, i, d));
}

Boolean CFNumberIsFloatType(CFNumberRef number)
{
  const __CFNumber* n = as<__CFNumber>(number);
  return n && n->isFloat();
}

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr)
{
  const __CFNumber* n = as<__CFNumber>(number);
  const CFNumberType target = canonicalType(theType);
  if (!n || !valuePtr || target == 0)
    return false;
  if (!n->isFloat())
  {
    switch (target)
    {
      case kCFNumberSInt8Type: return storeInt<int8_t>(valuePtr, n->i);
      case kCFNumberSInt16Type: return storeInt<int16_t>(valuePtr, n->i);
      case kCFNumberSInt32Type: return storeInt<int32_t>(valuePtr, n->i);
      case kCFNumberSInt64Type: return storeInt<int64_t>(valuePtr, n->i);
      case kCFNumberFloat32Type:
      {
        // The value is always stored, and the result tells whether it survived. 16777217 becomes
        // 16777216 as a float, so the exact comparison fails and the call returns false.
        const float f = static_cast<float>(n->i);
        store(valuePtr, f);
        return compareIntDouble(n->i, static_cast<double>(f)) == kCFCompareEqualTo;
      }
      default:
      {
        const double dv = static_cast<double>(n->i);
        store(valuePtr, dv);
        // INT64_MAX rounds up to 2^63 here. compareIntDouble handles that value without casting it
        // back, so the loss is reported.
        return compareIntDouble(n->i, dv) == kCFCompareEqualTo;
      }
    }
  }
  switch (target)
  {
    case kCFNumberSInt8Type: return storeIntFromDouble<int8_t>(valuePtr, n->d);
    case kCFNumberSInt16Type: return storeIntFromDouble<int16_t>(valuePtr, n->d);
    case kCFNumberSInt32Type: return storeIntFromDouble<int32_t>(valuePtr, n->d);
    case kCFNumberSInt64Type: return storeIntFromDouble<int64_t>(valuePtr, n->d);
    case kCFNumberFloat32Type:
    {
      const double limit = std::numeric_limits<float>::max();
      // A finite double beyond the float range is turned into an infinity of the same sign by
      // hand, since the direct cast is undefined there. 1e39 stores +infinity and returns false.
      const float f = (std::isfinite(n->d) && std::fabs(n->d) > limit)
                        ? std::copysign(std::numeric_limits<float>::infinity(), static_cast<float>(n->d > 0 ? 1 : -1))
                        : static_cast<float>(n->d);
      store(valuePtr, f);
      // NaN never equals itself, so it needs its own test to count as a lossless conversion.
      return static_cast<double>(f) == n->d || (std::isnan(f) && std::isnan(n->d));
    }
    default: store(valuePtr, n->d); return true;
  }
}

} // extern "C"
