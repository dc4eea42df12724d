// CFArray and CFDictionary: callbacks, bounds, equality, and the dictionary's insertion order
// and hashed lookup.
#include <CoreFoundation/CoreFoundation.h>
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <string>
#include <vector>

using namespace apple::test;

namespace
{

// The tests check ownership through exact retain counts, contents through lookups, and order
// through the list of key texts this helper returns. CFDictionaryGetKeysAndValues fills a plain
// array with borrowed pointers, so the dictionary must stay alive until the texts have been copied
// out, and its keys must be CFStrings. Most dictionaries come from mutableDict, which retains keys
// and values and compares them by CFEqual; the last test supplies other callbacks to show what
// changes.
std::vector<std::string> keysOf(CFDictionaryRef dict)
{
  std::vector<const void*> keys(static_cast<size_t>(CFDictionaryGetCount(dict)));
  CFDictionaryGetKeysAndValues(dict, keys.data(), nullptr);
  std::vector<std::string> out;
  for (const void* k : keys)
    out.push_back(text(static_cast<CFStringRef>(k)));
  return out;
}

CF<CFMutableDictionaryRef> mutableDict()
{
  // A capacity of 0 sets no limit, so the dictionary can grow to the 20000 entries used below.
  return CF<CFMutableDictionaryRef>(
    CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
}

} // namespace

TEST(CFArray, RetainsItsValuesAndGuardsIndices)
{
  CF<CFStringRef> a = str("a"), b = str("b");
  CF<CFMutableArrayRef> arr(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
  CFArrayAppendValue(arr, a);
  CFArrayAppendValue(arr, b);
  CFArrayAppendValue(arr, a);
  // One reference belongs to the handle and two to the array, which holds this string at indices 0
  // and 2.
  EXPECT_EQ(CFGetRetainCount(a), 3);
  ASSERT_EQ(CFArrayGetCount(arr), 3);
  EXPECT_EQ(CFArrayGetValueAtIndex(arr, 1), b.get());
  // Index 3 is one past the end of three values; it and -1 must give null instead of reading
  // outside the storage.
  EXPECT_EQ(CFArrayGetValueAtIndex(arr, 3), nullptr);
  EXPECT_EQ(CFArrayGetValueAtIndex(arr, -1), nullptr);

  // Copying a mutable array gives a separate object that retains the values again. Later appends
  // to arr therefore do not show up in frozen.
  CF<CFArrayRef> frozen(CFArrayCreateCopy(nullptr, arr));
  CFArrayAppendValue(const_cast<CFMutableArrayRef>(frozen.get()), b); // immutable: ignored
  EXPECT_EQ(CFArrayGetCount(frozen), 3);
  EXPECT_TRUE(CFEqual(frozen, arr));
  EXPECT_EQ(CF<CFArrayRef>(CFArrayCreateCopy(nullptr, frozen)).get(), frozen.get()); // immutable: the same object
  CFArrayAppendValue(arr, b);
  EXPECT_FALSE(CFEqual(frozen, arr));
  EXPECT_EQ(CFGetRetainCount(a), 5); // two in each array
  // Assigning an empty handle drops the last reference to the mutable array, which gives back its
  // two references: 5 becomes 3, one for the handle and two for frozen.
  arr = CF<CFMutableArrayRef>();
  EXPECT_EQ(CFGetRetainCount(a), 3); // released with the array
}

TEST(CFArray, NullCallbacksHoldPlainPointers)
{
  int x = 0, y = 0;
  const void* values[] = {&x, &y};
  CF<CFArrayRef> arr(CFArrayCreate(nullptr, values, 2, nullptr));
  EXPECT_EQ(CFArrayGetValueAtIndex(arr, 1), &y);
  // A count of 2 with no values to read must be refused, not treated as an empty array.
  EXPECT_EQ(CFArrayCreate(nullptr, nullptr, 2, nullptr), nullptr);
}

TEST(CFDictionary, KeepsInsertionOrderThroughEveryChange)
{
  CF<CFMutableDictionaryRef> d = mutableDict();
  // The temporary key string is released after each call, so the entry survives on the reference
  // the dictionary took.
  for (const char* k : {"version", "type", "subtype", "manufacturer", "name", "data"})
    CFDictionarySetValue(d, str(k), kCFBooleanTrue);
  EXPECT_EQ(keysOf(d), (std::vector<std::string>{"version", "type", "subtype", "manufacturer", "name", "data"}));

  CFDictionarySetValue(d, CFSTR("type"), kCFBooleanFalse); // replace keeps the place
  CFDictionaryRemoveValue(d, CFSTR("subtype"));
  CFDictionaryRemoveValue(d, CFSTR("absent"));               // absent: nothing happens
  CFDictionarySetValue(d, CFSTR("subtype"), kCFBooleanTrue); // re-added at the end
  EXPECT_EQ(keysOf(d), (std::vector<std::string>{"version", "type", "manufacturer", "name", "data", "subtype"}));
  EXPECT_EQ(CFDictionaryGetValue(d, CFSTR("type")), kCFBooleanFalse);
  EXPECT_EQ(CFDictionaryGetValue(d, CFSTR("version")), kCFBooleanTrue);
  EXPECT_EQ(CFDictionaryGetCount(d), 6);

  // The copy must keep the order as well as the contents. Both are checked because CFEqual on
  // dictionaries does not depend on order.
  CF<CFDictionaryRef> copy(CFDictionaryCreateCopy(nullptr, d));
  EXPECT_EQ(keysOf(copy), keysOf(d));
  EXPECT_TRUE(CFEqual(copy, d));
}

TEST(CFDictionary, KeysMatchByValueThroughHashAndEqual)
{
  CF<CFMutableDictionaryRef> d = mutableDict();
  CFDictionarySetValue(d, str("key"), kCFBooleanTrue);
  EXPECT_EQ(CFDictionaryGetValue(d, CFSTR("key")), kCFBooleanTrue); // another object, same text

  // Numbers compare by value, so 1 and 1.0 are one key.
  const SInt32 one = 1;
  const Float64 oneDouble = 1.0;
  CFDictionarySetValue(d, CF<CFNumberRef>(CFNumberCreate(nullptr, kCFNumberSInt32Type, &one)), kCFBooleanFalse);
  EXPECT_EQ(CFDictionaryGetValue(d, CF<CFNumberRef>(CFNumberCreate(nullptr, kCFNumberFloat64Type, &oneDouble))),
            kCFBooleanFalse);
  EXPECT_EQ(CFDictionaryGetValue(d, CFSTR("nope")), nullptr);
}

TEST(CFDictionary, LargeDictionariesStayConsistentAfterRemovals)
{
  CF<CFMutableDictionaryRef> d = mutableDict();
  constexpr int kCount = 20000;
  for (int i = 0; i < kCount; ++i)
    CFDictionarySetValue(d, str(std::to_string(i).c_str()), number(i));
  for (int i = 0; i < kCount; i += 3)
    CFDictionaryRemoveValue(d, str(std::to_string(i).c_str()));
  // Multiples of 3 from 0 to 19998 were removed. Rounding up gives (20000 + 2) / 3 = 6667 of them,
  // which leaves 13333.
  EXPECT_EQ(CFDictionaryGetCount(d), kCount - (kCount + 2) / 3);
  // Samples both ends and the middle: 0, 3, 9999 and 19998 were removed, while 1, 2 and 19999 must
  // still be found with their own numbers.
  for (int i : {0, 1, 2, 3, 9999, 19998, 19999})
  {
    SCOPED_TRACE(i);
    const void* v = CFDictionaryGetValue(d, str(std::to_string(i).c_str()));
    if (i % 3 == 0)
    {
      EXPECT_EQ(v, nullptr);
    }
    else
    {
      // Starts at a value that was never stored, so a read that leaves it untouched fails the
      // comparison.
      SInt32 stored = -1;
      ASSERT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(v), kCFNumberSInt32Type, &stored));
      EXPECT_EQ(stored, i);
    }
  }
}

