// Stands in for CoreFoundation's CFDictionary.h: hashed key-value collections with key and value callbacks, kept in insertion order; leaves out CFDictionaryGetValueIfPresent, CFDictionaryContainsKey, CFDictionaryApplyFunction, CFDictionaryAddValue, CFDictionaryReplaceValue, CFDictionaryRemoveAllValues, the count-of-key/value queries and the CFSet/CFBag relatives.
#pragma once

#include <CoreFoundation/CFBase.h>

CF_EXTERN_C_BEGIN

typedef const void* (*CFDictionaryRetainCallBack)(CFAllocatorRef allocator, const void* value);
typedef void (*CFDictionaryReleaseCallBack)(CFAllocatorRef allocator, const void* value);
typedef CFStringRef (*CFDictionaryCopyDescriptionCallBack)(const void* value);
typedef Boolean (*CFDictionaryEqualCallBack)(const void* value1, const void* value2);
typedef CFHashCode (*CFDictionaryHashCallBack)(const void* value);

typedef struct
{
  CFIndex version;
  CFDictionaryRetainCallBack retain;
  CFDictionaryReleaseCallBack release;
  CFDictionaryCopyDescriptionCallBack copyDescription; // never called
  CFDictionaryEqualCallBack equal;
  CFDictionaryHashCallBack hash;
} CFDictionaryKeyCallBacks;

typedef struct
{
  CFIndex version;
  CFDictionaryRetainCallBack retain;
  CFDictionaryReleaseCallBack release;
  CFDictionaryCopyDescriptionCallBack copyDescription; // never called
  CFDictionaryEqualCallBack equal;
} CFDictionaryValueCallBacks;

// Keys are CF objects: retained, compared with CFEqual, hashed with CFHash.
CF_EXPORT const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
// As above, but string keys are copied (an immutable key is simply retained).
CF_EXPORT const CFDictionaryKeyCallBacks kCFCopyStringDictionaryKeyCallBacks;
// Values are CF objects: retained, compared with CFEqual.
CF_EXPORT const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;

typedef void (*CFDictionaryApplierFunction)(const void* key, const void* value, void* context);

typedef const struct __CFDictionary* CFDictionaryRef;
typedef struct __CFDictionary* CFMutableDictionaryRef;

// Every enumeration (GetKeysAndValues, property-list output) follows the order in which keys
// were first added; replacing a value keeps the key's place, removing a key closes the gap.

// [any-thread]
CF_EXPORT CFTypeID CFDictionaryGetTypeID(void);

// A new dictionary of numValues pairs (a repeated key keeps its first place and last value);
// NULL when numValues is negative or keys/values are NULL with a non-zero count.
// [any-thread]
CF_EXPORT CFDictionaryRef CFDictionaryCreate(CFAllocatorRef allocator, const void** keys, const void** values,
                                             CFIndex numValues, const CFDictionaryKeyCallBacks* keyCallBacks,
                                             const CFDictionaryValueCallBacks* valueCallBacks);

// [any-thread]
CF_EXPORT CFDictionaryRef CFDictionaryCreateCopy(CFAllocatorRef allocator, CFDictionaryRef theDict);

// A new empty mutable dictionary; capacity is a hint, not a limit.
// [any-thread]
CF_EXPORT CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef allocator, CFIndex capacity,
                                                           const CFDictionaryKeyCallBacks* keyCallBacks,
                                                           const CFDictionaryValueCallBacks* valueCallBacks);

// [any-thread]
CF_EXPORT CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef allocator, CFIndex capacity,
                                                               CFDictionaryRef theDict);

// [any-thread, one caller per object]
CF_EXPORT CFIndex CFDictionaryGetCount(CFDictionaryRef theDict);

// The value for key (not retained), or NULL when absent.
// [any-thread, one caller per object]
CF_EXPORT const void* CFDictionaryGetValue(CFDictionaryRef theDict, const void* key);

// Fills keys and values (either may be NULL), each with room for GetCount entries, in
// insertion order.
// [any-thread, one caller per object]
CF_EXPORT void CFDictionaryGetKeysAndValues(CFDictionaryRef theDict, const void** keys, const void** values);

// The mutators ignore immutable dictionaries.
// Adds the pair, or replaces the value of a present key (keeping the key object and place).
// [any-thread, one caller per object]
CF_EXPORT void CFDictionarySetValue(CFMutableDictionaryRef theDict, const void* key, const void* value);

// [any-thread, one caller per object]
CF_EXPORT void CFDictionaryRemoveValue(CFMutableDictionaryRef theDict, const void* key);

CF_EXTERN_C_END
