// What the editor's changes tell the host, and what the host's changes queue for the editor.
#include <vector>

#include <AudioToolbox/AudioToolbox.h>

#include "KORVAFixture.h"

namespace korva::test
{

namespace
{

struct Heard
{
  AudioUnitEventType type;
  AudioUnitParameterID id;
  AudioUnitParameterValue value;
};

void Listen(void* refCon, void*, const AudioUnitEvent* event, UInt64, AudioUnitParameterValue value)
{
  static_cast<std::vector<Heard>*>(refCon)->push_back(
    {event->mEventType, event->mArgument.mParameter.mParameterID, value});
}

} // namespace

TEST_F(KORVAFixture, EditorGestureReachesTheHostBeforeTheMapping)
{
  // Any non-null handle serves as the instance the host knows.
  auto* instance = reinterpret_cast<ComponentInstance>(plug.get());
  plug->mCI = instance;

  std::vector<Heard> heard;
  AUEventListenerRef listener = nullptr;
  ASSERT_EQ(AUEventListenerCreate(&Listen, &heard, nullptr, nullptr, 0.f, 0.f, &listener), noErr);
  for (AudioUnitEventType type : {kAudioUnitEvent_BeginParameterChangeGesture, kAudioUnitEvent_ParameterValueChange,
                                  kAudioUnitEvent_EndParameterChangeGesture})
  {
    AudioUnitEvent event{};
    event.mEventType = type;
    event.mArgument.mParameter = {instance, kAUParameterListener_AnyParameter, kAudioUnitScope_Global, 0};
    ASSERT_EQ(AUEventListenerAddEventType(listener, nullptr, &event), noErr);
  }

  plug->BeginInformHostOfParamChangeFromUI(kTrim);
  plug->SendParameterValueFromUI(kTrim, 0.75); // -12 + 0.75 * 24 = 6 dB
  plug->EndInformHostOfParamChangeFromUI(kTrim);

  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[0].type, kAudioUnitEvent_BeginParameterChangeGesture);
  EXPECT_EQ(heard[1].type, kAudioUnitEvent_ParameterValueChange);
  EXPECT_EQ(heard[2].type, kAudioUnitEvent_EndParameterChangeGesture);
  for (const Heard& h : heard)
    EXPECT_EQ(h.id, static_cast<AudioUnitParameterID>(kTrim));
  EXPECT_EQ(plug->GetParam(kTrim)->Value(), 6.0);
  EXPECT_DOUBLE_EQ(inspect.TrimGain(), std::pow(10.0, 6.0 / 20.0));

  AUListenerDispose(listener);
}

} // namespace korva::test
