// auhost process renders exactly what the same bundle renders in-process with the same
// block size, settings and changes.
#include "HostTestSupport.h"

using namespace hosttest;
using autest::Road;

namespace
{

struct ProcessCase
{
  const char* name;
  size_t channels;
  Road road;
  UInt32 block;
  int rate;
  int fileFormat;
  std::vector<std::string> options;
  std::vector<std::pair<AudioUnitParameterID, float>> settings; // what the options mean
};

const ProcessCase kProcessCases[] = {
  {"StereoFactoryFloatWav", 2, Road::kFactory, 512, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT,
   {"--set", "Low Gain=6", "--set", "High Gain=4", "--set", "Drive=18", "--set", "Oversampling=1"},
   {{1, 6}, {9, 4}, {15, 18}, {21, 1}}},
  {"MonoEntryPcm16ShortLastBlock", 1, Road::kEntry, 100, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
   {"--set", "12=-4.5", "--set", "13=700", "--set", "0=0.25", "--road", "entry", "--block", "100"},
   {{12, -4.5f}, {13, 700}, {0, 0.25f}}},
  {"StereoEntryAiffValueString", 2, Road::kEntry, 64, 96000, SF_FORMAT_AIFF | SF_FORMAT_PCM_24,
   {"--set", "Oversampling=Oversampling On", "--set", "LF/HF Bypass=0", "--road", "entry", "--block", "64"},
   {{21, 1}, {17, 0}}},
  {"MonoFactoryDefaults", 1, Road::kFactory, 512, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT, {}, {}},
};

void PrintTo(const ProcessCase& c, std::ostream* os) { *os << c.name; }

class ProcessMatchesInProcess : public ::testing::TestWithParam<ProcessCase>
{
};

} // namespace

TEST_P(ProcessMatchesInProcess, BitForBit)
{
  const ProcessCase& c = GetParam();
  TempDir dir;
  const size_t frames = 4 * c.block + c.block / 2 + 3; // the last block is shorter
  WriteAudio(dir / "in", TestSignal(c.channels, frames), c.rate, c.fileFormat);
  const AudioFile in = ReadAudio(dir / "in");

  std::vector<std::string> args = {"process", Bundle(), (dir / "in").string(), (dir / "out.wav").string()};
  args.insert(args.end(), c.options.begin(), c.options.end());
  const RunResult run = RunAuhost(args, dir);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("not compensated"), std::string::npos) << run.err;

  const AudioFile out = ReadAudio(dir / "out.wav");
  EXPECT_EQ(out.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  EXPECT_EQ(out.rate, c.rate);
  EXPECT_TRUE(SameSamples(out.channels, RenderInProcess(c.road, in.channels, c.rate, c.block, c.settings)));
}

INSTANTIATE_TEST_SUITE_P(Cases, ProcessMatchesInProcess, ::testing::ValuesIn(kProcessCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Process, AtChangesMatchAnInProcessRenderThatSetsThemAtTheirBlock)
{
  TempDir dir;
  constexpr UInt32 kBlock = 256;
  const Channels signal = TestSignal(2, 8 * kBlock);
  WriteAudio(dir / "in.wav", signal, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  const RunResult run = RunAuhost({"process", Bundle(), (dir / "in.wav").string(), (dir / "out.wav").string(),
                                   "--block", "256", "--set", "Drive=12", "--at", "1000:Oversampling=1", "--at",
                                   "1300:Low Gain=9", "--at", "1300:Trim=-3", "--at", "1800:Drive=-6"},
                                  dir);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Oversampling changes the latency from 16 to 80 after the block that starts at 768.
  EXPECT_NE(run.err.find("latency 80 samples from the block at frame 768"), std::string::npos) << run.err;

  const std::vector<std::pair<AudioUnitParameterID, float>> settings = {{15, 12}};
  const std::vector<Change> atTheirBlocks = {{768, 21, 1}, {1280, 1, 9}, {1280, 0, -3}, {1792, 15, -6}};
  const Channels expected = RenderInProcess(Road::kFactory, signal, 48000, kBlock, settings, atTheirBlocks);
  EXPECT_TRUE(SameSamples(ReadAudio(dir / "out.wav").channels, expected));

  // The comparison tells the blocks apart: one block late is another output.
  const std::vector<Change> oneBlockLate = {{1024, 21, 1}, {1280, 1, 9}, {1280, 0, -3}, {1792, 15, -6}};
  EXPECT_FALSE(SameSamples(RenderInProcess(Road::kFactory, signal, 48000, kBlock, settings, oneBlockLate), expected));
}

TEST(Process, AnAtChangeTakesEffectFromTheStartOfTheBlockThatHoldsItsFrame)
{
  // With "All Bypass" at 0 the output is the input, so the first copied frame shows where
  // the change landed.
  struct Row
  {
    const char* frame;
    size_t blockStart;
  };
  const Row rows[] = {{"0", 0}, {"767", 512}, {"768", 768}, {"1023", 768}, {"2047", 1792}};
  TempDir dir;
  const Channels signal = TestSignal(1, 2048);
  WriteAudio(dir / "in.wav", signal, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  for (const Row& r : rows)
  {
    const RunResult run = RunAuhost({"process", Bundle(), (dir / "in.wav").string(), (dir / "out.wav").string(),
                                     "--block", "256", "--at", std::string(r.frame) + ":All Bypass=0"},
                                    dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<float> out = ReadAudio(dir / "out.wav").channels.at(0);
    size_t firstCopied = out.size();
    for (size_t i = out.size(); i-- > 0 && out[i] == signal[0][i];)
      firstCopied = i;
    EXPECT_EQ(firstCopied, r.blockStart) << "--at " << r.frame;
  }
}
