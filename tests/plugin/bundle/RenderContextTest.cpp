// Rendering where the host makes it hard: buffers lent by the unit while another thread
// reconfigures it, and the input source set on one host thread while another reads it.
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
  UInt32 n = 2;
  AudioBuffer b[2] = {};

  AudioBufferList* get() { return reinterpret_cast<AudioBufferList*>(this); }
};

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
    std::thread host([&] {
      for (int i = 0; !stop.load(); ++i)
        SetProp(s.unit, c.property, kAudioUnitScope_Global, c.values[i % 2]);
    });
    // Alternately the host's buffers and none. The unit's own may be replaced by the next
    // reconfiguration, so only their address and size are looked at here.
    std::vector<float> hosts(2 * kFrames);
    int refused[2] = {0, 0}, unlent = 0, notFinite = 0;
    for (int i = 0; i < 4000; ++i)
    {
      const bool own = i % 2 == 0;
      BufferList2 list;
      for (UInt32 ch = 0; ch < 2; ++ch)
        list.b[ch] = own ? AudioBuffer{1, 0, nullptr} : AudioBuffer{1, kFrames * 4, &hosts[ch * kFrames]};
      AudioUnitRenderActionFlags flags = 0;
      const AudioTimeStamp ts{};
      const OSStatus status = AudioUnitRender(s.unit, &flags, &ts, 0, kFrames, list.get());
      refused[own] += status != noErr;
      if (status != noErr)
        continue;
      for (const AudioBuffer& b : list.b)
        unlent += !b.mData || b.mDataByteSize != kFrames * 4;
      if (!own)
        for (float v : hosts)
          notFinite += !std::isfinite(v);
    }
    stop = true;
    host.join();
    EXPECT_EQ(refused[true], 0) << c.name << ": the unit's buffers";
    EXPECT_EQ(refused[false], 0) << c.name << ": the host's buffers";
    EXPECT_EQ(unlent, 0) << c.name;
    EXPECT_EQ(notFinite, 0) << c.name;
  }
}

namespace
{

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
  const AURenderCallbackStruct sources[2] = {{&SourceA, &a}, {&SourceB, &b}};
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
    torn += !(read.inputProc == &SourceA && read.inputProcRefCon == &a) &&
            !(read.inputProc == &SourceB && read.inputProcRefCon == &b);
  }
  stop = true;
  setter.join();
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(torn, 0);
}

INSTANTIATE_TEST_SUITE_P(BothEntryPoints, RenderContext,
                         ::testing::Values(EntryPoint::kFactory, EntryPoint::kComponentEntry),
                         [](const auto& info) { return info.param == EntryPoint::kFactory ? "Factory" : "Entry"; });

} // namespace korva::test
