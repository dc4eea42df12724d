// Stands in for CoreAudio's HostTime.h: the current host time used in audio time stamps, here CLOCK_MONOTONIC in nanoseconds; leaves out the clock frequency, the minimum time delta and the conversions between host time and nanoseconds.
#pragma once

#include <CoreFoundation/CFAvailability.h>
#include <MacTypes.h>

CF_EXTERN_C_BEGIN

// Now, in host ticks (nanoseconds of the monotonic clock).
// [audio-thread]
CF_EXPORT UInt64 AudioGetCurrentHostTime(void) CF_NOEXCEPT;

CF_EXTERN_C_END
