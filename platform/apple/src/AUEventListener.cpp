// Event listeners: registrations matched against each notification and called
// synchronously on the notifying thread.
#include <AudioToolbox/AudioUnitUtilities.h>
#include <CoreAudio/HostTime.h>

#include "Lock.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace
{

// Pairs a caller's object with the event it wants to hear about. The object is a tag: it is
// compared by address and handed back to the callback, and nothing here dereferences or retains
// it.
struct Registration
{
  void* object;
  AudioUnitEvent event;
};

} // namespace

// The state behind a listener handle. The handle is the raw address, while ownership lies with
// shared pointers, one in Listeners::all and one for each target of a delivery under way.
struct AUListenerBase
{
  AUEventListenerProc eventProc = nullptr;
  void* refCon = nullptr;
  CFRunLoopRef runLoop = nullptr;
  CFStringRef runLoopMode = nullptr; // retained
  Float32 notificationInterval = 0;
  Float32 valueChangeGranularity = 0;
  // Delivery within one listener follows this order. addRegistration keeps each object and event
  // pair unique.
  std::vector<Registration> registrations;
  // Set under the lock on dispose, so that a delivery which had already picked this listener as a
  // target skips it.
  bool disposed = false;

  // Runs when the last shared pointer goes, which can be after the dispose call if a delivery
  // still holds a target. It gives back the reference taken in create; a listener made without a
  // mode has none.
  ~AUListenerBase()
  {
    if (runLoopMode)
      CFRelease(runLoopMode);
  }
};

namespace
{

using apple::detail::Guard;
using apple::detail::RecursiveLock;

// Recursive, so callbacks may create, change and dispose listeners; held during delivery,
// so a dispose on another thread waits for running callbacks.
struct Listeners
{
  RecursiveLock lock;
  std::vector<std::shared_ptr<AUListenerBase>> all;
};

Listeners& listeners()
{
  static Listeners* l = new Listeners; // lives as long as the process
  return *l;
}

// Also decides which member of mArgument to read: mParameter for these three types, mProperty for
// the others.
bool isParameterEvent(AudioUnitEventType type)
{
  return type == kAudioUnitEvent_ParameterValueChange || type == kAudioUnitEvent_BeginParameterChangeGesture ||
         type == kAudioUnitEvent_EndParameterChangeGesture;
}

bool sameParameter(const AudioUnitParameter& a, const AudioUnitParameter& b)
{
  return a.mAudioUnit == b.mAudioUnit && a.mParameterID == b.mParameterID && a.mScope == b.mScope &&
         a.mElement == b.mElement;
}

bool sameProperty(const AudioUnitProperty& a, const AudioUnitProperty& b)
{
  return a.mAudioUnit == b.mAudioUnit && a.mPropertyID == b.mPropertyID && a.mScope == b.mScope &&
         a.mElement == b.mElement;
}

// Identity of registrations (for add): no wildcards.
bool sameEvent(const AudioUnitEvent& a, const AudioUnitEvent& b)
{
  if (a.mEventType != b.mEventType)
    return false;
  return isParameterEvent(a.mEventType) ? sameParameter(a.mArgument.mParameter, b.mArgument.mParameter)
                                        : sameProperty(a.mArgument.mProperty, b.mArgument.mProperty);
}

// Delivery matching: AnyParameter on either side matches every parameter of the unit.
bool matches(const AudioUnitEvent& registered, const AudioUnitEvent& notified)
{
  // Comparing the types first means that both events use the same member of mArgument from here
  // on.
  if (registered.mEventType != notified.mEventType)
    return false;
  if (!isParameterEvent(notified.mEventType))
    return sameProperty(registered.mArgument.mProperty, notified.mArgument.mProperty);
  const AudioUnitParameter& r = registered.mArgument.mParameter;
  const AudioUnitParameter& n = notified.mArgument.mParameter;
  if (r.mAudioUnit != n.mAudioUnit)
    return false;
  // With the wildcard, scope and element are ignored too. A registration for AnyParameter in scope
  // 0 therefore matches a notification for parameter 7 in scope 1 of the same unit.
  if (r.mParameterID == kAUParameterListener_AnyParameter || n.mParameterID == kAUParameterListener_AnyParameter)
    return true;
  return sameParameter(r, n);
}

// Turns a raw handle into an owning reference, or null if it is not in the list. The handle is
// compared by address and not dereferenced, so a disposed one can be looked up. Call with the lock
// held.
std::shared_ptr<AUListenerBase> find(AUListenerBase* listener)
{
  for (auto& l : listeners().all)
    if (l.get() == listener)
      return l;
  return nullptr;
}

// Takes ownership of fresh. Its fields are filled in before it joins the list, because notify on
// another thread can pick it up as soon as the lock is released.
OSStatus create(AUListenerBase* fresh, CFRunLoopRef runLoop, CFStringRef mode, Float32 interval, Float32 granularity,
                AUListenerBase** out)
{
  fresh->runLoop = runLoop;
  fresh->runLoopMode = mode ? static_cast<CFStringRef>(CFRetain(mode)) : nullptr;
  fresh->notificationInterval = interval;
  fresh->valueChangeGranularity = granularity;
  Listeners& l = listeners();
  Guard<RecursiveLock> g(l.lock);
  l.all.emplace_back(fresh);
  *out = fresh;
  return noErr;
}

// Works in two passes, first collecting the targets and then calling them. Callbacks may add or
// dispose listeners, which would invalidate the iterators of a single pass. A registration added
// by a callback is first heard at the next notification.
OSStatus notify(AUListenerBase* sender, void* sendingObject, const AudioUnitEvent& event)
{
  // Read once, so the targets all receive the same value. It stays 0 for property events, a null
  // unit, the wildcard and a failed read.
  AudioUnitParameterValue value = 0;
  if (isParameterEvent(event.mEventType))
  {
    const AudioUnitParameter& p = event.mArgument.mParameter;
    if (p.mAudioUnit && p.mParameterID != kAUParameterListener_AnyParameter &&
        AudioUnitGetParameter(p.mAudioUnit, p.mParameterID, p.mScope, p.mElement, &value) != noErr)
      value = 0;
  }
  const UInt64 hostTime = AudioGetCurrentHostTime();
  Listeners& l = listeners();
  Guard<RecursiveLock> g(l.lock);
  std::vector<std::pair<std::shared_ptr<AUListenerBase>, void*>> targets;
  for (const auto& listener : l.all)
  {
    for (const Registration& r : listener->registrations)
    {
      // Each matching registration is a target of its own: a listener holding both AnyParameter
      // and parameter 7 for one object is called twice when parameter 7 changes.
      if (!matches(r.event, event))
        continue;
      // Keeps a sender from hearing its own change. Without a sending object the whole sender is
      // silent; with object A, its registrations for object B are still called.
      if (sender && listener.get() == sender && (!sendingObject || r.object == sendingObject))
        continue;
      targets.emplace_back(listener, r.object);
    }
  }
  for (const auto& [listener, object] : targets)
  {
    // An earlier callback in this loop may have disposed the listener. The shared pointer keeps
    // the memory valid, and this test stops the call.
    if (listener->disposed)
      continue;
    listener->eventProc(listener->refCon, object, &event, hostTime, value);
  }
  return noErr;
}

OSStatus addRegistration(AUListenerBase* listener, void* object, const AudioUnitEvent& event)
{
  Guard<RecursiveLock> g(listeners().lock);
  auto l = find(listener);
  if (!l)
    return kAudio_ParamError;
  // Adding the same pair again succeeds without a second entry, which would double the calls.
  for (const Registration& r : l->registrations)
    if (r.object == object && sameEvent(r.event, event))
      return noErr;
  l->registrations.push_back({object, event});
  return noErr;
}

} // namespace

