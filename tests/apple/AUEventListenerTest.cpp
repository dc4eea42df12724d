// Event listeners: which registrations a notification reaches, what they are told, the
// sender's exclusion, and changes made from inside callbacks.
#include <AudioToolbox/AudioUnitUtilities.h>
#include <CoreAudio/HostTime.h>
#include <gtest/gtest.h>

#include "RecordingUnit.h"

#include <functional>
#include <vector>

using namespace apple::test;

namespace
{

// Drives the AUEventListener calls through one callback, hear, whose refCon is an Ear that keeps a
// copy of what it is passed. The fixture opens two units, so that a case can differ by unit alone,
// and listen() notes each listener it makes for disposal in TearDown. The tests register events
// built by parameterEvent and propertyEvent, call AUEventListenerNotify and read the Ear straight
// afterwards, without running the run loop. A listener is given just the address of its Ear, so
// the Ear has to be alive whenever a matching notification is sent.
struct Heard
{
  void* object;
  AudioUnitEvent event;
  UInt64 hostTime;
  AudioUnitParameterValue value;
};

struct Ear
{
  std::vector<Heard> heard;
  std::function<void()> onHear;
};

void hear(void* refCon, void* object, const AudioUnitEvent* event, UInt64 hostTime, AudioUnitParameterValue value)
{
  auto* ear = static_cast<Ear*>(refCon);
  // The event is copied because the pointer is only known to be good during the call.
  ear->heard.push_back({object, *event, hostTime, value});
  // The record goes in before the hook runs, so a hook that disposes its own listener is still
  // counted. The test for an empty hook is needed because calling an empty std::function throws.
  if (ear->onHear)
    ear->onHear();
}

AudioUnitEvent parameterEvent(AudioUnitEventType type, AudioUnit unit, AudioUnitParameterID id,
                              AudioUnitScope scope = kAudioUnitScope_Global, AudioUnitElement element = 0)
{
  AudioUnitEvent e{};
  e.mEventType = type;
  // mArgument is a union and the event type tells which member counts: value changes and both
  // gestures use mParameter, property changes use mProperty.
  e.mArgument.mParameter = {unit, id, scope, element};
  return e;
}

AudioUnitEvent propertyEvent(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope = kAudioUnitScope_Global)
{
  AudioUnitEvent e{};
  e.mEventType = kAudioUnitEvent_PropertyChange;
  // The element is fixed at 0, so two property events can differ only by unit, property or scope.
  e.mArgument.mProperty = {unit, id, scope, 0};
  return e;
}

class Listeners : public testing::Test
{
protected:
  void SetUp() override
  {
    // Opening a unit is itself recorded, so the reset has to come before the two opens.
    recorder().reset();
    ASSERT_EQ(AudioComponentInstanceNew(recordingFactoryComponent(), &mUnit), noErr);
    ASSERT_EQ(AudioComponentInstanceNew(recordingFactoryComponent(), &mOtherUnit), noErr);
  }
  void TearDown() override
  {
    // Listeners go before the units that their registrations name. A test that disposes a listener
    // itself also takes it out of mListeners.
    for (AUEventListenerRef l : mListeners)
      AUListenerDispose(l);
    // The status is not checked: for this component it is Close's own, which
    // AudioComponentTest.cpp expects to be 77 and not noErr.
    AudioComponentInstanceDispose(mUnit);
    AudioComponentInstanceDispose(mOtherUnit);
  }
  AUEventListenerRef listen(Ear& ear)
  {
    AUEventListenerRef l = nullptr;
    // EXPECT and not ASSERT, because ASSERT leaves with a plain return, which a function with a
    // result cannot do. The interval is 50 ms and the granularity 10 ms, yet the tests expect
    // delivery within Notify.
    EXPECT_EQ(AUEventListenerCreate(hear, &ear, CFRunLoopGetMain(), kCFRunLoopDefaultMode, 0.05f, 0.01f, &l), noErr);
    mListeners.push_back(l);
    return l;
  }
  AudioUnit mUnit = nullptr, mOtherUnit = nullptr;
  // In order of creation; CallbacksMayDisposeListeners relies on that when it erases the first
  // two.
  std::vector<AUEventListenerRef> mListeners;
};

} // namespace

