// Stands in for CoreFoundation's CFArray.h: ordered collections with value callbacks, read by index and appended to; leaves out CFArrayCreateMutableCopy, CFArrayGetValues, searching (CFArrayGetFirstIndexOfValue, CFArrayContainsValue), CFArrayApplyFunction, inserting, replacing and removing values, sorting and binary search.
#pragma once

#include <CoreFoundation/CFBase.h>

CF_EXTERN_C_BEGIN

typedef const void* (*CFArrayRetainCallBack)(CFAllocatorRef allocator, const void* value);
typedef void (*CFArrayReleaseCallBack)(CFAllocatorRef allocator, const void* value);
typedef CFStringRef (*CFArrayCopyDescriptionCallBack)(const void* value);
typedef Boolean (*CFArrayEqualCallBack)(const void* value1, const void* value2);

typedef struct
{
  CFIndex version;
  CFArrayRetainCallBack retain;
  CFArrayReleaseCallBack release;
  CFArrayCopyDescriptionCallBack copyDescription; // never called
  CFArrayEqualCallBack equal;
} CFArrayCallBacks;

// Values are CF objects: retained, released, compared with CFEqual. With NULL callbacks
// values are plain pointers, compared by address.
CF_EXPORT const CFArrayCallBacks kCFTypeArrayCallBacks;

typedef void (*CFArrayApplierFunction)(const void* value, void* context);

typedef const struct __CFArray* CFArrayRef;
typedef struct __CFArray* CFMutableArrayRef;

// [any-thread]
CF_EXPORT CFTypeID CFArrayGetTypeID(void);

// A new array of numValues values; NULL when numValues is negative or values is NULL with
// a non-zero count.
// [any-thread]
CF_EXPORT CFArrayRef CFArrayCreate(CFAllocatorRef allocator, const void** values, CFIndex numValues,
                                   const CFArrayCallBacks* callBacks);

// [any-thread]
CF_EXPORT CFArrayRef CFArrayCreateCopy(CFAllocatorRef allocator, CFArrayRef theArray);

// A new empty mutable array; capacity is a hint, not a limit.
// [any-thread]
CF_EXPORT CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef allocator, CFIndex capacity,
                                                 const CFArrayCallBacks* callBacks);

// [any-thread, one caller per object]
CF_EXPORT CFIndex CFArrayGetCount(CFArrayRef theArray);

// The value at idx (not retained), or NULL when idx is out of range.
// [any-thread, one caller per object]
CF_EXPORT const void* CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx);

// Ignored for an immutable array.
// [any-thread, one caller per object]
CF_EXPORT void CFArrayAppendValue(CFMutableArrayRef theArray, const void* value);

CF_EXTERN_C_END
