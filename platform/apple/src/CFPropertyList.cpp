// Property lists through libplist: CF trees to plist_t nodes and back, with the untrusted
// input checked first (PropertyListGuard).
#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFDate.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFPropertyList.h>
#include <CoreFoundation/CFString.h>

#include "CFObject.h"
#include "PropertyListGuard.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

using namespace apple::cf;

namespace
{

// Frees a whole node tree from its root. PlistPtr wraps void because plist_t is a void pointer,
// and unique_ptr skips the deleter when it is null.
struct PlistFree
{
  void operator()(plist_t p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// libplist counts Apple's epoch (2001) in whole seconds and microseconds.
constexpr double kMaxDateSeconds = 2147483647.0;

// Checks what toPlist relies on: supported types, string keys and bounded nesting. The root is
// passed as depth 1, and leaves count as a level too.
bool validTree(CFTypeRef obj, int depth)
{
  // The limit bounds the recursion here and in toPlist, and also ends the walk for a container
  // that holds itself.
  if (depth > kMaxPropertyListDepth)
    return false;
  const CFTypeID type = CFGetTypeID(obj);
  if (type == kStringTypeID || type == kDataTypeID || type == kNumberTypeID || type == kBooleanTypeID ||
      type == kDateTypeID)
    return true;
  if (type == kArrayTypeID)
  {
    const auto arr = static_cast<CFArrayRef>(obj);
    for (CFIndex i = 0, n = CFArrayGetCount(arr); i < n; ++i)
      if (!validTree(CFArrayGetValueAtIndex(arr, i), depth + 1))
        return false;
    return true;
  }
  if (type == kDictionaryTypeID)
  {
    const auto dict = static_cast<CFDictionaryRef>(obj);
    const CFIndex n = CFDictionaryGetCount(dict);
    std::vector<const void*> keys(static_cast<size_t>(n)), values(static_cast<size_t>(n));
    CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
    // Keys are only checked for being strings; values are checked recursively, one level deeper
    // than their dictionary.
    for (CFIndex i = 0; i < n; ++i)
      if (CFGetTypeID(keys[i]) != kStringTypeID || !validTree(values[i], depth + 1))
        return false;
    return true;
  }
  // Other CF types, such as URLs, errors or null, have no property-list form, and one of them
  // anywhere makes the whole tree invalid.
  return false;
}

// CF to libplist; the tree has been validated.
plist_t toPlist(CFTypeRef obj)
{
  const CFTypeID type = CFGetTypeID(obj);
  if (type == kStringTypeID)
    return plist_new_string(stdString(static_cast<CFStringRef>(obj)).c_str());
  if (type == kBooleanTypeID)
    return plist_new_bool(CFBooleanGetValue(static_cast<CFBooleanRef>(obj)));
  if (type == kNumberTypeID)
  {
    const auto num = static_cast<CFNumberRef>(obj);
    // Integers and floats take separate paths, so a large 64-bit integer is not rounded through a
    // double.
    if (CFNumberIsFloatType(num))
    {
      double d = 0;
      CFNumberGetValue(num, kCFNumberFloat64Type, &d);
      return plist_new_real(d);
    }
    int64_t i = 0;
    CFNumberGetValue(num, kCFNumberSInt64Type, &i);
    return plist_new_uint(static_cast<uint64_t>(i)); // two's complement: libplist writes it signed
  }
  if (type == kDataTypeID)
  {
    const auto data = static_cast<CFDataRef>(obj);
    const UInt8* bytes = CFDataGetBytePtr(data);
    // An empty data object may have no byte pointer, so an empty literal stands in for it; the
    // length passed is then 0.
    return plist_new_data(bytes ? reinterpret_cast<const char*>(bytes) : "",
                          static_cast<uint64_t>(CFDataGetLength(data)));
  }
  if (type == kDateTypeID)
  {
    const double t = CFDateGetAbsoluteTime(static_cast<CFDateRef>(obj));
    // The clamp keeps the seconds within int32_t for the cast below. Infinite and NaN times become
    // 0, the epoch itself.
    const double clamped = std::isfinite(t) ? std::fmax(-kMaxDateSeconds, std::fmin(kMaxDateSeconds, t)) : 0.0;
    // Flooring rather than truncating keeps the microseconds from going negative: -1.25 becomes -2
    // seconds and 750000 microseconds, which fromPlist adds back to -1.25.
    const double sec = std::floor(clamped);
    return plist_new_date(static_cast<int32_t>(sec), static_cast<int32_t>(std::lround((clamped - sec) * 1e6)));
  }
  if (type == kArrayTypeID)
  {
    const auto arr = static_cast<CFArrayRef>(obj);
    plist_t node = plist_new_array();
    // The array node takes ownership of each appended child, as the dictionary node does with its
    // values below, so freeing the root frees the tree.
    for (CFIndex i = 0, n = CFArrayGetCount(arr); i < n; ++i)
      plist_array_append_item(node, toPlist(CFArrayGetValueAtIndex(arr, i)));
    return node;
  }
  // No type check is needed here, since validTree let through no type besides those handled above
  // and dictionaries.
  const auto dict = static_cast<CFDictionaryRef>(obj);
  const CFIndex n = CFDictionaryGetCount(dict);
  std::vector<const void*> keys(static_cast<size_t>(n)), values(static_cast<size_t>(n));
  CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
  plist_t node = plist_new_dict();
  for (CFIndex i = 0; i < n; ++i)
    plist_dict_set_item(node, stdString(static_cast<CFStringRef>(keys[i])).c_str(), toPlist(values[i]));
  return node;
}

// libplist to CF (+1), or NULL with a reason for content CF cannot hold.
CFTypeRef fromPlist(plist_t node, CFOptionFlags options, std::string& reason)
{
  // Any option other than immutable makes the containers mutable. Mutable leaves affect strings
  // and data; numbers, booleans and dates are created the same way in each mode.
  const bool mutableContainers = options != kCFPropertyListImmutable;
  const bool mutableLeaves = options == kCFPropertyListMutableContainersAndLeaves;
  switch (plist_get_node_type(node))
  {
    case PLIST_STRING:
    {
      uint64_t length = 0;
      // The pointer belongs to the node and must not be freed; the string is built from it with
      // the explicit length.
      const char* s = plist_get_string_ptr(node, &length);
      CFStringRef str = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(s),
                                                static_cast<CFIndex>(length), kCFStringEncodingUTF8, false);
      if (!str)
        reason = "a string is not valid UTF-8";
      if (str && mutableLeaves)
      {
        // The mutable copy is a separate object, so the immutable string made for the UTF-8 check
        // is released.
        CFMutableStringRef m = CFStringCreateMutableCopy(nullptr, 0, str);
        CFRelease(str);
        return m;
      }
      return str;
    }
    case PLIST_BOOLEAN:
    {
      uint8_t b = 0;
      plist_get_bool_val(node, &b);
      // Returned without a retain even though the caller will release the result like any other.
      // This depends on the boolean singletons being immortal.
      return b ? kCFBooleanTrue : kCFBooleanFalse;
    }
    case PLIST_UINT:
    {
      uint64_t u = 0;
      plist_get_uint_val(node, &u);
      // Reverses the cast in toPlist: -1 was handed over as the largest uint64_t and becomes -1
      // again here.
      const int64_t i = static_cast<int64_t>(u);
      return CFNumberCreate(nullptr, kCFNumberSInt64Type, &i);
    }
    case PLIST_REAL:
    {
      double d = 0;
      plist_get_real_val(node, &d);
      return CFNumberCreate(nullptr, kCFNumberFloat64Type, &d);
    }
    case PLIST_DATA:
    {
      uint64_t length = 0;
      const char* bytes = plist_get_data_ptr(node, &length);
      // Must precede the casts to the signed CFIndex, where a larger length would turn negative.
      if (length > static_cast<uint64_t>(std::numeric_limits<CFIndex>::max()))
        return (reason = "data too long"), nullptr;
      if (mutableLeaves)
      {
        CFMutableDataRef m = CFDataCreateMutable(nullptr, 0);
        CFDataAppendBytes(m, reinterpret_cast<const UInt8*>(bytes), static_cast<CFIndex>(length));
        return m;
      }
      return CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes), static_cast<CFIndex>(length));
    }
    case PLIST_DATE:
    {
      int32_t sec = 0, usec = 0;
      plist_get_date_val(node, &sec, &usec);
      return CFDateCreate(nullptr, sec + usec / 1e6);
    }
    case PLIST_ARRAY:
    {
      // Built mutable in either case, since items arrive one by one; an immutable result is copied
      // from it at the end.
      CFMutableArrayRef arr = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
      for (uint32_t i = 0, n = plist_array_get_size(node); i < n; ++i)
      {
        CFTypeRef item = fromPlist(plist_array_get_item(node, i), options, reason);
        if (!item)
        {
          // One bad item fails the whole array. Releasing it also drops the items added so far,
          // and the reason set by the inner call is left for the outermost caller.
          CFRelease(arr);
          return nullptr;
        }
        CFArrayAppendValue(arr, item);
        // The array holds its own reference through its callbacks, so the +1 from fromPlist is
        // given up.
        CFRelease(item);
      }
      if (mutableContainers)
        return arr;
      CFArrayRef frozen = CFArrayCreateCopy(nullptr, arr);
      CFRelease(arr);
      return frozen;
    }
    case PLIST_DICT:
    {
      CFMutableDictionaryRef dict =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      for (;;)
      {
        char* key = nullptr;
        plist_t value = nullptr;
        // The key comes back as an allocated copy that must be freed, while the value still
        // belongs to the dictionary node. A null key marks the end of the iteration.
        plist_dict_next_item(node, it, &key, &value);
        if (!key)
          break;
        CFStringRef cfKey = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
        free(key);
        // The value is not converted when the key is invalid. If the key is fine and the value
        // fails, the nested call has already set the reason.
        CFTypeRef cfValue = cfKey ? fromPlist(value, options, reason) : nullptr;
        if (!cfKey)
          reason = "a key is not valid UTF-8";
        if (!cfValue)
        {
          if (cfKey)
            CFRelease(cfKey);
          // The early exit has to free the iterator as well as the partial dictionary, because
          // neither has an owner that would do it.
          free(it);
          CFRelease(dict);
          return nullptr;
        }
        CFDictionarySetValue(dict, cfKey, cfValue);
        CFRelease(cfKey);
        CFRelease(cfValue);
      }
      free(it);
      if (mutableContainers)
        return dict;
      CFDictionaryRef frozen = CFDictionaryCreateCopy(nullptr, dict);
      CFRelease(dict);
      return frozen;
    }
    default: reason = "unsupported value type (UID or key)"; return nullptr;
  }
}

} // namespace

