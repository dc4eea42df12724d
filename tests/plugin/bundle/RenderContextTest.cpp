// Rendering where the host makes it hard: buffers lent by the unit while another thread
// reconfigures it, renders that re-enter the unit, failed renders, and the input source set on
// one host thread while another reads it.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "AUTestHost.h"

namespace korva::test
{

namespace
{

constexpr UInt32 kFrames = 128;

/** A two-channel buffer list; a buffer with null data asks the unit for one of its own. */
struct BufferList2
{
  // AudioBufferList declares a single buffer and expects the others to follow it in memory. The
  // count followed by an array of two has that layout, which is what makes the cast in get() work.
  UInt32 n = 2;
  AudioBuffer b[2] = {};

  AudioBufferList* get() { return reinterpret_cast<AudioBufferList*>(this); }
};

EntryPoint OtherRoad(EntryPoint road)
{
  return road == EntryPoint::kFactory ? EntryPoint::kComponentEntry : EntryPoint::kFactory;
}

/** A render callback that gives a constant. */
struct ConstantSource
{
  float value = 0.25f;

  // Fills the buffers it is handed, so their data pointers must already be set.
  static OSStatus Pull(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                       AudioBufferList* data)
  {
    for (UInt32 c = 0; c < data->mNumberBuffers; ++c)
      std::fill_n(static_cast<float*>(data->mBuffers[c].mData), frames, static_cast<ConstantSource*>(refCon)->value);
    return noErr;
  }

  // Hands out the object's own address, so the source must not move or go away while a unit may
  // still pull from it.
  AURenderCallbackStruct Callback() { return {&ConstantSource::Pull, this}; }
};

/** A render callback that renders the unit it feeds, once, before it gives its constant. */
struct SelfRenderingSource : ConstantSource
{
  AudioUnit unit = nullptr;
  // Starts at 1, which is neither success nor the status the test expects, so an inner render that
  // never took place is noticed.
  OSStatus inner = 1;
  int depth = 0;

