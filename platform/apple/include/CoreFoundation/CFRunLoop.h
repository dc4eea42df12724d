// Stands in for CoreFoundation's CFRunLoop.h: per-thread run loops with modes and timers, the main one given timers from any thread; leaves out CFRunLoopGetCurrent, CFRunLoopGetTypeID, CFRunLoopWakeUp, CFRunLoopIsWaiting, CFRunLoopCopyCurrentMode, CFRunLoopAddCommonMode, CFRunLoopRemoveTimer, CFRunLoopContainsTimer, the timer accessors (CFRunLoopTimerSetNextFireDate, CFRunLoopTimerGetNextFireDate, CFRunLoopTimerGetInterval, CFRunLoopTimerDoesRepeat, CFRunLoopTimerGetOrder, CFRunLoopTimerGetContext), run-loop sources, observers and blocks (a run loop here serves only timers).
#pragma once

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFDate.h>
#include <CoreFoundation/CFString.h>

CF_EXTERN_C_BEGIN

// Each thread has one run loop, made on first use, which CFRunLoopRunInMode runs; the main
// run loop belongs to the process's main thread (the thread whose id is the process id) and
// is the one that may be obtained, and given timers, from any thread. A timer's callout runs
// only on the main thread, while it runs the loop in a mode the timer was added in.

typedef struct __CFRunLoop* CFRunLoopRef;
typedef struct __CFRunLoopTimer* CFRunLoopTimerRef;
typedef CFStringRef CFRunLoopMode;

CF_EXPORT const CFRunLoopMode kCFRunLoopDefaultMode;
// Pseudo-mode: a timer added in it runs in every common mode (here the default mode only).
// A loop cannot be run in it.
CF_EXPORT const CFRunLoopMode kCFRunLoopCommonModes;

typedef SInt32 CFRunLoopRunResult;
CF_ENUM(SInt32){
  kCFRunLoopRunFinished = 1,      // the mode holds no timers
  kCFRunLoopRunStopped = 2,       // CFRunLoopStop
  kCFRunLoopRunTimedOut = 3,      // the time given has passed
  kCFRunLoopRunHandledSource = 4, // never returned: there are no sources
};

// The main thread's run loop (the Get rule).
// [any-thread]
CF_EXPORT CFRunLoopRef CFRunLoopGetMain(void);

// Runs the calling thread's loop in the default mode until it is stopped or holds no timers.
// [any-thread, one caller per object] (runs that thread's own loop)
CF_EXPORT void CFRunLoopRun(void);

// Runs the calling thread's loop in mode for up to `seconds`, firing due timers in order of
// due time. Returns kCFRunLoopRunFinished at once (or as soon as it happens) when the mode
// holds no timers, kCFRunLoopRunStopped after CFRunLoopStop, else kCFRunLoopRunTimedOut.
// Timers are not sources, so returnAfterSourceHandled has no effect. Runs may nest (a callout
// may run the loop again); a timer never fires inside its own callout. With the manual
// clock, see CFRunLoopManualClock.h.
// [any-thread, one caller per object] (runs that thread's own loop)
CF_EXPORT CFRunLoopRunResult CFRunLoopRunInMode(CFRunLoopMode mode, CFTimeInterval seconds,
                                                Boolean returnAfterSourceHandled);

// Makes the innermost run of rl return kCFRunLoopRunStopped (the next run, if none is active).
// [any-thread]
CF_EXPORT void CFRunLoopStop(CFRunLoopRef rl);

typedef void (*CFRunLoopTimerCallBack)(CFRunLoopTimerRef timer, void* info);

typedef struct
{
  CFIndex version; // 0
  void* info;      // passed to the callout
  const void* (*retain)(const void* info);
  void (*release)(const void* info);                // called once, when the timer is invalidated
  CFStringRef (*copyDescription)(const void* info); // never called
} CFRunLoopTimerContext;

// Timers. A repeating timer (interval > 0; intervals below 0.1 ms count as 0.1 ms) fires on
// the grid fireDate + k * interval, skipping grid points already past when it is late; a
// one-shot timer (interval <= 0) fires once and is then invalidated. A timer added to the
// loop, in one or more modes, is retained by it until it is invalidated.

// A new timer (not yet in a run loop); NULL without a callout. flags and order are ignored.
// context (may be NULL) is copied, its info retained with context->retain.
// [any-thread]
CF_EXPORT CFRunLoopTimerRef CFRunLoopTimerCreate(CFAllocatorRef allocator, CFAbsoluteTime fireDate,
                                                 CFTimeInterval interval, CFOptionFlags flags, CFIndex order,
                                                 CFRunLoopTimerCallBack callout, CFRunLoopTimerContext* context);

// Adds the timer to rl in mode (or in the common modes). Ignored for an invalid timer.
// Wakes rl so an earlier due time is noticed.
// [any-thread]
CF_EXPORT void CFRunLoopAddTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode mode);

// Stops the timer for good and removes it from its loop; its context's release runs once.
// Safe from any callout, its own included. From another thread while the timer's callout
// is running, it waits for that callout to return, so once it returns the callout is
// neither running nor going to run.
// [any-thread]
CF_EXPORT void CFRunLoopTimerInvalidate(CFRunLoopTimerRef timer);

// [any-thread]
CF_EXPORT Boolean CFRunLoopTimerIsValid(CFRunLoopTimerRef timer);

CF_EXTERN_C_END