extern "C" {

CFDataRef CFPropertyListCreateData(CFAllocatorRef, CFPropertyListRef propertyList, CFPropertyListFormat format,
                                   CFOptionFlags options, CFErrorRef* error)
{
  // Cleared first, so that after success the caller does not see a stale error.
  if (error)
    *error = nullptr;
  if (format != kCFPropertyListXMLFormat_v1_0 && format != kCFPropertyListBinaryFormat_v1_0)
  {
    setError(error, kCFErrorDomainCocoa, kCFPropertyListWriteStreamError,
             "property-list format not supported for writing");
    return nullptr;
  }
  // No option flags are supported for writing. The tree must pass validTree before toPlist sees
  // it, because toPlist treats whatever it does not recognise as a dictionary.
  if (options != 0 || !propertyList || !validTree(propertyList, 1))
  {
    setError(error, kCFErrorDomainCocoa, kCFPropertyListWriteStreamError,
             "not a valid property list (unsupported type, non-string key or too deep)");
    return nullptr;
  }
  PlistPtr root(toPlist(propertyList));
  char* bytes = nullptr;
  uint32_t length = 0;
  if (format == kCFPropertyListXMLFormat_v1_0)
    plist_to_xml(root.get(), &bytes, &length);
  else
    plist_to_bin(root.get(), &bytes, &length);
  // bytes started as null, so a serialiser that produced no output is recognised here whichever
  // format was used.
  if (!bytes)
  {
    setError(error, kCFErrorDomainCocoa, kCFPropertyListWriteStreamError, "serialisation failed");
    return nullptr;
  }
  CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes), length);
  // The CFData has its own copy of the bytes, so the buffer goes back to libplist through the
  // function that matches its format.
  if (format == kCFPropertyListXMLFormat_v1_0)
    plist_to_xml_free(bytes);
  else
    plist_to_bin_free(bytes);
  return data;
}

