// Rendering, latency, bypass and the class-info state, through the AudioToolbox calls.
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>
#include <vector>

#include "AUTestHost.h"

namespace korva::test
{

namespace
{

// Counts latency notifications and reads the property back from inside the callback, so seen holds
// what a host would get at that very moment. The unit keeps the listener's address as refCon, so
// the registration has to be removed before the object dies.
struct LatencyListener
{
  int calls = 0;
  AudioUnit unit = nullptr;
  // Negative to begin with, so a listener that was never called cannot match an expected latency.
  Float64 seen = -1;

  static void Proc(void* refCon, AudioUnit unit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement)
  {
    auto* self = static_cast<LatencyListener*>(refCon);
    ++self->calls;
    self->unit = unit;
    GetProp(unit, kAudioUnitProperty_Latency, kAudioUnitScope_Global, self->seen);
  }
};

// A listener that only counts. The count is atomic, so it holds whichever thread a notification
// arrives on.
struct HeardOnce
{
  std::atomic<int> calls{0};

  static void Proc(void* refCon, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement)
  {
    ++static_cast<HeardOnce*>(refCon)->calls;
  }
};

/** A source that gives 0.5 for 20 slices and then silence, which it flags as such. */
struct SilentAfterTwentySlices
{
  int slices = 0;

  static OSStatus Pull(void* refCon, AudioUnitRenderActionFlags* ioFlags, const AudioTimeStamp*, UInt32, UInt32 frames,
                       AudioBufferList* data)
  {
    // The counter goes up once per pull, not per channel, and is compared before the increment:
    // pulls 1 to 20 see 0 to 19 and give 0.5, pull 21 sees 20 and is the first silent one.
    const bool silent = static_cast<SilentAfterTwentySlices*>(refCon)->slices++ >= 20;
    // Fills frames floats in each buffer, which is right only for non-interleaved data with one
    // channel per buffer.
    for (UInt32 c = 0; c < data->mNumberBuffers; ++c)
      std::fill_n(static_cast<float*>(data->mBuffers[c].mData), frames, silent ? 0.f : 0.5f);
    // Set with OR, so the other action flags the caller passed in survive.
    if (silent)
      *ioFlags |= kAudioUnitRenderAction_OutputIsSilence;
    return noErr;
  }
};

/** A render callback that gives a constant. */
struct ConstantSource
{
  float value;

