// Stands in for CoreFoundation's CFBase.h: CFTypeRef, retain/release, equality, hashing, CFRange, CFNull and the (ignored) allocators; leaves out CFRangeMake, CFNullGetTypeID, custom allocators, CFCopyDescription and CFShow.
#pragma once

#include <CoreFoundation/CFAvailability.h>
#include <MacTypes.h>
#include <stddef.h>

CF_EXTERN_C_BEGIN

typedef unsigned long CFTypeID;
typedef unsigned long CFOptionFlags;
typedef unsigned long CFHashCode;
typedef signed long CFIndex;

typedef const void* CFTypeRef; // any CF object
typedef const struct __CFString* CFStringRef;
typedef struct __CFString* CFMutableStringRef;
typedef CFTypeRef CFPropertyListRef; // CFString, CFNumber, CFBoolean, CFData, CFDate, CFArray or CFDictionary

typedef CFIndex CFComparisonResult;
CF_ENUM(CFIndex){kCFCompareLessThan = -1L, kCFCompareEqualTo = 0, kCFCompareGreaterThan = 1};
typedef CFComparisonResult (*CFComparatorFunction)(const void* val1, const void* val2, void* context);

CF_ENUM(CFIndex){kCFNotFound = -1};

typedef struct
{
  CFIndex location;
  CFIndex length;
} CFRange;

// Allocators are accepted everywhere and ignored: every object comes from the C++ heap.
// All of these are NULL.
typedef const struct __CFAllocator* CFAllocatorRef;
CF_EXPORT const CFAllocatorRef kCFAllocatorDefault;
CF_EXPORT const CFAllocatorRef kCFAllocatorSystemDefault;
CF_EXPORT const CFAllocatorRef kCFAllocatorMalloc;
CF_EXPORT const CFAllocatorRef kCFAllocatorNull;

// Reference counting. Objects start with a count of 1 (the Create/Copy rule) and are freed
// when it drops to 0; counts are atomic. Constant objects (CFSTR strings, kCFBooleanTrue,
// kCFNull, ...) are immortal: retain and release do nothing. NULL is accepted and ignored.

// Adds a reference; returns cf.
// [any-thread]
CF_EXPORT CFTypeRef CFRetain(CFTypeRef cf);

// Drops a reference, freeing the object when it was the last one.
// [any-thread]
CF_EXPORT void CFRelease(CFTypeRef cf);

// The current count (LONG_MAX for immortal objects, 0 for NULL).
// [any-thread]
CF_EXPORT CFIndex CFGetRetainCount(CFTypeRef cf);

// The object's type, comparable with the XxxGetTypeID() functions; 0 for NULL.
// [any-thread]
CF_EXPORT CFTypeID CFGetTypeID(CFTypeRef cf);

// Value equality: same type and equal contents (numbers compare by value across types).
// [any-thread]
CF_EXPORT Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2);

// A hash consistent with CFEqual.
// [any-thread]
CF_EXPORT CFHashCode CFHash(CFTypeRef cf);

// The null object, for collections that must hold "nothing".
typedef const struct __CFNull* CFNullRef;
CF_EXPORT const CFNullRef kCFNull;

CF_EXTERN_C_END
