/*
 * A probe processor exposes the base class's buffer calls and records what reaches its block
 * callback. The tests connect channels, attach float buffers and then run a block, in that order,
 * and compare the callback's view with the host's buffers. A pass-through call takes the same
 * attached buffers but leaves the callback out.
 */
#include <vector>

#include <gtest/gtest.h>

#include "IPlugProcessor.h"

using namespace iplug;

namespace
{

Config MakeConfig(const char* io)
{
  Config c{};
  c.nParams = 0;
  c.channelIOStr = io;
  c.latency = 7;
  return c;
}

/** Records what ProcessBlock saw and writes in + 0.5 to every output. */
class Probe : public IPlugProcessor
{
public:
  explicit Probe(const char* io = "1-1 2-2")
    : IPlugProcessor(MakeConfig(io))
  {
  }

  using IPlugProcessor::AttachBuffers;
  using IPlugProcessor::PassThroughBuffers;
  using IPlugProcessor::ProcessBuffers;
  using IPlugProcessor::SetBlockSize;
  using IPlugProcessor::SetChannelConnections;

  void ProcessBlock(sample** inputs, sample** outputs, int nFrames) override
  {
    // Both channels are read and written without asking how many are connected, so the base class
    // must supply two valid pointers each way even for a mono host.
    seenIn1.assign(inputs[1], inputs[1] + nFrames);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < nFrames; ++i)
        outputs[c][i] = inputs[c][i] + 0.5;
    ++calls;
  }

  std::vector<sample> seenIn1;
  int calls = 0;
};

} // namespace

TEST(IPlugProcessor, ChannelConfigurationsAndDefaults)
{
  Probe p;
  ASSERT_EQ(p.NIOConfigs(), 2);
  EXPECT_EQ(p.GetIOConfig(0).nIn, 1);
  EXPECT_EQ(p.GetIOConfig(1).nOut, 2);
  EXPECT_TRUE(p.LegalIO(1, 1));
  EXPECT_TRUE(p.LegalIO(2, 2));
  // Pairs match as a whole: 1 input and 2 outputs each occur in the list, but not together.
  EXPECT_FALSE(p.LegalIO(1, 2));
  EXPECT_EQ(p.MaxNChannels(kInput), 2);
  EXPECT_EQ(p.GetSampleRate(), 48000.0);
  EXPECT_EQ(p.GetBlockSize(), 512);
  EXPECT_EQ(p.GetLatency(), 7);

  // The tokens lacking a number on one side of the dash are dropped, which leaves only 2-2.
  Probe odd("2-2 x-1 1-");
  EXPECT_EQ(odd.NIOConfigs(), 1);
}

TEST(IPlugProcessor, MonoHostStillGivesTheChainTwoChannels)
{
  Probe p;
  p.SetChannelConnections(kInput, 0, 1, true);
  p.SetChannelConnections(kOutput, 0, 1, true);
  EXPECT_EQ(p.NChannelsConnected(kOutput), 1);

  std::vector<float> in = {0.25f, -1.f, 2.f};
  // The filler 9 cannot result from this input, so a sample left unwritten shows up.
  std::vector<float> out(3, 9.f);
  float* pin = in.data();
  float* pout = out.data();
  p.AttachBuffers(kInput, 0, 1, &pin);
  p.AttachBuffers(kOutput, 0, 1, &pout);
  p.ProcessBuffers(0.f, 3);

  EXPECT_EQ(p.seenIn1, (std::vector<sample>{0., 0., 0.}));
  EXPECT_EQ(out, (std::vector<float>{0.75f, -0.5f, 2.5f}));

  std::vector<float> bypassOut(3, 9.f);
  float* pbypass = bypassOut.data();
  p.AttachBuffers(kOutput, 0, 1, &pbypass);
  // The count stays at 1 below because passing through does not call ProcessBlock.
  p.PassThroughBuffers(0.f, 3);
  EXPECT_EQ(bypassOut, in);
  EXPECT_EQ(p.calls, 1);
}