  static OSStatus Pull(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                       AudioBufferList* data)
  {
    for (UInt32 c = 0; c < data->mNumberBuffers; ++c)
      std::fill_n(static_cast<float*>(data->mBuffers[c].mData), frames, static_cast<ConstantSource*>(refCon)->value);
    return noErr;
  }
};

// Every TEST_P on this fixture runs once for each way of opening the unit, so both entry points
// must behave alike.
class RenderEntryPoints : public ::testing::TestWithParam<EntryPoint>
{
};

} // namespace

TEST_P(RenderEntryPoints, RendersMonoAndStereoWithinTheLimits)
{
  for (UInt32 channels : {1u, 2u})
  {
    Session s(GetParam(), channels, 44100.);
    ASSERT_NE(s.unit, nullptr);
    // One frame more than the largest slice accepted below, so the same input also serves the
    // render that must be refused for its length.
    const auto in = Signal(channels, 513);
    std::vector<std::vector<float>> out;

    // Before initialisation a render is refused, even one of a permitted length.
    EXPECT_EQ(s.Render(in, out, 64), kAudioUnitErr_Uninitialized);
    ASSERT_EQ(AudioUnitInitialize(s.unit), noErr);
    EXPECT_EQ(s.Render(in, out, 512), noErr);
    EXPECT_EQ(s.Render(in, out, 513), kAudioUnitErr_TooManyFramesToProcess);
    // A slice of no frames is a valid request and not an error.
    EXPECT_EQ(s.Render(in, out, 0), noErr);

    // With default settings the chain is close to transparent, 16 samples late.
    s.position = 0;
    // The renders above left samples in the delay and the filters. Without the reset they would
    // come out ahead of this input and shift the comparison.
    ASSERT_EQ(AudioUnitReset(s.unit, kAudioUnitScope_Global, 0), noErr);
    ASSERT_EQ(s.Render(in, out, 512), noErr);
    // Starts at frame 100 to leave out the beginning, where the chain still fills from its cleared
    // state. Frame 100 of the output is compared with frame 84 of the input.
    for (UInt32 c = 0; c < channels; ++c)
      for (int i = 100; i < 512; ++i)
        ASSERT_NEAR(out[c][i], in[c][i - 16], 2e-3) << "channel " << c << " frame " << i;
  }
}

// Compares the vectors for exact equality, with no tolerance: bypass may neither scale the samples
// nor apply the 16-sample latency of the processing path.
TEST_P(RenderEntryPoints, BypassCopiesWithoutDelay)
{
  Session s(GetParam(), 2);
  ASSERT_NE(s.unit, nullptr);
  ASSERT_EQ(AudioUnitInitialize(s.unit), noErr);
  ASSERT_EQ(SetProp(s.unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, UInt32{1}), noErr);
  const auto in = Signal(2, 256);
  std::vector<std::vector<float>> out;
  ASSERT_EQ(s.Render(in, out, 256), noErr);
  EXPECT_EQ(out, in);

  UInt32 bypass = 0;
  GetProp(s.unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, bypass);
  EXPECT_EQ(bypass, 1u);
}

TEST_P(RenderEntryPoints, LatencyInSecondsWithOneNotificationPerChange)
{
  Session s(GetParam(), 2, 44100.);
  ASSERT_NE(s.unit, nullptr);
  LatencyListener listener;
  // Registered before initialisation, so the count takes in a notification raised there as well as
  // one raised by the first render.
  ASSERT_EQ(AudioUnitAddPropertyListener(s.unit, kAudioUnitProperty_Latency, &LatencyListener::Proc, &listener), noErr);
  ASSERT_EQ(AudioUnitInitialize(s.unit), noErr);
  const auto in = Signal(2, 64);
  std::vector<std::vector<float>> out;

  // Two renders, because the second would raise the count to 2 if the unit announced an unchanged
  // latency again.
  s.Render(in, out, 64);
  s.Render(in, out, 64);
  EXPECT_EQ(listener.calls, 1);
  EXPECT_EQ(listener.unit, s.unit);
  // The listener read the property during the callback, so the new value must already be in place
  // when the notification goes out. 16 samples at 44.1 kHz are about 0.36 ms.
  EXPECT_DOUBLE_EQ(listener.seen, 16.0 / 44100.0);

  // Setting parameter 21 to 1 lengthens the latency from 16 to 80 samples, about 1.81 ms. The
  // renders that follow give the unit the chance to notice the change and announce it once.
  AudioUnitSetParameter(s.unit, 21, kAudioUnitScope_Global, 0, 1.f, 0);
  s.Render(in, out, 64);
  s.Render(in, out, 64);
  EXPECT_EQ(listener.calls, 2);
  Float64 latency = 0;
  GetProp(s.unit, kAudioUnitProperty_Latency, kAudioUnitScope_Global, latency);
  EXPECT_DOUBLE_EQ(latency, 80.0 / 44100.0);

  // Parameter 16 at 0 switches processing off. That changes the latency too, hence the third
  // notification.
  AudioUnitSetParameter(s.unit, 16, kAudioUnitScope_Global, 0, 0.f, 0);
  s.Render(in, out, 64);
  EXPECT_EQ(listener.calls, 3);
  EXPECT_EQ(out, in); // processing off: the input, undelayed
  // The listener is declared after the session and so is destroyed before it. Left registered, the
  // unit would hold a pointer to a dead object while the session closes.
  AudioUnitRemovePropertyListenerWithUserData(s.unit, kAudioUnitProperty_Latency, &LatencyListener::Proc, &listener);
}

// Saves the state of one unit, restores it in a second, then offers damaged copies. Neither unit
// is initialised here, so saving and restoring must work without it.
TEST_P(RenderEntryPoints, ClassInfoRoundTripAndRefusals)
{
  Session a(GetParam(), 2);
  Session b(GetParam(), 2);
  ASSERT_NE(a.unit, nullptr);
  ASSERT_NE(b.unit, nullptr);
  AudioUnitSetParameter(a.unit, 2, kAudioUnitScope_Global, 0, 250.f, 0);
  AudioUnitSetParameter(a.unit, 21, kAudioUnitScope_Global, 0, 1.f, 0);

  // The property hands over a reference that this test releases at the end. The dictionary and the
  // data below are only borrowed from it and stay valid no longer than it does.
  CFPropertyListRef state = nullptr;
  ASSERT_EQ(GetProp(a.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, state), noErr);
  ASSERT_EQ(CFGetTypeID(state), CFDictionaryGetTypeID());
  auto dict = static_cast<CFDictionaryRef>(state);
  auto data = static_cast<CFDataRef>(CFDictionaryGetValue(dict, CFSTR("data")));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(CFDataGetLength(data), 188);
  SInt32 version = 0;
  CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(dict, CFSTR("version"))), kCFNumberSInt32Type,
                   &version);
  EXPECT_EQ(version, 0x00040000);

  // The second unit still has its own settings, so the values read back can only match through the
  // restore.
  ASSERT_EQ(SetProp(b.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, state), noErr);
  AudioUnitParameterValue lowFreq = 0, os = 0;
  AudioUnitGetParameter(b.unit, 2, kAudioUnitScope_Global, 0, &lowFreq);
  AudioUnitGetParameter(b.unit, 21, kAudioUnitScope_Global, 0, &os);
  EXPECT_EQ(lowFreq, 250.f);
  EXPECT_EQ(os, 1.f);

  // Each damaged copy is refused and changes nothing.
  struct Damage
  {
    const char* key;
    // A null value means that the key is removed from the copy; anything else replaces the value
    // stored under it.
    CFTypeRef value;
  };
  // A number like the one it replaces, so the refusal must come from comparing its value and not
  // from its type.
  SInt32 foreign = 0x41424344;
  CFNumberRef foreignCode = CFNumberCreate(nullptr, kCFNumberSInt32Type, &foreign);
  // Three identifying codes with a foreign value, three keys missing altogether, and one code
  // given as a string where a number belongs. The array does not retain its values, so foreignCode
  // has to live until the loop is done.
  const Damage damages[] = {
    {"subtype", foreignCode},   {"manufacturer", foreignCode},
    {"type", foreignCode},      {"version", nullptr},
    {"name", nullptr},          {"data", nullptr},
    {"subtype", CFSTR("Krz2")},
  };
  // Differs from the 250 in the saved state, so a restore that applied some of its data before
  // refusing would show in the parameter.
  AudioUnitSetParameter(b.unit, 2, kAudioUnitScope_Global, 0, 40.f, 0);
  for (const Damage& d : damages)
  {
    // Copied afresh from the intact dictionary each time, so every refusal is due to one damage
    // alone.
    CFMutableDictionaryRef copy = CFDictionaryCreateMutableCopy(nullptr, 0, dict);
    CFStringRef key = CFStringCreateWithCString(nullptr, d.key, kCFStringEncodingUTF8);
    if (d.value)
      CFDictionarySetValue(copy, key, d.value);
    else
      CFDictionaryRemoveValue(copy, key);
    CFPropertyListRef damaged = copy;
    EXPECT_EQ(SetProp(b.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, damaged),
              kAudioUnitErr_InvalidPropertyValue)
      << d.key;
    AudioUnitGetParameter(b.unit, 2, kAudioUnitScope_Global, 0, &lowFreq);
    EXPECT_EQ(lowFreq, 40.f) << d.key;
    CFRelease(key);
    CFRelease(copy);
  }
  // A string is a valid property list too, so the unit has to check for a dictionary before it
  // looks up any key.
  CFPropertyListRef notADict = CFSTR("state");
  EXPECT_EQ(SetProp(b.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, notADict),
            kAudioUnitErr_InvalidPropertyValue);

  // A short chunk is accepted and read as far as it goes.
  CFMutableDictionaryRef shortCopy = CFDictionaryCreateMutableCopy(nullptr, 0, dict);
  // Keeps 100 of the 188 bytes. Parameter 2 lies within them: the unit held 40 from the refused
  // restores, and 250 comes back.
  CFDataRef shortData = CFDataCreate(nullptr, CFDataGetBytePtr(data), 100);
  CFDictionarySetValue(shortCopy, CFSTR("data"), shortData);
  CFPropertyListRef shortState = shortCopy;
  EXPECT_EQ(SetProp(b.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, shortState), noErr);
  AudioUnitGetParameter(b.unit, 2, kAudioUnitScope_Global, 0, &lowFreq);
  EXPECT_EQ(lowFreq, 250.f);

  CFRelease(shortData);
  CFRelease(shortCopy);
  CFRelease(foreignCode);
  // Released last, as dict and data point into it.
  CFRelease(state);
}

