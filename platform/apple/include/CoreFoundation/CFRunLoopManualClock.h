// Our own extension, not an Apple interface: a manual clock for tests of CFRunLoop timers, so timings can be checked exactly and without sleeping.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFDate.h>

CF_EXTERN_C_BEGIN

// While the manual clock is enabled (process-wide):
//   - CFAbsoluteTimeGetCurrent returns the manual time, which moves only as below;
//   - CFRunLoopRunInMode(mode, seconds, ...) never sleeps: it advances the manual time by
//     `seconds`, firing every timer of the mode that falls due on the way, in order of due
//     time (ties in the order the timers were added), each at its due time: the time stands
//     at that due time while its callout runs. A timer due within a nanosecond after the end
//     still fires. The time reaches the end even when the mode holds no timers; a callout
//     that calls CFRunLoopStop ends the run at its own due time.
//   - a timer already overdue fires at the current time; time never goes backwards.
// Run one loop at a time with it: the clock is shared by all run loops.

// Switches the process to manual time, starting at startTime.
// [any-thread]
CF_EXPORT void CFRunLoopManualClockEnable(CFAbsoluteTime startTime);

// Back to the system clock.
// [any-thread]
CF_EXPORT void CFRunLoopManualClockDisable(void);

CF_EXTERN_C_END
