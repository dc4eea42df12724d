// What a host hears of a unit's parameters: a listener for the begin-gesture, value-change
// and end-gesture events of every parameter, recording them in order.
#pragma once

#include <vector>

#include <AudioToolbox/AudioToolbox.h>

namespace korva::test
{

struct HeardEvent
{
  AudioUnitEventType type;
  AudioUnitParameterID id;
  AudioUnitParameterValue value;
};

/** A new listener that appends every parameter event of `unit` to `heard`, or null when the
 *  listener could not be made or subscribed. Dispose of it with AUListenerDispose. */
inline AUEventListenerRef ListenToParameterEvents(AudioUnit unit, std::vector<HeardEvent>& heard)
{
  const auto record = [](void* refCon, void*, const AudioUnitEvent* event, UInt64, AudioUnitParameterValue value) {
    static_cast<std::vector<HeardEvent>*>(refCon)->push_back(
      {event->mEventType, event->mArgument.mParameter.mParameterID, value});
  };
  AUEventListenerRef listener = nullptr;
  if (AUEventListenerCreate(record, &heard, nullptr, nullptr, 0.f, 0.f, &listener) != noErr)
    return nullptr;
  for (AudioUnitEventType type : {kAudioUnitEvent_BeginParameterChangeGesture, kAudioUnitEvent_ParameterValueChange,
                                  kAudioUnitEvent_EndParameterChangeGesture})
  {
    AudioUnitEvent event{};
    event.mEventType = type;
    event.mArgument.mParameter = {unit, kAUParameterListener_AnyParameter, kAudioUnitScope_Global, 0};
    if (AUEventListenerAddEventType(listener, nullptr, &event) != noErr)
    {
      AUListenerDispose(listener);
      return nullptr;
    }
  }
  return listener;
}

} // namespace korva::test