// The source flags its own silence, but the unit may pass that flag on only if its output is
// silent as well. A host may skip flagged buffers, so a wrong flag would cut off the tail.
TEST_P(RenderEntryPoints, TheSilenceFlagOnReturnDescribesTheUnitsOwnOutput)
{
  struct Case
  {
    const char* name;
    AudioUnitPropertyID bypassProperty; // 0: none
    float allBypass;                    // parameter 16
    bool flagged;
    float peak;
  };
  // In the first case the chain runs 16 samples late, so the silent slice still begins with 0.5
  // from the slice before: peak 0.5, no flag. In the other two nothing is delayed, so the peak is
  // 0 and the flag stands.
  const Case cases[] = {
    {"processing: the latency tail and the ringing", 0, 1.f, false, 0.5f},
    {"bypass property: the silence passed on", kAudioUnitProperty_BypassEffect, 1.f, true, 0.f},
    {"All Bypass off: the silence passed on", 0, 0.f, true, 0.f},
  };
  for (const Case& c : cases)
  {
    Session s(GetParam(), 2);
    ASSERT_NE(s.unit, nullptr);
    SilentAfterTwentySlices source;
    const AURenderCallbackStruct callback{&SilentAfterTwentySlices::Pull, &source};
    ASSERT_EQ(SetProp(s.unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, callback), noErr);
    ASSERT_EQ(AudioUnitInitialize(s.unit), noErr);
    if (c.bypassProperty)
    {
      ASSERT_EQ(SetProp(s.unit, c.bypassProperty, kAudioUnitScope_Global, UInt32{1}), noErr);
    }
    ASSERT_EQ(AudioUnitSetParameter(s.unit, 16, kAudioUnitScope_Global, 0, c.allBypass, 0), noErr);

    std::vector<std::vector<float>> out(2, std::vector<float>(64));
    // AudioBufferList declares room for one buffer only. This struct has the same layout with two,
    // and is cast to it for the call. Each buffer holds 64 frames of 4 bytes, 256 in all.
    struct
    {
      UInt32 n;
      AudioBuffer b[2];
    } list{2, {{1, 256, out[0].data()}, {1, 256, out[1].data()}}};
    AudioUnitRenderActionFlags flags = 0;
    // 20 slices of 0.5 and one of silence. The buffers are overwritten each time, so the checks
    // after the loop see the silent slice alone, which starts at sample 64 * 20 = 1280.
    for (int slice = 0; slice < 21; ++slice)
    {
      AudioTimeStamp ts{};
      ts.mSampleTime = 64.0 * slice;
      // The flags go in and come out through the same variable. Cleared before each call, they end
      // up describing the last slice and nothing earlier.
      flags = 0;
      ASSERT_EQ(AudioUnitRender(s.unit, &flags, &ts, 0, 64, reinterpret_cast<AudioBufferList*>(&list)), noErr);
    }
    float peak = 0.f;
    for (const auto& channel : out)
      for (float v : channel)
        peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, c.peak, 0.01f) << c.name;
    EXPECT_EQ((flags & kAudioUnitRenderAction_OutputIsSilence) != 0, c.flagged) << c.name;
  }
}

