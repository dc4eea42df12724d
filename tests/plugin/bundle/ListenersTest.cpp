// Many property listeners and render notifications at once, on both entry roads, through the
// AudioToolbox calls.
#include <functional>
#include <string>
#include <vector>

#include "AUTestHost.h"

namespace korva::test
{

namespace
{

/** Counts its calls and those made for a property other than its own. */
struct Heard
{
  // To be filled in before the listener is added, since Proc compares the reported property with
  // it.
  AudioUnitPropertyID property = 0;
  int calls = 0;
  int otherProperty = 0;

  // A static function, as the C interface takes no member; `refCon` brings the object back. The
  // object must therefore stay at its address for as long as it is registered.
  static void Proc(void* refCon, AudioUnit, AudioUnitPropertyID id, AudioUnitScope, AudioUnitElement)
  {
    auto* self = static_cast<Heard*>(refCon);
    ++self->calls;
    self->otherProperty += id != self->property;
  }
};

/** Counts the calls before and after the render. */
struct Notified
{
  int pre = 0;
  int post = 0;

  // One function serves both moments of a render, and the flags tell which it is. Separate
  // counters show a missing half that a single total of 2 could hide.
  static OSStatus Proc(void* refCon, AudioUnitRenderActionFlags* ioFlags, const AudioTimeStamp*, UInt32, UInt32,
                       AudioBufferList*)
  {
    auto* self = static_cast<Notified*>(refCon);
    self->pre += (*ioFlags & kAudioUnitRenderAction_PreRender) != 0;
    self->post += (*ioFlags & kAudioUnitRenderAction_PostRender) != 0;
    return noErr;
  }
};

// One block of 64 frames on two channels. Only the status matters to the callers, so the output is
// dropped.
OSStatus RenderABlock(Session& s)
{
  const std::vector<std::vector<float>> in(2, std::vector<float>(64, 0.25f));
  std::vector<std::vector<float>> out;
  return s.Render(in, out, 64);
}

/** A property the unit notifies, and what changes it once. */
struct Change
{
  AudioUnitPropertyID property;
  std::function<OSStatus(Session&)> make;
};

// The order matters. Latency stays last because its change initialises the unit, and the test
// below leaves out the last entry when it runs the changes a second time.
std::vector<Change> Changes()
{
  return {
    {kAudioUnitProperty_MaximumFramesPerSlice,
     [](Session& s) {
       return SetProp(s.unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 512u);
     }},
    {kAudioUnitProperty_BypassEffect,
     [](Session& s) { return SetProp(s.unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0u); }},
    {kAudioUnitProperty_SampleRate,
     [](Session& s) { return SetProp(s.unit, kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 48000.); }},
    {kAudioUnitProperty_StreamFormat,
     [](Session& s) {
       return SetProp(s.unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, FloatFormat(48000., 2));
     }},
    {kAudioUnitProperty_PresentPreset,
     [](Session& s) {
       return SetProp(s.unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, AUPreset{-1, CFSTR("Mine")});
     }},
    {kAudioUnitProperty_ClassInfo,
     [](Session& s) {
       // Writes back the state it has just read, which notifies without altering the unit's
       // settings. The read gives a reference that is released whether or not the write succeeded.
       CFPropertyListRef state = nullptr;
       OSStatus status = GetProp(s.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, state);
       if (status == noErr)
         status = SetProp(s.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, state);
       if (state)
         CFRelease(state);
       return status;
     }},
    // Reported from the render thread by the first render after initialising.
    {kAudioUnitProperty_Latency,
     [](Session& s) {
       const OSStatus status = AudioUnitInitialize(s.unit);
       return status != noErr ? status : RenderABlock(s);
     }},
  };
}

class ListenerEntryPoints : public ::testing::TestWithParam<EntryPoint>
{
};

} // namespace

TEST_P(ListenerEntryPoints, ManyListenersOnDistinctPropertiesAreAllAcceptedAndEachCalledForItsOwn)
{
  const std::vector<Change> changes = Changes();
  // Each count gets a new session, so listeners and call counts don't carry over.
  for (const size_t count : {64u, 200u})
  {
    Session s(GetParam(), 2);
    ASSERT_NE(s.unit, nullptr);
    // Listeners on properties that never change come first, so the ones that do are added last.
    std::vector<Heard> heard(count);
    // With 64 listeners and seven changes, entries 0 to 56 get made-up property IDs and 57 to 63
    // the real ones. With 200, the real ones start at 193. A table of fixed size that dropped the
    // latest additions would lose just those.
    const size_t first = count - changes.size();
    for (size_t i = 0; i < count; ++i)
      heard[i].property = i < first ? 0x40000000u + static_cast<UInt32>(i) : changes[i - first].property;
    int refused = 0;
    // The unit is given the address of each element, so `heard` has its final size before this
    // loop and must not grow afterwards.
    for (Heard& h : heard)
      refused += AudioUnitAddPropertyListener(s.unit, h.property, &Heard::Proc, &h) != noErr;
    EXPECT_EQ(refused, 0) << count << " listeners";

    // Each change calls its own property's listener once and no other.
    std::vector<int> expected(count, 0);
    // Takes the counts of every listener, so the comparison also catches a call to one that should
    // have stayed silent.
    auto calls = [&] {
      std::vector<int> n;
      for (const Heard& h : heard)
        n.push_back(h.calls);
      return n;
    };
    for (size_t c = 0; c < changes.size(); ++c)
    {
      ASSERT_EQ(changes[c].make(s), noErr) << "property " << changes[c].property;
      // The expected counts add up over the changes: after the third one, the entries `first` to
      // `first + 2` are 1 and the others 0.
      ++expected[first + c];
      EXPECT_EQ(calls(), expected) << count << " listeners, after changing property " << changes[c].property;
    }
    for (const Heard& h : heard)
      EXPECT_EQ(h.otherProperty, 0) << "property " << h.property;

    // A listener is identified by property, function and user data together, so the same three are
    // passed as when it was added.
    for (Heard& h : heard)
      AudioUnitRemovePropertyListenerWithUserData(s.unit, h.property, &Heard::Proc, &h);
    AudioUnitSetParameter(s.unit, 21, kAudioUnitScope_Global, 0, 1.f, 0); // oversampling: a new latency
    // Stops before the latency change, because the unit is already initialised. The render after
    // the loop gives the new latency its chance to be reported.
    for (size_t c = 0; c + 1 < changes.size(); ++c)
      ASSERT_EQ(changes[c].make(s), noErr) << "property " << changes[c].property;
    ASSERT_EQ(RenderABlock(s), noErr);
    // `expected` is left as it was after the first round, so any further call makes the two
    // differ.
    EXPECT_EQ(calls(), expected) << count << " listeners: one was called after its removal";
  }
}

TEST_P(ListenerEntryPoints, ManyRenderNotificationsAreAllCalledAroundEachRender)
{
  constexpr int kCount = 200;
  Session s(GetParam(), 2);
  ASSERT_NE(s.unit, nullptr);
  ASSERT_EQ(AudioUnitInitialize(s.unit), noErr);
  // Sized once, as the unit keeps the elements' addresses until they are removed.
  std::vector<Notified> notified(kCount);
  int refused = 0;
  for (Notified& n : notified)
    refused += AudioUnitAddRenderNotify(s.unit, &Notified::Proc, &n) != noErr;
  EXPECT_EQ(refused, 0);

  // The first render must reach each notification and the second, after removal, none. A count of
  // exactly 1 therefore checks both the call and the removal.
  ASSERT_EQ(RenderABlock(s), noErr);
  for (Notified& n : notified)
    AudioUnitRemoveRenderNotify(s.unit, &Notified::Proc, &n);
  ASSERT_EQ(RenderABlock(s), noErr);

  // Failures are added up and checked once, so a general fault gives one message and not 200.
  int wrong = 0;
  for (const Notified& n : notified)
    wrong += n.pre != 1 || n.post != 1;
  EXPECT_EQ(wrong, 0) << "of " << kCount << " notifications, not called once before and once after the render";
}

INSTANTIATE_TEST_SUITE_P(BothEntryPoints, ListenerEntryPoints,
                         ::testing::Values(EntryPoint::kFactory, EntryPoint::kComponentEntry),
                         [](const auto& info) { return info.param == EntryPoint::kFactory ? "Factory" : "Entry"; });

} // namespace korva::test
