// CFDictionary: entries in insertion order plus a hash index over them; keys are compared
// and hashed through the key callbacks. Removal leaves a hole that later compaction closes,
// so removing stays cheap in large dictionaries.
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFString.h>

#include "CFObject.h"

#include <unordered_map>
#include <vector>

using namespace apple::cf;

namespace
{

const void* retainType(CFAllocatorRef, const void* value) { return CFRetain(value); }
void releaseType(CFAllocatorRef, const void* value) { CFRelease(value); }
// Copying a string key protects the dictionary from a caller who later changes a mutable string,
// which would leave the entry filed under its old hash. Other types are just retained.
const void* copyString(CFAllocatorRef, const void* value)
{
  if (CFGetTypeID(value) == CFStringGetTypeID())
    return CFStringCreateCopy(nullptr, static_cast<CFStringRef>(value));
  return CFRetain(value);
}

} // namespace

extern "C" {
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {0, retainType, releaseType, nullptr, CFEqual, CFHash};
const CFDictionaryKeyCallBacks kCFCopyStringDictionaryKeyCallBacks = {0,       copyString, releaseType,
                                                                      nullptr, CFEqual,    CFHash};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0, retainType, releaseType, nullptr, CFEqual};
}

// Lookups go from a key's hash through index to a position in entries. Each live entry has exactly
// one index item and a hole has none. Because the index stores positions, whatever shifts entries
// must rebuild it, as compact() does.
struct __CFDictionary final : Object
{
  static constexpr CFTypeID kTypeID = kDictionaryTypeID;
  struct Entry
  {
    const void* key;
    const void* value;
    // Kept so that removal and compaction need not call the key's hash callback again.
    CFHashCode hash;
    bool live;
  };

  __CFDictionary(const CFDictionaryKeyCallBacks* kcb, const CFDictionaryValueCallBacks* vcb, bool isMutable)
    : Object(kTypeID)
    , keyCallbacks(kcb ? *kcb : CFDictionaryKeyCallBacks{})
    , valueCallbacks(vcb ? *vcb : CFDictionaryValueCallBacks{})
    , isMutable(isMutable)
  {
  }
  ~__CFDictionary() override
  {
    // Holes are skipped because remove() has already released their key and value.
    for (const Entry& e : entries)
      if (e.live)
        releaseEntry(e);
  }

  CFHashCode hashKey(const void* key) const
  {
    // Without a hash callback the address is the hash, which fits sameKey() comparing by address
    // when there is no equal callback.
    return keyCallbacks.hash ? keyCallbacks.hash(key) : reinterpret_cast<CFHashCode>(key);
  }
  bool sameKey(const void* a, const void* b) const
  {
    return a == b || (keyCallbacks.equal && keyCallbacks.equal(a, b));
  }
  bool sameValue(const void* a, const void* b) const
  {
    return a == b || (valueCallbacks.equal && valueCallbacks.equal(a, b));
  }
  const void* retainValue(const void* v) const { return valueCallbacks.retain ? valueCallbacks.retain(nullptr, v) : v; }
  void releaseValue(const void* v) const
  {
    if (valueCallbacks.release)
      valueCallbacks.release(nullptr, v);
  }
  void releaseEntry(const Entry& e) const
  {
    if (keyCallbacks.release)
      keyCallbacks.release(nullptr, e.key);
    releaseValue(e.value);
  }

  // Index of key in entries, or -1.
  long find(const void* key) const
  {
    const CFHashCode h = hashKey(key);
    auto [first, last] = index.equal_range(h);
    // Different keys can share a hash, so each candidate is confirmed with sameKey().
    for (auto it = first; it != last; ++it)
      if (entries[it->second].live && sameKey(entries[it->second].key, key))
        return static_cast<long>(it->second);
    return -1;
  }

  // The key must not be present already: set() checks with find(), and copyDict() starts from
  // distinct keys. A duplicate would give two live entries for one key.
  void add(const void* key, const void* value)
  {
    const CFHashCode h = hashKey(key);
    // The retain callback may return a copy, and that is what is stored. The hash was taken from
    // the caller's key, so the copy has to hash alike.
    const void* k = keyCallbacks.retain ? keyCallbacks.retain(nullptr, key) : key;
    entries.push_back({k, retainValue(value), h, true});
    index.emplace(h, entries.size() - 1);
    ++count;
  }

  void replace(size_t i, const void* value)
  {
    const void* old = entries[i].value;
    // The new value is retained before the old one is released; setting the same object again
    // could otherwise destroy it. The key stored first stays.
    entries[i].value = retainValue(value);
    releaseValue(old);
  }

  void set(const void* key, const void* value)
  {
    const long i = find(key);
    if (i < 0)
      add(key, value);
    else
      replace(static_cast<size_t>(i), value);
  }

  void remove(size_t i)
  {
    // Copied out because compact() may erase the slot before the key and value are released.
    const Entry e = entries[i];
    entries[i].live = false;
    auto [first, last] = index.equal_range(e.hash);
    for (auto it = first; it != last; ++it)
      if (it->second == i)
      {
        // The item is matched by position, since other keys may have the same hash. The loop must
        // stop here, as erase invalidates the iterator.
        index.erase(it);
        break;
      }
    --count;
    // Entries less count is the number of holes. Compaction needs more than 16 of them and more
    // holes than live entries: from 40 entries, 20 removals leave 20 against 20 and nothing
    // happens, while the next makes it 21 against 19 and compacts.
    if (entries.size() - count > 16 && entries.size() - count > count)
      compact();
    // Released last, when the dictionary is consistent again, because a release callback can run
    // other code.
    releaseEntry(e);
  }

