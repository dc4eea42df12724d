// Stands in for CoreAudio's HostTime.h: the host clock used in audio time stamps, here CLOCK_MONOTONIC in nanoseconds; leaves out nothing else.
#pragma once

#include <CoreFoundation/CFAvailability.h>
#include <MacTypes.h>

CF_EXTERN_C_BEGIN

// Now, in host ticks (nanoseconds of the monotonic clock).
// [audio-thread]
CF_EXPORT UInt64 AudioGetCurrentHostTime(void) CF_NOEXCEPT;

// Ticks per second: 1e9.
// [any-thread]
CF_EXPORT Float64 AudioGetHostClockFrequency(void) CF_NOEXCEPT;

// [any-thread]
CF_EXPORT UInt32 AudioGetHostClockMinimumTimeDelta(void) CF_NOEXCEPT;

// [audio-thread]
CF_EXPORT UInt64 AudioConvertHostTimeToNanos(UInt64 inHostTime) CF_NOEXCEPT;

// [audio-thread]
CF_EXPORT UInt64 AudioConvertNanosToHostTime(UInt64 inNanos) CF_NOEXCEPT;

CF_EXTERN_C_END
