// auhost's WAV writer on its own: which container an output gets, and that an output too big
// for a RIFF header is written as RF64 that reads back whole, never as a WAV whose sizes
// wrapped. A small data limit stands in for the 4 GiB one, so no test writes 4 GiB.
#include "HostTestSupport.h"

#include "core/AtomicFile.h"
#include "core/AudioFiles.h"
#include "core/Errors.h"

using namespace auhost::test;
using auhost::WavContainer;

namespace
{

/** Writes `frames` frames of a test signal through FloatWavWriter into `path`. */
void writeThroughWriter(const std::string& path, size_t channels, size_t frames, std::optional<uint64_t> expected,
                        uint64_t maxWavDataBytes)
{
  const Channels signal = testSignal(channels, frames);
  auhost::AtomicFile file(path);
  auhost::FloatWavWriter writer(file, path, 48000, channels, expected, maxWavDataBytes);
  std::vector<const float*> pointers;
  for (const auto& c : signal)
    pointers.push_back(c.data());
  writer.write(pointers.data(), frames / 2);
  for (auto& p : pointers)
    p += frames / 2;
  writer.write(pointers.data(), frames - frames / 2);
  writer.finish();
  file.commit();
}

} // namespace

TEST(FloatWavContainer, PlainWavAsLongAsAWavHeaderCanDescribeTheData)
{
  constexpr uint64_t kStereoFrames = auhost::kMaxWavDataBytes / 8;
  struct Row
  {
    std::optional<uint64_t> frames;
    size_t channels;
    WavContainer container;
  };
  const Row rows[] = {
    {0, 2, WavContainer::kWav},
    {48000 * 60 * 10, 2, WavContainer::kWav}, // ten minutes: 230 MB
    {kStereoFrames, 2, WavContainer::kWav},
    {kStereoFrames + 1, 2, WavContainer::kRf64},
    {2 * kStereoFrames + 1, 1, WavContainer::kWav}, // mono frames are half the size
    {2 * kStereoFrames + 2, 1, WavContainer::kRf64},
    {48000ull * 3600 * 3, 2, WavContainer::kWav},  // three hours: 4.15 GB, just under 4 GiB
    {48000ull * 60 * 190, 2, WavContainer::kRf64}, // three hours and ten minutes: 4.38 GB
    {std::nullopt, 2, WavContainer::kRf64},        // a length not known up front
  };
  for (const Row& r : rows)
    EXPECT_EQ(auhost::floatWavContainer(r.frames, r.channels), r.container)
      << (r.frames ? std::to_string(*r.frames) : "unknown") << " frames, " << r.channels << " channels";
  EXPECT_LT(auhost::kMaxWavDataBytes + 4096, 1ull << 32);
}

TEST(FloatWavWriter, DataPastTheLimitIsWrittenAsRf64ThatReadsBackWhole)
{
  struct Row
  {
    const char* name;
    std::optional<uint64_t> expected;
    uint64_t limit;
    int format;
  };
  const Row rows[] = {
    {"fits", 3000, 1 << 20, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
    {"outgrows", 3000, 4096, SF_FORMAT_RF64 | SF_FORMAT_FLOAT},
    // RF64 turned back into RIFF by libsndfile, which keeps the extensible format tag.
    {"unknown length, small", std::nullopt, 1 << 20, SF_FORMAT_WAVEX | SF_FORMAT_FLOAT},
  };
  for (const Row& r : rows)
  {
    TempDir dir;
    const fs::path out = dir / "out.wav";
    writeThroughWriter(out.string(), 2, 3000, r.expected, r.limit);
    const AudioFile back = readAudio(out);
    EXPECT_EQ(back.format, r.format) << r.name;
    EXPECT_TRUE(sameSamples(back.channels, testSignal(2, 3000))) << r.name;
  }
}

TEST(FloatWavWriter, APlainWavIsNeverLetOutgrowItsHeader)
{
  TempDir dir;
  const fs::path out = dir / "out.wav";
  writeFile(out, "keep");
  // Announced as fitting, then given more than a WAV header could describe.
  try
  {
    writeThroughWriter(out.string(), 2, 3000, 100, 4096);
    ADD_FAILURE() << "no error";
  }
  catch (const auhost::Error& e)
  {
    EXPECT_NE(std::string(e.what()).find("outgrows what a WAV header can describe"), std::string::npos) << e.what();
  }
  EXPECT_EQ(readFile(out), "keep");
  EXPECT_TRUE(temporaryFiles(dir.path()).empty());
}

TEST(FloatWavWriter, AFifoGetsAHeaderUpFrontInEitherContainer)
{
  for (const uint64_t limit : {uint64_t{1} << 20, uint64_t{4096}})
  {
    TempDir dir;
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    FifoReader reader(fifo);
    writeThroughWriter(fifo.string(), 2, 3000, 3000, limit);
    writeFile(dir / "received.wav", reader.finish());
    const AudioFile back = readAudio(dir / "received.wav");
    EXPECT_EQ(back.format, (limit == 4096 ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | SF_FORMAT_FLOAT) << limit;
    EXPECT_TRUE(sameSamples(back.channels, testSignal(2, 3000))) << limit;
  }
}