// Drives a resonant setting hard, takes one of four actions, then renders silence. Three of the
// actions must clear every filter and delay state; the fourth must not, and proves that there was
// a tail to clear.
TEST_P(RenderEntryPoints, SilenceAfterAResetIsSilentFromItsFirstFrame)
{
  // A ringing equaliser: low shelf +12 dB at 300 Hz, mid bell +12 dB at 330 Hz with Q 5.
  const std::pair<AudioUnitParameterID, float> ringing[] = {{1, 12.f}, {2, 300.f}, {12, 12.f}, {13, 330.f}, {14, 5.f}};
  enum Action
  {
    kReset,
    kSampleRate,        // the sample-rate property, while initialised
    kRateChange,        // uninitialise, set the rate, initialise
    kStreamFormatChange // the rate through the stream format: no reset, so the tail rings on
  };
  const struct
  {
    const char* name;
    Action action;
    // The rate for the loud part and the one to change to. They are equal for the plain reset,
    // which does not use the second.
    double rate, newRate;
  } cases[] = {
    {"reset", kReset, 48000., 48000.},
    {"sample rate set", kSampleRate, 48000., 96000.},
    {"rate change 44.1 to 192 kHz", kRateChange, 44100., 192000.},
    {"rate change 8 to 384 kHz", kRateChange, 8000., 384000.},
    {"stream format change", kStreamFormatChange, 48000., 96000.},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    Session s(GetParam(), 2, c.rate);
    ASSERT_NE(s.unit, nullptr);
    ASSERT_EQ(AudioUnitInitialize(s.unit), noErr);
    for (const auto& [id, value] : ringing)
      ASSERT_EQ(AudioUnitSetParameter(s.unit, id, kAudioUnitScope_Global, 0, value, 0), noErr);
    std::vector<std::vector<float>> loud(2, std::vector<float>(512)), silence(2, std::vector<float>(512, 0.f)), out;
    // 4096 frames in all, enough to build up the resonance: about 85 ms at 48 kHz and 512 ms at 8
    // kHz.
    for (int block = 0; block < 8; ++block)
    {
      // A square wave at 320 Hz, between the shelf and the bell so that both are excited. The
      // phase counts frames across blocks, so there is no jump at a block boundary; at 48 kHz one
      // period is 150 frames.
      for (auto& channel : loud)
        for (size_t i = 0; i < channel.size(); ++i)
          channel[i] =
            std::sin(2.0 * std::numbers::pi * 320.0 * double(block * 512 + int(i)) / c.rate) > 0 ? 0.9f : -0.9f;
      ASSERT_EQ(s.Render(loud, out, 512), noErr);
    }

    switch (c.action)
    {
      case kReset: ASSERT_EQ(AudioUnitReset(s.unit, kAudioUnitScope_Global, 0), noErr); break;
      case kSampleRate:
        ASSERT_EQ(SetProp(s.unit, kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, c.newRate), noErr);
        break;
      case kRateChange:
        // Here both scopes get the new rate while the unit is uninitialised, unlike the case
        // above, which sets the output rate on a running unit.
        ASSERT_EQ(AudioUnitUninitialize(s.unit), noErr);
        ASSERT_EQ(SetProp(s.unit, kAudioUnitProperty_SampleRate, kAudioUnitScope_Input, c.newRate), noErr);
        ASSERT_EQ(SetProp(s.unit, kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, c.newRate), noErr);
        ASSERT_EQ(AudioUnitInitialize(s.unit), noErr);
        break;
      case kStreamFormatChange:
        ASSERT_EQ(SetProp(s.unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, FloatFormat(c.newRate, 2)),
                  noErr);
        break;
    }

    // Taken over all 4096 frames from the very first, so even one leftover sample at the start
    // counts.
    float peak = 0.f;
    for (int block = 0; block < 8; ++block)
    {
      ASSERT_EQ(s.Render(silence, out, 512), noErr);
      for (const auto& channel : out)
        for (float v : channel)
          peak = std::max(peak, std::fabs(v));
    }
    // The control case: with the states kept, the ringing has to be heard. If it were not, the
    // near-zero peaks of the other cases would prove nothing.
    if (c.action == kStreamFormatChange)
      EXPECT_GT(peak, 0.01f);
    else
      EXPECT_LE(peak, 1e-15f); // the chain's own offset, which it adds back at the output
  }
}

