// Stands in for CoreFoundation's CFDate.h: absolute time (seconds since 1 January 2001 UTC) and CFDate; leaves out CFDateGetTypeID, CFDateCompare, time zones and calendar arithmetic.
#pragma once

#include <CoreFoundation/CFBase.h>

CF_EXTERN_C_BEGIN

typedef double CFTimeInterval;         // seconds
typedef CFTimeInterval CFAbsoluteTime; // seconds since 2001-01-01 00:00:00 UTC

#define kCFAbsoluteTimeIntervalSince1970 978307200.0
#define kCFAbsoluteTimeIntervalSince1904 3061152000.0

// The current time from the system clock; with the manual clock enabled
// (CFRunLoopManualClock.h), the manual time instead.
// [any-thread]
CF_EXPORT CFAbsoluteTime CFAbsoluteTimeGetCurrent(void);

typedef const struct __CFDate* CFDateRef;

// [any-thread]
CF_EXPORT CFDateRef CFDateCreate(CFAllocatorRef allocator, CFAbsoluteTime at);

// [any-thread]
CF_EXPORT CFAbsoluteTime CFDateGetAbsoluteTime(CFDateRef theDate);

CF_EXTERN_C_END