extern "C" {

OSStatus AUEventListenerCreate(AUEventListenerProc inProc, void* inCallbackRefCon, CFRunLoopRef inRunLoop,
                               CFStringRef inRunLoopMode, Float32 inNotificationInterval,
                               Float32 inValueChangeGranularity, AUEventListenerRef* outListener)
{
  if (!inProc || !outListener)
    return kAudio_ParamError;
  auto* fresh = new AUListenerBase;
  fresh->eventProc = inProc;
  fresh->refCon = inCallbackRefCon;
  return create(fresh, inRunLoop, inRunLoopMode, inNotificationInterval, inValueChangeGranularity, outListener);
}

OSStatus AUEventListenerAddEventType(AUEventListenerRef inListener, void* inObject, const AudioUnitEvent* inEvent)
{
  if (!inListener || !inEvent)
    return kAudio_ParamError;
  return addRegistration(inListener, inObject, *inEvent);
}

// A null sending listener is allowed and means that no listener is left out.
OSStatus AUEventListenerNotify(AUEventListenerRef inSendingListener, void* inSendingObject,
                               const AudioUnitEvent* inEvent)
{
  if (!inEvent)
    return kAudio_ParamError;
  return notify(inSendingListener, inSendingObject, *inEvent);
}

OSStatus AUListenerDispose(AUParameterListenerRef inListener)
{
  if (!inListener)
    return kAudio_ParamError;
  Listeners& l = listeners();
  Guard<RecursiveLock> g(l.lock);
  // Searches by address, so disposing a handle twice gives kAudio_ParamError. The flag is set
  // before the erase, which may drop the last reference and free the listener.
  auto it = std::find_if(l.all.begin(), l.all.end(), [&](const auto& p) { return p.get() == inListener; });
  if (it == l.all.end())
    return kAudio_ParamError;
  (*it)->disposed = true;
  l.all.erase(it); // a delivery in progress on this thread keeps its own reference
  return noErr;
}

} // extern "C"
