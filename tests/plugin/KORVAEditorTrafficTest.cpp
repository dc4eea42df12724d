// What the editor's changes tell the host, and what the host's changes queue for the editor.
#include <vector>

#include <AudioToolbox/AudioToolbox.h>

#include "KORVAFixture.h"
#include "ParameterEvents.h"

namespace korva::test
{

TEST_F(KORVAFixture, EditorGestureReachesTheHostBeforeTheMapping)
{
  // Any non-null handle serves as the instance the host knows.
  auto* instance = reinterpret_cast<ComponentInstance>(plug.get());
  plug->mCI = instance;

  std::vector<HeardEvent> heard;
  AUEventListenerRef listener = ListenToParameterEvents(instance, heard);
  ASSERT_NE(listener, nullptr);

  plug->BeginInformHostOfParamChangeFromUI(kTrim);
  plug->SendParameterValueFromUI(kTrim, 0.75); // -12 + 0.75 * 24 = 6 dB
  plug->EndInformHostOfParamChangeFromUI(kTrim);

  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[0].type, kAudioUnitEvent_BeginParameterChangeGesture);
  EXPECT_EQ(heard[1].type, kAudioUnitEvent_ParameterValueChange);
  EXPECT_EQ(heard[2].type, kAudioUnitEvent_EndParameterChangeGesture);
  for (const HeardEvent& h : heard)
    EXPECT_EQ(h.id, static_cast<AudioUnitParameterID>(kTrim));
  EXPECT_EQ(plug->GetParam(kTrim)->Value(), 6.0);
  EXPECT_DOUBLE_EQ(inspect.TrimGain(), std::pow(10.0, 6.0 / 20.0));

  AUListenerDispose(listener);
}

} // namespace korva::test