  // Hides the base's Pull but not its Callback(), which would still hand out the constant version.
  // The test therefore builds its callback structure by hand.
  static OSStatus Pull(void* refCon, AudioUnitRenderActionFlags* ioFlags, const AudioTimeStamp* ts, UInt32 bus,
                       UInt32 frames, AudioBufferList* data)
  {
    auto* self = static_cast<SelfRenderingSource*>(refCon);
    if (self->depth++ == 0) // once only: a unit that let it through would recurse without end
    {
      // The inner render gets buffers of its own, so whatever it did could not be mistaken for the
      // output of the outer one.
      std::vector<float> left(frames), right(frames);
      BufferList2 list{2, {{1, frames * 4, left.data()}, {1, frames * 4, right.data()}}};
      AudioUnitRenderActionFlags flags = 0;
      self->inner = AudioUnitRender(self->unit, &flags, ts, 0, frames, list.get());
    }
    --self->depth;
    // The base reads the same pointer as a ConstantSource, so that base has to stay at the start
    // of this object.
    return ConstantSource::Pull(refCon, ioFlags, ts, bus, frames, data);
  }
};

// Starts from 1 so that a read that failed isn't taken for noErr.
OSStatus LastRenderError(AudioUnit unit)
{
  OSStatus status = 1;
  GetProp(unit, kAudioUnitProperty_LastRenderError, kAudioUnitScope_Global, status);
  return status;
}

// Compares exactly, which suits a bypassed unit passing a constant through. No channels at all
// also count as equal, so the callers check the render's status first.
bool AllEqual(const std::vector<std::vector<float>>& channels, float value)
{
  for (const auto& channel : channels)
    for (float v : channel)
      if (v != value)
        return false;
  return true;
}

class RenderContext : public ::testing::TestWithParam<EntryPoint>
{
};

} // namespace

TEST_P(RenderContext, UnitBuffersDuringAReconfigurationAnswerAsTheHostsDo)
{
  struct Case
  {
    const char* name;
    AudioUnitPropertyID property;
    UInt32 values[2];
  };
  const Case cases[] = {
    {"bypass toggled", kAudioUnitProperty_BypassEffect, {1, 0}},
    {"maximum frames changed", kAudioUnitProperty_MaximumFramesPerSlice, {1024, 512}},
  };
  for (const Case& c : cases)
  {
    Session s(GetParam(), 2);
    ASSERT_NE(s.unit, nullptr);
    ASSERT_EQ(AudioUnitInitialize(s.unit), noErr);
    const auto in = Signal(2, kFrames);
    s.input = &in;

    std::atomic<bool> stop{false};
    // Changes the property back and forth without a pause for as long as the renders below run. It
    // uses the session by reference and so has to be joined before the session ends.
    std::thread host([&] {
      for (int i = 0; !stop.load(); ++i)
        SetProp(s.unit, c.property, kAudioUnitScope_Global, c.values[i % 2]);
    });
    // Alternately the host's buffers and none. The unit's own may be replaced by the next
    // reconfiguration, so only their address and size are looked at here.
    std::vector<float> hosts(2 * kFrames);
    // `refused` is indexed by `own`: entry 1 counts failures with the unit's buffers, entry 0
    // those with the host's. The loop only counts, because an assertion that left the test here
    // would destroy a running thread and end the process.
    int refused[2] = {0, 0}, unlent = 0, notFinite = 0;
    for (int i = 0; i < 4000; ++i)
    {
      const bool own = i % 2 == 0;
      BufferList2 list;
      // A null pointer asks the unit to lend a buffer. Otherwise the two channels are the halves
      // of `hosts`, the second starting at sample 128.
      for (UInt32 ch = 0; ch < 2; ++ch)
        list.b[ch] = own ? AudioBuffer{1, 0, nullptr} : AudioBuffer{1, kFrames * 4, &hosts[ch * kFrames]};
      AudioUnitRenderActionFlags flags = 0;
      const AudioTimeStamp ts{};
      const OSStatus status = AudioUnitRender(s.unit, &flags, &ts, 0, kFrames, list.get());
      refused[own] += status != noErr;
      if (status != noErr)
        continue;
      // After a successful render both buffers must have an address and 512 bytes, 128 frames of
      // four bytes, whoever they belong to.
      for (const AudioBuffer& b : list.b)
        unlent += !b.mData || b.mDataByteSize != kFrames * 4;
      if (!own)
        for (float v : hosts)
          notFinite += !std::isfinite(v);
    }
    stop = true;
    // The checks come after the join, when no other thread uses the unit any more.
    host.join();
    EXPECT_EQ(refused[true], 0) << c.name << ": the unit's buffers";
    EXPECT_EQ(refused[false], 0) << c.name << ": the host's buffers";
    EXPECT_EQ(unlent, 0) << c.name;
    EXPECT_EQ(notFinite, 0) << c.name;
  }
}

TEST_P(RenderContext, ARenderOfTheUnitFromInsideItsOwnRenderIsRefused)
{
  Session s(GetParam(), 2);
  ASSERT_NE(s.unit, nullptr);
  // Bypass makes the output equal to the input, so the comparisons below can be exact.
  ASSERT_EQ(SetProp(s.unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, UInt32{1}), noErr);
  ASSERT_EQ(AudioUnitInitialize(s.unit), noErr);
  const auto in = Signal(2, kFrames);
  std::vector<std::vector<float>> out;

  // Connected to itself: refused, and the input keeps the source it had.
  EXPECT_EQ(
    SetProp(s.unit, kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input, AudioUnitConnection{s.unit, 0, 0}),
    kAudioUnitErr_InvalidPropertyValue);
  // Starts with the unit itself and ones, so a null source can only come from the unit's answer.
  AudioUnitConnection connection{s.unit, 1, 1};
  ASSERT_EQ(GetProp(s.unit, kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input, connection), noErr);
  EXPECT_EQ(connection.sourceAudioUnit, nullptr);
  ASSERT_EQ(s.Render(in, out, kFrames), noErr);
  // The refused connection must not have cleared the input: the session's own signal still
  // arrives.
  EXPECT_EQ(out, in);

  // Rendered from its own input callback: that render is refused and the one in progress
  // carries on untouched.
  SelfRenderingSource source;
  source.unit = s.unit;
  const AURenderCallbackStruct callback{&SelfRenderingSource::Pull, &source};
  ASSERT_EQ(SetProp(s.unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, callback), noErr);
  ASSERT_EQ(s.Render(in, out, kFrames), noErr);
  // The refusal belongs to the inner call alone. The outer render returned noErr above, and the
  // last render error below must not show the inner failure either.
  EXPECT_EQ(source.inner, kAudioUnitErr_CannotDoInCurrentContext);
  EXPECT_TRUE(AllEqual(out, 0.25f));
  EXPECT_EQ(LastRenderError(s.unit), noErr);
  // No render is left in progress: host calls are taken again.
  EXPECT_EQ(SetProp(s.unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, UInt32{0}), noErr);
}

TEST_P(RenderContext, ACycleOfConnectionsFailsTheRenderInsteadOfRecursing)
{
  // Two units, one on each road, both bypassed, each pulling the other's output.
  Session a(GetParam(), 2);
  // Using the other road for the second unit shows that the check works across both, since units
  // of either kind can meet in one host.
  Session b(OtherRoad(GetParam()), 2);
  ASSERT_NE(a.unit, nullptr);
  ASSERT_NE(b.unit, nullptr);
  for (Session* s : {&a, &b})
  {
    ASSERT_EQ(SetProp(s->unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, UInt32{1}), noErr);
    ASSERT_EQ(AudioUnitInitialize(s->unit), noErr);
  }
  ASSERT_EQ(
    SetProp(a.unit, kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input, AudioUnitConnection{b.unit, 0, 0}),
    noErr);
  ASSERT_EQ(
    SetProp(b.unit, kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input, AudioUnitConnection{a.unit, 0, 0}),
    noErr);

  const auto in = Signal(2, kFrames);
  std::vector<std::vector<float>> out;
  for (Session* s : {&a, &b})
  {
    // Rendering `a` pulls `b`, which pulls `a` again while it is still rendering. That inner call
    // is refused, and the status travels back through `b` to `a`, so both units record it.
    // Starting from `b` gives the same result.
    EXPECT_EQ(s->Render(in, out, kFrames), kAudioUnitErr_CannotDoInCurrentContext);
    EXPECT_EQ(LastRenderError(a.unit), kAudioUnitErr_CannotDoInCurrentContext);
    EXPECT_EQ(LastRenderError(b.unit), kAudioUnitErr_CannotDoInCurrentContext);
  }

  // With the cycle broken the same chain renders.
  ConstantSource source;
  // Only the input of `b` is replaced; `a` still pulls `b`. The constant passes through two
  // bypassed units and must arrive as 0.25, and the earlier failure must leave nothing behind.
  ASSERT_EQ(SetProp(b.unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, source.Callback()), noErr);
  EXPECT_EQ(a.Render(in, out, kFrames), noErr);
  EXPECT_TRUE(AllEqual(out, 0.25f));
  EXPECT_EQ(LastRenderError(a.unit), noErr);
}

namespace
{

struct ErrorListener
{
  int calls = 0;
  AudioUnit unit = nullptr;
  OSStatus seen = 1;

