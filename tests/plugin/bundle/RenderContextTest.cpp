// The input source set on one host thread while another reads it.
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

class RenderContext : public ::testing::TestWithParam<EntryPoint>
{
};

} // namespace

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