TEST_P(RenderEntryPoints, AnOutputBeyondTheFloatRangeLastsOneBlockAtMost)
{
  // The stream format's rate switched between 8 and 384 kHz before every block of 64 frames of
  // silence, with no reset: each switch redesigns the sections under states built up at the
  // other rate, and with these settings their recursions grow until the output leaves the
  // float range. Such a block must be the only one: the next starts from states that fit.
  const float settings[] = {9.8f, 7.9f, 30.f,  6.4f, 50.f, 5.f, 2.1f, 9.f, 0.7f, 8.4f, 2.5f,
                            1.f,  1.9f, 330.f, 4.6f, 7.1f, 1.f, 1.f,  1.f, 1.f,  1.f,  1.f};
  Session s(GetParam(), 2, 8000., 64);
  ASSERT_NE(s.unit, nullptr);
  ASSERT_EQ(AudioUnitInitialize(s.unit), noErr);
  // The position in the array is the parameter's ID, from 0 to 21. Reordering the values would
  // therefore change the settings; entry 16 has to stay 1 for processing to be on.
  for (AudioUnitParameterID id = 0; id < std::size(settings); ++id)
    ASSERT_EQ(AudioUnitSetParameter(s.unit, id, kAudioUnitScope_Global, 0, settings[id], 0), noErr);
  const std::vector<std::vector<float>> silence(2, std::vector<float>(64, 0.f));
  std::vector<std::vector<float>> out;
  // Starts at -2 because block 0 compares with -1, which would otherwise look like a failed block
  // before the first.
  int beyondBlocks = 0, lastBeyond = -2;
  for (int block = 0; block < 1500; ++block)
  {
    // Even blocks run at 384 kHz and odd ones at 8 kHz. The session opens at 8 kHz, so block 0
    // already brings a switch.
    const double rate = block % 2 ? 8000. : 384000.;
    ASSERT_EQ(SetProp(s.unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, FloatFormat(rate, 2)), noErr);
    ASSERT_EQ(s.Render(silence, out, 64), noErr);
    // The test below is a negated comparison so that NaN counts as beyond as well: NaN < FLT_MAX
    // is false.
    bool beyond = false;
    for (const auto& channel : out)
      for (float v : channel)
        beyond = beyond || !(std::fabs(v) < FLT_MAX); // what lies beyond arrives as inf or FLT_MAX
    if (!beyond)
      continue;
    // Blocks 7 and 9 may both be out of range, blocks 7 and 8 may not: at block 8 lastBeyond is 7,
    // which equals block - 1.
    ASSERT_NE(lastBeyond, block - 1) << "blocks " << block - 1 << " and " << block << " out of range";
    lastBeyond = block;
    ++beyondBlocks;
  }
  // Guards the test itself. If no block ever left the range, the check for two in a row would pass
  // without having tried anything.
  EXPECT_GT(beyondBlocks, 0) << "the settings no longer drive the chain beyond the float range";
}

INSTANTIATE_TEST_SUITE_P(BothEntryPoints, RenderEntryPoints,
                         ::testing::Values(EntryPoint::kFactory, EntryPoint::kComponentEntry),
                         [](const auto& info) { return info.param == EntryPoint::kFactory ? "Factory" : "Entry"; });

namespace
{

// Records the action flags of each notification in order of arrival, which is how the test tells
// the call before the render from the one after it.
struct NotifyLog
{
  std::vector<AudioUnitRenderActionFlags> flags;
  static OSStatus Proc(void* refCon, AudioUnitRenderActionFlags* ioFlags, const AudioTimeStamp*, UInt32, UInt32,
                       AudioBufferList*)
  {
    static_cast<NotifyLog*>(refCon)->flags.push_back(*ioFlags);
    return noErr;
  }
};

} // namespace