  static void Proc(void* refCon, AudioUnit unit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement)
  {
    auto* self = static_cast<ErrorListener*>(refCon);
    ++self->calls;
    self->unit = unit;
    // Reads the property from inside the notification, so the unit must have stored the new status
    // before it calls its listeners and must allow the read at that moment.
    self->seen = LastRenderError(unit);
  }
};

} // namespace

TEST_P(RenderContext, LastRenderErrorIsTheLatestRendersStatusAndItsListenersHearEachChange)
{
  Session s(GetParam(), 2);
  ASSERT_NE(s.unit, nullptr);
  ErrorListener listener;
  ASSERT_EQ(AudioUnitAddPropertyListener(s.unit, kAudioUnitProperty_LastRenderError, &ErrorListener::Proc, &listener),
            noErr);
  ASSERT_EQ(AudioUnitInitialize(s.unit), noErr);
  ConstantSource source;
  // An empty callback takes the input's source away.
  const AURenderCallbackStruct none{nullptr, nullptr};

  struct Step
  {
    const char* name;
    const AURenderCallbackStruct* input; // set before the render, unless null
    UInt32 frames;
    OSStatus status;
    // The total number of calls up to and including this step.
    int calls;
  };
  const AURenderCallbackStruct connected = source.Callback();
  // The listener is called when the status differs from that of the render before. A first success
  // changes nothing, so the count stays 0; the missing connection makes it 1, and its repeat
  // leaves it there. Too many frames is a different failure, 2, and the recovery makes 3.
  const Step steps[] = {
    {"rendered", nullptr, kFrames, noErr, 0},
    {"nothing connected", &none, kFrames, kAudioUnitErr_NoConnection, 1},
    {"the same failure again", nullptr, kFrames, kAudioUnitErr_NoConnection, 1},
    {"more frames than the maximum", nullptr, 1024, kAudioUnitErr_TooManyFramesToProcess, 2},
    {"connected again", &connected, kFrames, noErr, 3},
    {"rendered again", nullptr, kFrames, noErr, 3},
  };
  // Long enough for the step that asks for 1024 frames; the shorter steps use the same signal.
  const auto in = Signal(2, 1024);
  std::vector<std::vector<float>> out;
  for (const Step& step : steps)
  {
    if (step.input)
    {
      ASSERT_EQ(SetProp(s.unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, *step.input), noErr);
    }
    EXPECT_EQ(s.Render(in, out, step.frames), step.status) << step.name;
    EXPECT_EQ(LastRenderError(s.unit), step.status) << step.name;
    EXPECT_EQ(listener.calls, step.calls) << step.name;
    // Before the first call the listener holds only its starting values, so there is nothing to
    // compare.
    if (listener.calls > 0)
    {
      EXPECT_EQ(listener.seen, step.status) << step.name << ": the value the listener read";
      EXPECT_EQ(listener.unit, s.unit) << step.name;
    }
  }
  // The listener is a local declared after the session and is destroyed before it, so it is
  // removed while both still exist.
  AudioUnitRemovePropertyListenerWithUserData(s.unit, kAudioUnitProperty_LastRenderError, &ErrorListener::Proc,
                                              &listener);
}

namespace
{

// Serves only as an address to recognise. This test doesn't initialise or render the unit.
OSStatus SourceA(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32, AudioBufferList*)
{
  return noErr;
}

OSStatus SourceB(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32, AudioBufferList*)
{
  return noErr;
}

} // namespace

TEST_P(RenderContext, TheInputSourceReadOnOneHostThreadWhileAnotherSetsItIsWhole)
{
  Session s(GetParam(), 2);
  ASSERT_NE(s.unit, nullptr);
  int a = 0, b = 0;
  // Each function goes with one pointer, so a read that mixes the two settings can be told from
  // either of them.
  const AURenderCallbackStruct sources[2] = {{&SourceA, &a}, {&SourceB, &b}};
  // Set before the thread starts, so even the first read finds one of the two pairs.
  ASSERT_EQ(SetProp(s.unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, sources[0]), noErr);
  std::atomic<bool> stop{false};
  std::thread setter([&] {
    for (int i = 0; !stop.load(); ++i)
      SetProp(s.unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, sources[i % 2]);
  });
  int torn = 0, refused = 0;
  for (int i = 0; i < 20000; ++i)
  {
    AURenderCallbackStruct read{};
    refused += GetProp(s.unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, read) != noErr;
    // SourceA together with the address of `b` would be a mixture of two writes. Only the two
    // complete pairs pass; an empty callback counts as torn too.
    torn += !(read.inputProc == &SourceA && read.inputProcRefCon == &a) &&
            !(read.inputProc == &SourceB && read.inputProcRefCon == &b);
  }
  stop = true;
  // The setter uses `s` and `sources` by reference, so it must end before they do. The loop above
  // only counts, so that no early return can skip this join.
  setter.join();
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(torn, 0);
}

INSTANTIATE_TEST_SUITE_P(BothEntryPoints, RenderContext,
                         ::testing::Values(EntryPoint::kFactory, EntryPoint::kComponentEntry),
                         [](const auto& info) { return info.param == EntryPoint::kFactory ? "Factory" : "Entry"; });

} // namespace korva::test