  void compact()
  {
    // The survivors keep their order but move to new positions, so the whole index is rebuilt from
    // the stored hashes.
    std::erase_if(entries, [](const Entry& e) { return !e.live; });
    index.clear();
    for (size_t k = 0; k < entries.size(); ++k)
      index.emplace(entries[k].hash, k);
  }

  bool equal(const Object& other) const override
  {
    const auto& o = static_cast<const __CFDictionary&>(other);
    if (count != o.count)
      return false;
    for (const Entry& e : entries)
    {
      if (!e.live)
        continue;
      // Order does not matter. With equal counts and distinct keys, finding each key of this
      // dictionary in the other proves that the key sets match.
      const long j = o.find(e.key);
      if (j < 0 || !sameValue(e.value, o.entries[static_cast<size_t>(j)].value))
        return false;
    }
    return true;
  }
  // Equal dictionaries have equal counts, so this agrees with equal(); those of the same size
  // collide.
  CFHashCode hash() const override { return count; }

  const CFDictionaryKeyCallBacks keyCallbacks;
  const CFDictionaryValueCallBacks valueCallbacks;
  std::vector<Entry> entries;                        // insertion order, holes included
  std::unordered_multimap<CFHashCode, size_t> index; // live entries only
  size_t count = 0;                                  // live entries
  const bool isMutable;
};

namespace
{

__CFDictionary* mutableDict(CFMutableDictionaryRef dict)
{
  __CFDictionary* d = as<__CFDictionary>(dict);
  // Gives null for an immutable dictionary, which turns setting and removing into no-ops.
  return (d && d->isMutable) ? d : nullptr;
}

__CFDictionary* copyDict(const __CFDictionary* source, bool isMutable)
{
  auto* d = new __CFDictionary(&source->keyCallbacks, &source->valueCallbacks, isMutable);
  // Only live entries are copied, so the copy starts without holes and in the same order.
  d->entries.reserve(source->count);
  for (const auto& e : source->entries)
    if (e.live)
      d->add(e.key, e.value);
  return d;
}

} // namespace

extern "C" {

CFTypeID CFDictionaryGetTypeID(void) { return kDictionaryTypeID; }

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef, const void** keys, const void** values, CFIndex numValues,
                                   const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks)
{
  if (numValues < 0 || ((!keys || !values) && numValues > 0))
    return nullptr;
  auto* d = new __CFDictionary(keyCallBacks, valueCallBacks, false);
  d->entries.reserve(static_cast<size_t>(numValues));
  // Going through set() folds duplicate keys, and the last value wins: keys a, b, a with values 1,
  // 2, 3 give a=3 and b=2, with a still first.
  for (CFIndex i = 0; i < numValues; ++i)
    d->set(keys[i], values[i]);
  return ref<CFDictionaryRef>(d);
}

CFDictionaryRef CFDictionaryCreateCopy(CFAllocatorRef, CFDictionaryRef theDict)
{
  return copyOrRetain<__CFDictionary>(
    theDict, [](const __CFDictionary& d) { return ref<CFDictionaryRef>(copyDict(&d, false)); });
}

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex, const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks)
{
  return ref<CFMutableDictionaryRef>(new __CFDictionary(keyCallBacks, valueCallBacks, true));
}

CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef, CFIndex, CFDictionaryRef theDict)
{
  const __CFDictionary* d = as<__CFDictionary>(theDict);
  // Anything that is not a dictionary gives null here, unlike the mutable copy of CFData, which
  // comes back empty.
  if (!d)
    return nullptr;
  return ref<CFMutableDictionaryRef>(copyDict(d, true));
}

CFIndex CFDictionaryGetCount(CFDictionaryRef theDict)
{
  const __CFDictionary* d = as<__CFDictionary>(theDict);
  return d ? static_cast<CFIndex>(d->count) : 0;
}

const void* CFDictionaryGetValue(CFDictionaryRef theDict, const void* key)
{
  const __CFDictionary* d = as<__CFDictionary>(theDict);
  if (!d)
    return nullptr;
  const long i = d->find(key);
  // The value is not retained for the caller. Null can mean either a missing key or a stored null
  // value.
  return i < 0 ? nullptr : d->entries[static_cast<size_t>(i)].value;
}

void CFDictionaryGetKeysAndValues(CFDictionaryRef theDict, const void** keys, const void** values)
{
  const __CFDictionary* d = as<__CFDictionary>(theDict);
  if (!d)
    return;
  // Counts live entries only, so holes leave no gaps and keys[n] pairs with values[n]. Either
  // array may be null, but one that is passed needs room for CFDictionaryGetCount elements.
  size_t out = 0;
  for (const auto& e : d->entries)
  {
    if (!e.live)
      continue;
    if (keys)
      keys[out] = e.key;
    if (values)
      values[out] = e.value;
    ++out;
  }
}

void CFDictionarySetValue(CFMutableDictionaryRef theDict, const void* key, const void* value)
{
  __CFDictionary* d = mutableDict(theDict);
  if (d)
    d->set(key, value);
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef theDict, const void* key)
{
  __CFDictionary* d = mutableDict(theDict);
  if (!d)
    return;
  const long i = d->find(key);
  // Removing a key that is not there does nothing.
  if (i >= 0)
    d->remove(static_cast<size_t>(i));
}

} // extern "C"
