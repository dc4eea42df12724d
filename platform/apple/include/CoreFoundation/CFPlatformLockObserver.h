// Our own extension, not an Apple interface: a process-wide observer of the platform's own locks, so a host can tell whether a thread that must never block (the render thread) takes one.
#pragma once

#include <CoreFoundation/CFBase.h>

CF_EXTERN_C_BEGIN

// Called on the acquiring thread just before one of the platform's locks is taken (or tried),
// with the lock's address. It runs with no lock held and must not take one of the platform's
// locks itself. Keep it cheap: it runs on every acquisition.
typedef void (*CFPlatformLockObserverCallBack)(const void* lock);

// Installs the observer, or removes it with NULL. While none is installed an acquisition costs
// one atomic load and no call.
// [any-thread]
CF_EXPORT void CFPlatformLockObserverSet(CFPlatformLockObserverCallBack observer);

// Reports an acquisition to the observer. The platform's locks outside this library (the
// plug-in framework's) call it before they lock.
// [any-thread, real-time safe while no observer is installed]
CF_EXPORT void CFPlatformLockWillAcquire(const void* lock);

CF_EXTERN_C_END