TEST(CFDictionary, CallbacksDecideOwnership)
{
  // Copy-string keys: a mutable key is copied (an immutable one is retained), so the entry
  // does not hold the caller's object.
  CF<CFMutableStringRef> key(CFStringCreateMutableCopy(nullptr, 0, CFSTR("name")));
  CF<CFStringRef> immutableKey = str("other");
  CF<CFMutableDictionaryRef> d(
    CFDictionaryCreateMutable(nullptr, 0, &kCFCopyStringDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  CFDictionarySetValue(d, key, kCFBooleanTrue);
  CFDictionarySetValue(d, immutableKey, kCFBooleanFalse);
  EXPECT_EQ(CFDictionaryGetValue(d, CFSTR("name")), kCFBooleanTrue);
  // The mutable key still has just the caller's reference, since the dictionary copied it. The
  // immutable key has two, the caller's and the dictionary's.
  EXPECT_EQ(CFGetRetainCount(key), 1);
  EXPECT_EQ(CFGetRetainCount(immutableKey), 2);
  const void* keys[2] = {};
  CFDictionaryGetKeysAndValues(d, keys, nullptr);
  // Insertion order makes keys[0] the copied "name" and keys[1] the retained "other".
  EXPECT_NE(keys[0], key.get());
  EXPECT_EQ(keys[1], immutableKey.get());

  // No callbacks: plain pointers, and NULL is a value that can be stored.
  int a = 0;
  CF<CFMutableDictionaryRef> raw(CFDictionaryCreateMutable(nullptr, 0, nullptr, nullptr));
  CFDictionarySetValue(raw, &a, nullptr);
  ASSERT_EQ(CFDictionaryGetCount(raw), 1);
  const void* rawKey = nullptr;
  // Starts as a non-null pointer, so the null seen afterwards must have been written by the call.
  // The count above is what tells a stored null from a missing key.
  const void* rawValue = &a;
  CFDictionaryGetKeysAndValues(raw, &rawKey, &rawValue);
  EXPECT_EQ(rawKey, &a);
  EXPECT_EQ(rawValue, nullptr);
}