TEST_F(Listeners, NotificationsReachMatchingRegistrationsOnly)
{
  const auto change = kAudioUnitEvent_ParameterValueChange;
  const auto any = kAUParameterListener_AnyParameter;
  struct Case
  {
    const char* name;
    AudioUnitEvent registered;
    AudioUnitEvent notified;
    bool heard;
  };
  // Most rows change one field of a registration for parameter 5, scope 0, element 0. The
  // any-parameter row is notified with parameter 9, scope 1, element 2 and is still heard, so that
  // wildcard covers scope and element as well as the id.
  const Case cases[] = {
    {"same parameter", parameterEvent(change, mUnit, 5), parameterEvent(change, mUnit, 5), true},
    {"other parameter", parameterEvent(change, mUnit, 5), parameterEvent(change, mUnit, 6), false},
    {"other scope", parameterEvent(change, mUnit, 5), parameterEvent(change, mUnit, 5, kAudioUnitScope_Input), false},
    {"other element", parameterEvent(change, mUnit, 5), parameterEvent(change, mUnit, 5, 0, 1), false},
    {"other unit", parameterEvent(change, mUnit, 5), parameterEvent(change, mOtherUnit, 5), false},
    {"registered for any parameter", parameterEvent(change, mUnit, any), parameterEvent(change, mUnit, 9, 1, 2), true},
    {"notified for any parameter", parameterEvent(change, mUnit, 5), parameterEvent(change, mUnit, any), true},
    {"any parameter, other unit", parameterEvent(change, mUnit, any), parameterEvent(change, mOtherUnit, 1), false},
    {"other event type", parameterEvent(change, mUnit, 5),
     parameterEvent(kAudioUnitEvent_BeginParameterChangeGesture, mUnit, 5), false},
    {"gesture", parameterEvent(kAudioUnitEvent_EndParameterChangeGesture, mUnit, 5),
     parameterEvent(kAudioUnitEvent_EndParameterChangeGesture, mUnit, 5), true},
    {"same property", propertyEvent(mUnit, kAudioUnitProperty_Latency),
     propertyEvent(mUnit, kAudioUnitProperty_Latency), true},
    {"other property", propertyEvent(mUnit, kAudioUnitProperty_Latency),
     propertyEvent(mUnit, kAudioUnitProperty_TailTime), false},
    {"property in other scope", propertyEvent(mUnit, kAudioUnitProperty_Latency),
     propertyEvent(mUnit, kAudioUnitProperty_Latency, kAudioUnitScope_Output), false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Ear ear;
    AUEventListenerRef l = listen(ear);
    int object = 0;
    ASSERT_EQ(AUEventListenerAddEventType(l, &object, &c.registered), noErr);
    ASSERT_EQ(AUEventListenerNotify(nullptr, nullptr, &c.notified), noErr);
    // Fatal on a mismatch, as heard[0] is read next; TearDown then disposes the listener, which is
    // still in mListeners.
    ASSERT_EQ(ear.heard.size(), c.heard ? 1u : 0u);
    if (c.heard)
    {
      EXPECT_EQ(ear.heard[0].object, &object);
      EXPECT_EQ(ear.heard[0].event.mEventType, c.notified.mEventType); // the notified event is passed on
    }
    // Disposed while its Ear still exists: a listener left from the first case would match the
    // later "notified for any parameter" case and write to a dead Ear.
    AUListenerDispose(l);
    mListeners.pop_back();
  }
}

TEST_F(Listeners, AGestureArrivesInOrderWithTheUnitsValue)
{
  Ear ear;
  AUEventListenerRef l = listen(ear);
  // The event has no value field, so the value heard has to come from the unit. 0.75 is exact in
  // binary, which lets it be compared with EXPECT_EQ.
  recorder().parameters[3] = 0.75f;
  for (auto type : {kAudioUnitEvent_BeginParameterChangeGesture, kAudioUnitEvent_ParameterValueChange,
                    kAudioUnitEvent_EndParameterChangeGesture})
  {
    const AudioUnitEvent e = parameterEvent(type, mUnit, 3);
    AUEventListenerAddEventType(l, nullptr, &e);
  }
  const UInt64 before = AudioGetCurrentHostTime();
  for (auto type : {kAudioUnitEvent_BeginParameterChangeGesture, kAudioUnitEvent_ParameterValueChange,
                    kAudioUnitEvent_EndParameterChangeGesture})
  {
    const AudioUnitEvent e = parameterEvent(type, mUnit, 3);
    AUEventListenerNotify(nullptr, nullptr, &e); // delivered before Notify returns
    // Stops the test before back() is called on an empty vector.
    ASSERT_FALSE(ear.heard.empty());
    EXPECT_EQ(ear.heard.back().event.mEventType, type);
  }
  ASSERT_EQ(ear.heard.size(), 3u);
  for (const Heard& h : ear.heard)
  {
    EXPECT_EQ(h.value, 0.75f); // read from the unit with AudioUnitGetParameter
    EXPECT_GE(h.hostTime, before);
    EXPECT_LE(h.hostTime, AudioGetCurrentHostTime());
  }
}

TEST_F(Listeners, TheSenderIsNotToldOfItsOwnChange)
{
  Ear mine, theirs;
  AUEventListenerRef me = listen(mine);
  AUEventListenerRef them = listen(theirs);
  const AudioUnitEvent e = parameterEvent(kAudioUnitEvent_ParameterValueChange, mUnit, 1);
  int knob = 0, slider = 0;
  AUEventListenerAddEventType(me, &knob, &e);
  AUEventListenerAddEventType(me, &slider, &e);
  AUEventListenerAddEventType(me, &slider, &e); // already there: still one registration
  AUEventListenerAddEventType(them, &knob, &e);

  AUEventListenerNotify(me, &knob, &e); // the knob moved: the slider and the other listener hear it
  // Had the repeated slider registration counted twice, this would be 2.
  ASSERT_EQ(mine.heard.size(), 1u);
  EXPECT_EQ(mine.heard[0].object, &slider);
  EXPECT_EQ(theirs.heard.size(), 1u);

  AUEventListenerNotify(me, nullptr, &e); // none of the sender's objects hear it
  EXPECT_EQ(mine.heard.size(), 1u);
  EXPECT_EQ(theirs.heard.size(), 2u);

  AUEventListenerNotify(nullptr, nullptr, &e); // no sender: every registration hears it
  // One from before plus knob and slider makes 3, in the order they were registered.
  ASSERT_EQ(mine.heard.size(), 3u);
  EXPECT_EQ(mine.heard[1].object, &knob);
  EXPECT_EQ(mine.heard[2].object, &slider);
  EXPECT_EQ(theirs.heard.size(), 3u);
}

TEST_F(Listeners, CallbacksMayDisposeListeners)
{
  Ear first, second, late;
  AUEventListenerRef a = listen(first);
  AUEventListenerRef b = listen(second);
  const AudioUnitEvent e = propertyEvent(mUnit, kAudioUnitProperty_Latency);
  AUEventListenerAddEventType(a, nullptr, &e);
  AUEventListenerAddEventType(b, nullptr, &e);
  // The hook is stored in the Ear and not in the listener, so disposing a does not destroy the
  // function that is running.
  first.onHear = [&] {
    EXPECT_EQ(AUListenerDispose(a), noErr); // itself
    EXPECT_EQ(AUListenerDispose(b), noErr); // the one that would be next
    AUEventListenerRef c = nullptr;
    AUEventListenerCreate(hear, &late, nullptr, nullptr, 0, 0, &c);
    AUEventListenerAddEventType(c, nullptr, &e);
    // Kept in mListeners so that TearDown disposes it.
    mListeners.push_back(c);
  };
  EXPECT_EQ(AUEventListenerNotify(nullptr, nullptr, &e), noErr);
  EXPECT_EQ(first.heard.size(), 1u);
  EXPECT_EQ(second.heard.size(), 0u);
  EXPECT_EQ(late.heard.size(), 0u); // registered after this notification began
  // Drops a and b, already disposed, and leaves c, which the callback added third.
  mListeners.erase(mListeners.begin(), mListeners.begin() + 2);
  // Shows that the late registration works, so its earlier count of 0 came from timing alone.
  AUEventListenerNotify(nullptr, nullptr, &e);
  EXPECT_EQ(late.heard.size(), 1u);
  EXPECT_EQ(AUListenerDispose(a), kAudio_ParamError); // already gone
}

TEST_F(Listeners, BadArgumentsGiveParamError)
{
  AUEventListenerRef l = nullptr;
  EXPECT_EQ(AUEventListenerCreate(nullptr, nullptr, nullptr, nullptr, 0, 0, &l), kAudio_ParamError);
  Ear ear;
  EXPECT_EQ(AUEventListenerCreate(hear, &ear, nullptr, nullptr, 0, 0, nullptr), kAudio_ParamError);
  EXPECT_EQ(AUEventListenerNotify(nullptr, nullptr, nullptr), kAudio_ParamError);
  EXPECT_EQ(AUListenerDispose(nullptr), kAudio_ParamError);
  // The address of a plain int has to be turned down by checking it against the known listeners,
  // since reading it as one would run past the int.
  int notAListener = 0;
  const AudioUnitEvent e = propertyEvent(mUnit, 0);
  EXPECT_EQ(AUEventListenerAddEventType(reinterpret_cast<AUEventListenerRef>(&notAListener), nullptr, &e),
            kAudio_ParamError);
}