TEST(RenderGraph, PullsThroughAConnectionAndNotifiesAroundTheRender)
{
  // Source: bypassed, so its output is its input; sink: pulls the source's output.
  Session source(EntryPoint::kFactory, 2);
  // Opened through the other entry point than the source, so the connection joins one instance of
  // each kind. No session owns it, so the test has to close it.
  AudioUnit sink = Open(EntryPoint::kComponentEntry);
  ASSERT_NE(source.unit, nullptr);
  ASSERT_NE(sink, nullptr);
  ASSERT_EQ(SetProp(source.unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, UInt32{1}), noErr);
  ASSERT_EQ(AudioUnitInitialize(source.unit), noErr);
  // Output 0 of the source feeds input 0 of the sink.
  const AudioUnitConnection connection{source.unit, 0, 0};
  ASSERT_EQ(SetProp(sink, kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input, connection), noErr);
  // With both units in bypass nothing delays or alters the samples, so the sink's output can be
  // compared exactly with the source's input.
  ASSERT_EQ(SetProp(sink, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, UInt32{1}), noErr);
  ASSERT_EQ(AudioUnitInitialize(sink), noErr);

  NotifyLog log;
  ASSERT_EQ(AudioUnitAddRenderNotify(sink, &NotifyLog::Proc, &log), noErr);

  const auto in = Signal(2, 128);
  // Only the address is stored, so the signal has to outlive the renders that pull from it.
  source.input = &in;
  std::vector<std::vector<float>> out(2, std::vector<float>(128));
  struct
  {
    UInt32 n;
    AudioBuffer b[2];
  } list{2, {{1, 512, out[0].data()}, {1, 512, out[1].data()}}};
  AudioTimeStamp ts{};
  AudioUnitRenderActionFlags flags = 0;
  ASSERT_EQ(AudioUnitRender(sink, &flags, &ts, 0, 128, reinterpret_cast<AudioBufferList*>(&list)), noErr);
  EXPECT_EQ(out, in);
  // Exactly two entries for one render, the first from before it and the second from after.
  ASSERT_EQ(log.flags.size(), 2u);
  EXPECT_TRUE(log.flags[0] & kAudioUnitRenderAction_PreRender);
  EXPECT_TRUE(log.flags[1] & kAudioUnitRenderAction_PostRender);

  AudioUnitRemoveRenderNotify(sink, &NotifyLog::Proc, &log);
  // A connection whose source is null takes the existing one away. The same render call then has
  // nothing to pull from and reports that instead of giving silence.
  const AudioUnitConnection none{nullptr, 0, 0};
  SetProp(sink, kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input, none);
  EXPECT_EQ(AudioUnitRender(sink, &flags, &ts, 0, 128, reinterpret_cast<AudioBufferList*>(&list)),
            kAudioUnitErr_NoConnection);
  CloseComponent(sink);
}

// One input, two ways to feed it. The setting made last replaces the other, and a null of either
// kind leaves the input empty instead of falling back on the earlier source.
TEST(RenderGraph, TheInputPullsTheSourceSetLastAndEitherSetToNullDisconnectsIt)
{
  enum Step
  {
    kCallback,
    kConnection,
    kNoCallback,
    kNoConnection
  };
  enum Pulled
  {
    kFromCallback,
    kFromConnection,
    kNothing
  };
  struct Case
  {
    const char* name;
    std::vector<Step> steps;
    Pulled pulled;
  };
  // The last two cases clear with the opposite property: a null connection after a callback, and a
  // null callback after a connection. Both must end with nothing to pull.
  const Case cases[] = {
    {"callback, then connection", {kCallback, kConnection}, kFromConnection},
    {"connection, then callback", {kConnection, kCallback}, kFromCallback},
    {"callback, connection, callback", {kCallback, kConnection, kCallback}, kFromCallback},
    {"callback, then no connection", {kCallback, kNoConnection}, kNothing},
    {"connection, then no callback", {kConnection, kNoCallback}, kNothing},
  };

  // The connection's source: bypassed, so its output is its input.
  Session source(EntryPoint::kFactory, 2);
  ASSERT_NE(source.unit, nullptr);
  ASSERT_EQ(SetProp(source.unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, UInt32{1}), noErr);
  ASSERT_EQ(AudioUnitInitialize(source.unit), noErr);
  const auto in = Signal(2, 128);
  source.input = &in;
  // A constant, so that output from the callback is easily told from the signal that comes through
  // the connection.
  ConstantSource constant{0.25f};

  for (const Case& c : cases)
  {
    // A new sink for each case, so no source from an earlier case is left at its input.
    AudioUnit sink = Open(EntryPoint::kFactory);
    ASSERT_NE(sink, nullptr);
    ASSERT_EQ(SetProp(sink, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, UInt32{1}), noErr);
    ASSERT_EQ(AudioUnitInitialize(sink), noErr);
    for (Step step : c.steps)
    {
      // Both structs are built at every step, but only the one that belongs to the step is passed
      // on. For the two clearing steps its source or procedure is null.
      const AudioUnitConnection connection{step == kConnection ? source.unit : nullptr, 0, 0};
      const AURenderCallbackStruct callback{step == kCallback ? &ConstantSource::Pull : nullptr, &constant};
      const OSStatus status = step == kConnection || step == kNoConnection
                                ? SetProp(sink, kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input, connection)
                                : SetProp(sink, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, callback);
      ASSERT_EQ(status, noErr) << c.name;
    }

    // Filled with -1, a value the callback never gives, so buffers left untouched by the render
    // cannot pass for its output.
    std::vector<std::vector<float>> out(2, std::vector<float>(128, -1.f));
    struct
    {
      UInt32 n;
      AudioBuffer b[2];
    } list{2, {{1, 512, out[0].data()}, {1, 512, out[1].data()}}};
    AudioTimeStamp ts{};
    AudioUnitRenderActionFlags flags = 0;
    const OSStatus status = AudioUnitRender(sink, &flags, &ts, 0, 128, reinterpret_cast<AudioBufferList*>(&list));
    switch (c.pulled)
    {
      case kFromCallback:
        EXPECT_EQ(status, noErr) << c.name;
        EXPECT_EQ(out, std::vector<std::vector<float>>(2, std::vector<float>(128, 0.25f))) << c.name;
        break;
      case kFromConnection:
        EXPECT_EQ(status, noErr) << c.name;
        EXPECT_EQ(out, in) << c.name;
        break;
      case kNothing: EXPECT_EQ(status, kAudioUnitErr_NoConnection) << c.name; break;
    }
    AudioComponentInstanceDispose(sink);
  }
}

