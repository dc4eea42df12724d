// Stands in for CoreFoundation's CFData.h: immutable and growable byte buffers; leaves out CFDataCreateCopy, CFDataGetBytes, changing the length (CFDataSetLength, CFDataIncreaseLength), the no-copy variants, searching and byte replacement.
#pragma once

#include <CoreFoundation/CFBase.h>

CF_EXTERN_C_BEGIN

typedef const struct __CFData* CFDataRef;
typedef struct __CFData* CFMutableDataRef;

// [any-thread]
CF_EXPORT CFTypeID CFDataGetTypeID(void);

// A new buffer holding a copy of length bytes; NULL when length is negative or bytes is
// NULL with a non-zero length.
// [any-thread]
CF_EXPORT CFDataRef CFDataCreate(CFAllocatorRef allocator, const UInt8* bytes, CFIndex length);

// A new empty growable buffer; capacity is a hint (0: no limit), never a limit.
// [any-thread]
CF_EXPORT CFMutableDataRef CFDataCreateMutable(CFAllocatorRef allocator, CFIndex capacity);

// [any-thread]
CF_EXPORT CFMutableDataRef CFDataCreateMutableCopy(CFAllocatorRef allocator, CFIndex capacity, CFDataRef theData);

// [any-thread, one caller per object]
CF_EXPORT CFIndex CFDataGetLength(CFDataRef theData);

// The bytes (NULL when empty); valid until the buffer is changed or released.
// [any-thread, one caller per object]
CF_EXPORT const UInt8* CFDataGetBytePtr(CFDataRef theData);

// The bytes, writable in place; NULL for an immutable or empty buffer.
// [any-thread, one caller per object]
CF_EXPORT UInt8* CFDataGetMutableBytePtr(CFMutableDataRef theData);

// Appends length bytes; ignored for immutable buffers and bad arguments.
// [any-thread, one caller per object]
CF_EXPORT void CFDataAppendBytes(CFMutableDataRef theData, const UInt8* bytes, CFIndex length);

CF_EXTERN_C_END
