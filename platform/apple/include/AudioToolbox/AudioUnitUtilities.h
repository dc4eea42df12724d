// Stands in for AudioToolbox's AudioUnitUtilities.h: event listeners and notifications; leaves out AUEventListenerRemoveEventType, the parameter-listener calls (AUListenerCreate, AUListenerAddParameter, AUListenerRemoveParameter, AUParameterSet, AUParameterListenerNotify), the block-based variants, notification coalescing, and the value/linear conversion and formatting helpers.
#pragma once

#include <AudioUnit/AudioUnit.h>
#include <CoreFoundation/CFRunLoop.h>

CF_EXTERN_C_BEGIN

// Delivery in this platform: a notification is delivered synchronously, on the notifying
// thread, before the notifying call returns, to every registration that matches it. The
// run loop, mode, notification interval and granularity given at creation are accepted
// and kept but do not defer or coalesce anything (the plug-ins notify from the main thread,
// which is where hosts ask to be told). Listeners may be created, changed or disposed from
// inside a callback; disposing on another thread waits until running deliveries finish.
// Callbacks run with the listeners' lock held, so a callback must not wait for another
// thread that is notifying.
//
// Matching: event types must be equal; the units must be equal. For parameter events the
// scope, element and parameter ID must be equal too, except that kAUParameterListener_AnyParameter
// as the parameter ID on either side (registration or notification) matches every parameter
// of the unit. For property changes the property ID, scope and element must be equal.
//
// The value passed with a parameter event is the unit's current value
// (AudioUnitGetParameter; 0 for AnyParameter or when that fails); the host time is
// AudioGetCurrentHostTime() at the notification.

#define kAUParameterListener_AnyParameter 0xFFFFFFFF

typedef UInt32 AudioUnitEventType;
CF_ENUM(AudioUnitEventType){
  kAudioUnitEvent_ParameterValueChange = 0,
  kAudioUnitEvent_BeginParameterChangeGesture = 1,
  kAudioUnitEvent_EndParameterChangeGesture = 2,
  kAudioUnitEvent_PropertyChange = 3,
};

typedef struct AudioUnitEvent
{
  AudioUnitEventType mEventType;
  union
  {
    AudioUnitParameter mParameter; // the three parameter events
    AudioUnitProperty mProperty;   // kAudioUnitEvent_PropertyChange
  } mArgument;
} AudioUnitEvent; // 32 bytes

typedef struct AUListenerBase* AUParameterListenerRef;
typedef AUParameterListenerRef AUEventListenerRef;

typedef void (*AUParameterListenerProc)(void* inRefCon, void* inObject, const AudioUnitParameter* inParameter,
                                        AudioUnitParameterValue inValue);
typedef void (*AUEventListenerProc)(void* inCallbackRefCon, void* inObject, const AudioUnitEvent* inEvent,
                                    UInt64 inEventHostTime, AudioUnitParameterValue inParameterValue);

// A new event listener; kAudio_ParamError without a proc or outListener. inRunLoop and
// inRunLoopMode may be NULL.
// [any-thread]
CF_EXPORT OSStatus AUEventListenerCreate(AUEventListenerProc inProc, void* inCallbackRefCon, CFRunLoopRef inRunLoop,
                                         CFStringRef inRunLoopMode, Float32 inNotificationInterval,
                                         Float32 inValueChangeGranularity, AUEventListenerRef* outListener);

// Registers (inObject, *inEvent): matching notifications call the proc with inObject.
// Adding a registration that is already there does nothing.
// [any-thread]
CF_EXPORT OSStatus AUEventListenerAddEventType(AUEventListenerRef inListener, void* inObject,
                                               const AudioUnitEvent* inEvent);

// Notifies every matching registration of inEvent. inSendingListener (may be NULL) is not
// told of its own change: with inSendingObject its registrations for that object are
// skipped, with a NULL inSendingObject all of its registrations are.
// [any-thread]
CF_EXPORT OSStatus AUEventListenerNotify(AUEventListenerRef inSendingListener, void* inSendingObject,
                                         const AudioUnitEvent* inEvent);

// Disposes a listener; kAudio_ParamError when it is not a live listener.
// [any-thread]
CF_EXPORT OSStatus AUListenerDispose(AUParameterListenerRef inListener);

CF_EXTERN_C_END