// One thread renders while another resets the unit and changes rate, slice limit and bypass
// without pause. Every render must succeed and give finite samples, whatever point of a change it
// meets.
TEST(RenderGraph, ReconfiguringWhileRenderingNeverOverlapsARender)
{
  Session s(EntryPoint::kFactory, 2, 48000., 1024);
  ASSERT_NE(s.unit, nullptr);
  ASSERT_EQ(AudioUnitInitialize(s.unit), noErr);
  AudioUnitSetParameter(s.unit, 21, kAudioUnitScope_Global, 0, 1.f, 0);
  const auto in = Signal(2, 1024);

  std::atomic<bool> stop{false};
  std::thread host([&] {
    // Rate and slice limit alternate every pass and bypass is on every third, so the combinations
    // repeat after six passes.
    for (int i = 0; !stop; ++i)
    {
      AudioUnitReset(s.unit, kAudioUnitScope_Global, 0);
      SetProp(s.unit, kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, Float64(i % 2 ? 44100. : 48000.));
      SetProp(s.unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, UInt32(i % 2 ? 1024 : 512));
      SetProp(s.unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, UInt32(i % 3 == 0));
    }
  });

  std::vector<std::vector<float>> out;
  int rendered = 0;
  for (int block = 0; block < 2000; ++block)
  {
    // 256 frames lie within both limits the other thread sets, 512 and 1024, so no change of the
    // limit is a reason to refuse the render.
    const OSStatus status = s.Render(in, out, 256);
    ASSERT_TRUE(status == noErr) << status;
    for (const auto& channel : out)
      for (float v : channel)
        ASSERT_TRUE(std::isfinite(v));
    ++rendered;
  }
  // Has to come before the join, which would otherwise wait forever. The join in turn has to come
  // before the session goes, since the thread uses it by reference.
  stop = true;
  host.join();
  EXPECT_EQ(rendered, 2000);
}

TEST(RenderGraph, PropertiesReadOnOneHostThreadWhileAnotherSetsThemAreWhole)
{
  // Uninitialised, so that the channel count may change too.
  Session s(EntryPoint::kFactory, 2);
  ASSERT_NE(s.unit, nullptr);
  std::atomic<bool> stop{false};
  std::thread setter([&] {
    for (int i = 0; !stop; ++i)
    {
      // The two properties are set by separate calls, so a reader may well see 4096 frames
      // together with 2 channels. Only a value that was never set is wrong.
      SetProp(s.unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, UInt32(i % 2 ? 4096 : 512));
      SetProp(s.unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, FloatFormat(48000., i % 2 ? 1 : 2));
    }
  });
  int oddReads = 0;
  for (int i = 0; i < 20000; ++i)
  {
    UInt32 frames = 0;
    AudioStreamBasicDescription format{};
    ASSERT_EQ(GetProp(s.unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, frames), noErr);
    ASSERT_EQ(GetProp(s.unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, format), noErr);
    // Each field is judged alone and adds one if it is odd. Reads made before the setter's first
    // pass see the session's own 512 frames and 2 channels, which are allowed too.
    oddReads += (frames != 512 && frames != 4096) + (format.mChannelsPerFrame != 1 && format.mChannelsPerFrame != 2);
  }
  stop = true;
  setter.join();
  EXPECT_EQ(oddReads, 0);
}