CFPropertyListRef CFPropertyListCreateWithData(CFAllocatorRef, CFDataRef data, CFOptionFlags options,
                                               CFPropertyListFormat* format, CFErrorRef* error)
{
  if (error)
    *error = nullptr;
  const CFIndex length = CFDataGetLength(data);
  const UInt8* bytes = CFDataGetBytePtr(data);
  // Returns NULL so that each failing check can report and leave in a single return statement.
  auto fail = [&](CFIndex code, const std::string& why) -> CFPropertyListRef {
    setError(error, kCFErrorDomainCocoa, code, "cannot read property list: " + why);
    return nullptr;
  };
  if (CFGetTypeID(data) != kDataTypeID || length <= 0)
    return fail(kCFPropertyListReadCorruptError, "no data");
  // libplist takes a 32-bit length. This check ensures that the cast in the plist_from_memory call
  // does not shorten the input.
  if (static_cast<uint64_t>(length) > std::numeric_limits<uint32_t>::max())
    return fail(kCFPropertyListReadCorruptError, "data too large");
  // The length is tested first, so the six-byte view stays inside the buffer. Input without this
  // prefix is treated as XML and has to pass the XML check.
  const bool binary = length >= 8 && std::string_view(reinterpret_cast<const char*>(bytes), 6) == "bplist";
  std::string reason;
  if (binary)
  {
    // The guard must run before plist_from_memory, so that rejected input never reaches the
    // libplist parser.
    if (!checkBinaryPropertyList(bytes, static_cast<size_t>(length), reason))
      return fail(kCFPropertyListReadCorruptError, reason);
  }
  else if (!checkXMLPropertyList(bytes, static_cast<size_t>(length), reason))
  {
    return fail(kCFPropertyListReadCorruptError, reason);
  }
  plist_t raw = nullptr;
  plist_from_memory(reinterpret_cast<const char*>(bytes), static_cast<uint32_t>(length), &raw);
  // Takes ownership at once, so the nodes are freed on each return below. A parser that produced
  // nothing leaves raw null, which is reported as malformed.
  PlistPtr root(raw);
  if (!root)
    return fail(kCFPropertyListReadCorruptError, "malformed");
  CFTypeRef result = fromPlist(root.get(), options, reason);
  if (!result)
    return fail(kCFPropertyListReadCorruptError, reason);
  // The format is written on success alone; after a failure the caller's variable keeps its old
  // value.
  if (format)
    *format = binary ? kCFPropertyListBinaryFormat_v1_0 : kCFPropertyListXMLFormat_v1_0;
  return result;
}

} // extern "C"