// The restorer switches between two states while this thread saves. A saved field must be wholly
// from one or the other, never a mixture of the bytes of both.
TEST(RenderGraph, ASaveOnOneHostThreadDuringARestoreOnAnotherReadsWholeEditorFields)
{
  Session s(EntryPoint::kFactory, 2);
  ASSERT_NE(s.unit, nullptr);
  CFPropertyListRef state = nullptr;
  ASSERT_EQ(GetProp(s.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, state), noErr);

  // Two states that differ in the editor part only: 0 x 0 at 0, and 790 x 213 at 1.5.
  CFMutableDictionaryRef sized = CFDictionaryCreateMutableCopy(nullptr, 0, static_cast<CFDictionaryRef>(state));
  auto data = static_cast<CFDataRef>(CFDictionaryGetValue(static_cast<CFDictionaryRef>(state), CFSTR("data")));
  // A copy, because the bytes of a CFData obtained from the unit must not be written to.
  std::vector<UInt8> bytes(CFDataGetBytePtr(data), CFDataGetBytePtr(data) + CFDataGetLength(data));
  const SInt32 editor[2] = {790, 213};
  const Float32 zoom = 1.5f;
  // The editor part opens the chunk: two 32-bit integers at bytes 0 and 4, then a float at byte 8.
  // The rest stays as saved, so the states differ nowhere else.
  std::memcpy(bytes.data(), editor, 8);
  std::memcpy(bytes.data() + 8, &zoom, 4);
  CFDataRef sizedData = CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
  CFDictionarySetValue(sized, CFSTR("data"), sizedData);

  std::atomic<bool> stop{false};
  std::thread restorer([&] {
    for (int i = 0; !stop; ++i)
    {
      CFPropertyListRef next = i % 2 ? state : static_cast<CFPropertyListRef>(sized);
      SetProp(s.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, next);
    }
  });
  int oddFields = 0;
  for (int i = 0; i < 3000; ++i)
  {
    CFPropertyListRef saved = nullptr;
    ASSERT_EQ(GetProp(s.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, saved), noErr);
    auto savedData = static_cast<CFDataRef>(CFDictionaryGetValue(static_cast<CFDictionaryRef>(saved), CFSTR("data")));
    SInt32 fields[2];
    Float32 savedZoom;
    std::memcpy(fields, CFDataGetBytePtr(savedData), 8);
    std::memcpy(&savedZoom, CFDataGetBytePtr(savedData) + 8, 4);
    // Checked field by field, so a save of 790 x 0 passes: whole fields are required here, not
    // fields from the same restore.
    oddFields += (fields[0] != 0 && fields[0] != 790) + (fields[1] != 0 && fields[1] != 213) +
                 (savedZoom != 0.f && savedZoom != 1.5f);
    // Each save hands over a reference of its own; without this release the loop would pile up
    // 3000 of them.
    CFRelease(saved);
  }
  stop = true;
  // The restorer reads both dictionaries, so they may be released only once it has ended.
  restorer.join();
  EXPECT_EQ(oddFields, 0);
  CFRelease(sizedData);
  CFRelease(sized);
  CFRelease(state);
}

// Two threads register 12 listeners each at the same moment, then one property change must reach
// all 24 exactly once. Repeated 300 times, as an overlap depends on timing.
TEST(Listeners, TwoHostThreadsAddingAtOnceLoseNoRegistration)
{
  Session s(EntryPoint::kFactory, 2);
  ASSERT_NE(s.unit, nullptr);
  constexpr AudioUnitPropertyID kProp = kAudioUnitProperty_MaximumFramesPerSlice;
  int lost = 0, refused = 0;
  for (int trial = 0; trial < 300; ++trial)
  {
    HeardOnce heard[24];
    std::atomic<int> ready{0};
    std::atomic<int> refusedNow{0};
    auto add = [&](int first) {
      ready.fetch_add(1);
      // Spins until both threads have arrived, so that they start adding as nearly together as
      // possible. A blocking wait would let one wake later and miss the overlap.
      while (ready.load() < 2)
      {
      }
      for (int i = first; i < first + 12; ++i)
        refusedNow += AudioUnitAddPropertyListener(s.unit, kProp, &HeardOnce::Proc, &heard[i]) != noErr;
    };
    // The threads take the ranges 0 to 11 and 12 to 23, so they share no listener, only the unit's
    // list of them.
    std::thread a(add, 0), b(add, 12);
    a.join();
    b.join();
    // From the second trial on the limit is already 512, so this relies on a set notifying even
    // when the value stays the same.
    ASSERT_EQ(SetProp(s.unit, kProp, kAudioUnitScope_Global, UInt32{512}), noErr);
    for (HeardOnce& h : heard)
    {
      // Any count but 1 is a failure: 0 means that the registration was lost, 2 that it was
      // entered twice.
      lost += h.calls != 1;
      // The listeners live for one trial only. Left registered, they would be called through dead
      // addresses by the next trial's change.
      AudioUnitRemovePropertyListenerWithUserData(s.unit, kProp, &HeardOnce::Proc, &h);
    }
    refused += refusedNow;
  }
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(refused, 0);
}

} // namespace korva::test
