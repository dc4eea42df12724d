// auhost process renders exactly what the same bundle renders in-process with the same
// block size, settings and changes.
#include "HostTestSupport.h"

#include <condition_variable>
#include <mutex>
#include <sys/stat.h>
#include <thread>

using namespace auhost::test;
using korva::test::EntryPoint;

namespace
{

struct ProcessCase
{
  const char* name;
  size_t channels;
  EntryPoint entryPoint;
  UInt32 block;
  int rate;
  int fileFormat;
  std::vector<std::string> options;
  std::vector<std::pair<AudioUnitParameterID, float>> settings; // what the options mean
};

const ProcessCase kProcessCases[] = {
  {"StereoFactoryFloatWav",
   2,
   EntryPoint::kFactory,
   512,
   48000,
   SF_FORMAT_WAV | SF_FORMAT_FLOAT,
   {"--set", "Low Gain=6", "--set", "High Gain=4", "--set", "Drive=18", "--set", "Oversampling=1"},
   {{1, 6}, {9, 4}, {15, 18}, {21, 1}}},
  {"MonoEntryPcm16ShortLastBlock",
   1,
   EntryPoint::kComponentEntry,
   100,
   44100,
   SF_FORMAT_WAV | SF_FORMAT_PCM_16,
   {"--set", "12=-4.5", "--set", "13=700", "--set", "0=0.25", "--road", "entry", "--block", "100"},
   {{12, -4.5f}, {13, 700}, {0, 0.25f}}},
  {"StereoEntryAiffValueString",
   2,
   EntryPoint::kComponentEntry,
   64,
   96000,
   SF_FORMAT_AIFF | SF_FORMAT_PCM_24,
   {"--set", "Oversampling=Oversampling On", "--set", "LF/HF Bypass=0", "--road", "entry", "--block", "64"},
   {{21, 1}, {17, 0}}},
  {"MonoFactoryDefaults", 1, EntryPoint::kFactory, 512, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT, {}, {}},
  // Blocks that do not divide the slices auhost reads and writes at a time.
  {"StereoBlocksAcrossSlices",
   2,
   EntryPoint::kFactory,
   3000,
   48000,
   SF_FORMAT_WAV | SF_FORMAT_FLOAT,
   {"--block", "3000", "--set", "Oversampling=1"},
   {{21, 1}}},
  {"MonoLargestBlock",
   1,
   EntryPoint::kFactory,
   65536,
   44100,
   SF_FORMAT_WAV | SF_FORMAT_PCM_24,
   {"--block", "65536"},
   {}},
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
  writeAudio(dir / "in", testSignal(c.channels, frames), c.rate, c.fileFormat);
  const AudioFile in = readAudio(dir / "in");

  std::vector<std::string> args = {"process", korvaBundle(), (dir / "in").string(), (dir / "out.wav").string()};
  args.insert(args.end(), c.options.begin(), c.options.end());
  const RunResult run = runAuhost(args, dir);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("not compensated"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;

  const AudioFile out = readAudio(dir / "out.wav");
  EXPECT_EQ(out.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  EXPECT_EQ(out.rate, c.rate);
  EXPECT_TRUE(sameSamples(out.channels, renderInProcess(c.entryPoint, in.channels, c.rate, c.block, c.settings)));
}

INSTANTIATE_TEST_SUITE_P(Cases, ProcessMatchesInProcess, ::testing::ValuesIn(kProcessCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Process, AtChangesMatchAnInProcessRenderThatSetsThemAtTheirBlock)
{
  TempDir dir;
  constexpr UInt32 kBlock = 256;
  const Channels signal = testSignal(2, 8 * kBlock);
  writeAudio(dir / "in.wav", signal, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  const RunResult run = runAuhost({"process", korvaBundle(), (dir / "in.wav").string(), (dir / "out.wav").string(),
                                   "--block", "256", "--set", "Drive=12", "--at", "1000:Oversampling=1", "--at",
                                   "1300:Low Gain=9", "--at", "1300:Trim=-3", "--at", "1800:Drive=-6"},
                                  dir);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Oversampling changes the latency from 16 to 80 after the block that starts at 768.
  EXPECT_NE(run.err.find("latency 80 samples from the block at frame 768"), std::string::npos) << run.err;

  const std::vector<std::pair<AudioUnitParameterID, float>> settings = {{15, 12}};
  const std::vector<Change> atTheirBlocks = {{768, 21, 1}, {1280, 1, 9}, {1280, 0, -3}, {1792, 15, -6}};
  const Channels expected = renderInProcess(EntryPoint::kFactory, signal, 48000, kBlock, settings, atTheirBlocks);
  EXPECT_TRUE(sameSamples(readAudio(dir / "out.wav").channels, expected));

  // The comparison tells the blocks apart: one block late is another output.
  const std::vector<Change> oneBlockLate = {{1024, 21, 1}, {1280, 1, 9}, {1280, 0, -3}, {1792, 15, -6}};
  EXPECT_FALSE(
    sameSamples(renderInProcess(EntryPoint::kFactory, signal, 48000, kBlock, settings, oneBlockLate), expected));
}

TEST(Process, ListsTheFirst64LatencyChangesAndCountsTheRest)
{
  // Oversampling on and off every 10 frames in blocks of 1: each --at moves the latency, after
  // the first report of 16 samples.
  struct Row
  {
    int changes;
    const char* more; // the line after the 64th, if any
  };
  const Row rows[] = {{63, nullptr},
                      {64, "auhost: ... and 1 more latency change\n"},
                      {480, "auhost: ... and 417 more latency changes\n"}};
  TempDir dir;
  writeAudio(dir / "in.wav", testSignal(1, 5000), 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  for (const Row& r : rows)
  {
    std::vector<std::string> args = {
      "process", korvaBundle(), (dir / "in.wav").string(), (dir / "out.wav").string(), "--block", "1"};
    std::string listed = "auhost: latency 16 samples from the block at frame 0\n";
    for (int i = 1; i <= r.changes; ++i)
    {
      args.insert(args.end(), {"--at", std::to_string(10 * i) + ":Oversampling=" + std::to_string(i % 2)});
      if (i < 64)
        listed += "auhost: latency " + std::string(i % 2 ? "80" : "16") + " samples from the block at frame " +
                  std::to_string(10 * i) + "\n";
    }
    const RunResult run = runAuhost(args, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, listed + (r.more ? r.more : "") + "auhost: latency " + (r.changes % 2 ? "80" : "16") +
                         " samples (" + (r.changes % 2 ? "0.00166666667" : "0.000333333333") + " s), not compensated\n")
      << r.changes;
  }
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
  const Channels signal = testSignal(1, 2048);
  writeAudio(dir / "in.wav", signal, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  for (const Row& r : rows)
  {
    const RunResult run = runAuhost({"process", korvaBundle(), (dir / "in.wav").string(), (dir / "out.wav").string(),
                                     "--block", "256", "--at", std::string(r.frame) + ":All Bypass=0"},
                                    dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<float> out = readAudio(dir / "out.wav").channels.at(0);
    size_t firstCopied = out.size();
    for (size_t i = out.size(); i-- > 0 && out[i] == signal[0][i];)
      firstCopied = i;
    EXPECT_EQ(firstCopied, r.blockStart) << "--at " << r.frame;
  }
}

TEST(Process, WarnsOfAShortFileAndOfNonFiniteSamplesAndRendersWhatThereIs)
{
  struct Row
  {
    const char* name;
    size_t framesCut;                           // taken off the end of the file, header left as it was
    std::vector<std::pair<size_t, size_t>> bad; // (channel, frame) of non-finite samples
    std::vector<const char*> warnings;
  };
  const Row rows[] = {
    {"short", 2500, {}, {"holds 2500 frames, fewer than the 5000 its header promises; rendered 2500 frames"}},
    {"non-finite",
     0,
     {{1, 17}, {0, 40}, {1, 40}},
     {"holds 3 samples that are not finite (NaN or infinity), the first at frame 17; rendered as they are"}},
    {"both", 1000, {{0, 3999}}, {"holds 4000 frames, fewer than the 5000", "holds 1 sample that is not finite"}},
  };
  for (const Row& r : rows)
  {
    TempDir dir;
    Channels signal = testSignal(2, 5000);
    const float nonFinite[] = {std::nanf(""), INFINITY, -INFINITY};
    for (size_t i = 0; i < r.bad.size(); ++i)
      signal[r.bad[i].first][r.bad[i].second] = nonFinite[i % 3];
    writeAudio(dir / "in.wav", signal, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    fs::resize_file(dir / "in.wav", fs::file_size(dir / "in.wav") - r.framesCut * 2 * sizeof(float));

    const std::string in = (dir / "in.wav").string();
    const RunResult run = runAuhost({"process", korvaBundle(), in, (dir / "out.wav").string()}, dir);
    ASSERT_EQ(run.exitCode, 0) << r.name << ": " << run.err;
    for (const char* w : r.warnings)
      EXPECT_NE(run.err.find("auhost: warning: " + in + " " + w), std::string::npos) << r.name << ": " << run.err;
    const Channels held = readAudio(dir / "in.wav").channels;
    ASSERT_EQ(held[0].size(), 5000 - r.framesCut) << r.name;
    EXPECT_TRUE(
      sameSamples(readAudio(dir / "out.wav").channels, renderInProcess(EntryPoint::kFactory, held, 48000, 512, {})))
      << r.name;
  }
}

TEST(Process, PrintsTheLatencyOfARenderedSliceAlsoForAnEmptyInput)
{
  struct Row
  {
    size_t frames;
    std::vector<std::string> options;
    const char* latency;
  };
  const Row rows[] = {
    {0, {"--set", "Oversampling=1"}, "latency 80 samples"},
    {0, {}, "latency 16 samples"},
    {0, {"--set", "All Bypass=0"}, "latency 0 samples"},
    {1000, {"--set", "Oversampling=1", "--block", "64"}, "latency 80 samples"},
  };
  for (const Row& r : rows)
  {
    TempDir dir;
    writeAudio(dir / "in.wav", testSignal(2, r.frames), 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    std::vector<std::string> args = {"process", korvaBundle(), (dir / "in.wav").string(), (dir / "out.wav").string()};
    args.insert(args.end(), r.options.begin(), r.options.end());
    const RunResult run = runAuhost(args, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find(r.latency), std::string::npos) << r.frames << " frames: " << run.err;
    const AudioFile out = readAudio(dir / "out.wav");
    EXPECT_EQ(out.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    ASSERT_EQ(out.channels.size(), 2u);
    EXPECT_EQ(out.channels[0].size(), r.frames);
  }
}

TEST(Process, BlockTakesOneTo65536FramesAsTheUnitDoes)
{
  TempDir dir;
  writeAudio(dir / "in.wav", testSignal(1, 100), 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  for (const char* refused : {"0", "65537", "1048576"})
  {
    const RunResult run = runAuhost(
      {"process", korvaBundle(), (dir / "in.wav").string(), (dir / "out.wav").string(), "--block", refused}, dir);
    EXPECT_EQ(run.exitCode, 2) << refused;
    EXPECT_NE(run.err.find("--block must be a whole number from 1 to 65536, not '" + std::string(refused) + "'"),
              std::string::npos)
      << run.err;
  }
  const RunResult help = runAuhost({"process", "--help"}, dir);
  EXPECT_NE(help.out.find("maximum frames per slice, 1 to 65536"), std::string::npos) << help.out;
}

/** Feeds `bytes` into the FIFO `path` once a reader opens it (never waiting for one that does
 *  not come). With `holdOpen` its end then stays open until finish(), as long as a writer
 *  still sending the rest would; otherwise it closes at once, and the reader sees the end. */
class FifoFeeder
{
public:
  FifoFeeder(fs::path path, std::string bytes, bool holdOpen)
    : thread_([this, path, bytes = std::move(bytes), holdOpen] {
      std::unique_lock lock(mutex_);
      int fd = -1;
      while (fd < 0 && !done_)
      {
        fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0)
          changed_.wait_for(lock, std::chrono::milliseconds(2));
      }
      if (fd < 0)
        return;
      fcntl(fd, F_SETFL, 0);
      EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
      if (holdOpen)
        gaveUp_ = !changed_.wait_for(lock, std::chrono::seconds(20), [this] { return done_; });
      close(fd);
    })
  {
  }
  ~FifoFeeder() { finish(); }

  /** Once the reader's process has ended: whether the FIFO was held open until then, rather
   *  than given up on after waiting long for that process to end. */
  bool finish()
  {
    if (thread_.joinable())
    {
      {
        const std::lock_guard lock(mutex_);
        done_ = true;
        changed_.notify_all();
      }
      thread_.join();
    }
    return !gaveUp_;
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false, gaveUp_ = false;
  std::thread thread_;
};

/** A float WAV's header for `frames` frames of `channels`, and the first `sent` of them. */
std::string wavStart(const TempDir& dir, size_t channels, size_t frames, size_t sent)
{
  writeAudio(dir / "whole.wav", testSignal(channels, frames), 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  const std::string whole = readFile(dir / "whole.wav");
  return whole.substr(0, whole.find("data") + 8 + sent * channels * sizeof(float));
}

// An input that comes through a FIFO shows when auhost reads it: what it cannot render is
// refused from the header alone, while the rest of the audio has not even been sent.
TEST(Process, RefusesWhatItCannotRenderBeforeReadingAnyAudio)
{
  struct Row
  {
    size_t channels;
    std::vector<std::string> options;
    const char* message;
  };
  const Row rows[] = {
    {3, {}, "3 channels"},
    {2, {"--at", "5000:Trim=1"}, "frame 5000 is past the end of"},
    {2, {"--set", "Treble=1"}, "unknown parameter 'Treble'"},
    {2, {"--block", "65537"}, "--block"},
  };
  for (const Row& r : rows)
  {
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "in.wav").c_str(), 0644), 0);
    FifoFeeder feeder(dir / "in.wav", wavStart(dir, r.channels, 5000, 500), true);
    std::vector<std::string> args = {"process", korvaBundle(), (dir / "in.wav").string(), (dir / "out.wav").string()};
    args.insert(args.end(), r.options.begin(), r.options.end());
    const RunResult run = runAuhost(args, dir);
    EXPECT_TRUE(feeder.finish()) << r.message << ": auhost waited for the rest of the input first";
    EXPECT_NE(run.exitCode, 0) << r.message;
    EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir / "out.wav"));
  }
}

// The header says 5000 frames, the FIFO brings 3000: an --at change between the two can only be
// found missing once the input has ended, and OUT is then left as it was.
TEST(Process, AnInputThatEndsBeforeItsHeaderSaidIsRenderedAsFarAsItGoesButMissedAtChangesAreRefused)
{
  struct Row
  {
    std::vector<std::string> options;
    int exitCode;
    const char* message;
  };
  const Row rows[] = {
    {{}, 0, "holds 3000 frames, fewer than the 5000 its header promises"},
    {{"--at", "2999:Trim=-1", "--at", "4000:Trim=1", "--at", "3500:Trim=2"},
     1,
     "--at 4000:Trim=1: frame 4000 is past the end of"}, // the first one given, as for any input
  };
  for (const Row& r : rows)
  {
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "in.wav").c_str(), 0644), 0);
    writeFile(dir / "out.wav", "keep");
    FifoFeeder feeder(dir / "in.wav", wavStart(dir, 2, 5000, 3000), false);
    std::vector<std::string> args = {"process", korvaBundle(), (dir / "in.wav").string(), (dir / "out.wav").string()};
    args.insert(args.end(), r.options.begin(), r.options.end());
    const RunResult run = runAuhost(args, dir);
    feeder.finish();
    EXPECT_EQ(run.exitCode, r.exitCode) << run.err;
    EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
    EXPECT_TRUE(temporaryFiles(dir.path()).empty());
    if (r.exitCode != 0)
    {
      EXPECT_NE(run.err.find("(3000 frames)"), std::string::npos) << run.err;
      EXPECT_EQ(readFile(dir / "out.wav"), "keep");
      continue;
    }
    Channels sent = testSignal(2, 3000);
    EXPECT_TRUE(
      sameSamples(readAudio(dir / "out.wav").channels, renderInProcess(EntryPoint::kFactory, sent, 48000, 512, {})));
  }
}

namespace
{

/** `file` with `bytes` written over it at `pos`. */
void overwrite(const fs::path& file, size_t pos, const std::string& bytes)
{
  std::string all = readFile(file);
  all.replace(pos, bytes.size(), bytes);
  writeFile(file, all);
}

} // namespace

// Each container states its length in its own way; cut short, each gets the same warning and
// renders what it holds. Where the header does not say (an AU of unknown size), there is none.
TEST(Process, WarnsOfAnyContainerCutShortOfTheLengthItsHeaderStates)
{
  struct Row
  {
    const char* name;
    int format;
    bool warns;
  };
  const Row rows[] = {
    {"wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, true},    {"wavex", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, true},
    {"rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, true}, {"w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, true},
    {"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, true}, {"aifc", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, true},
    {"au", SF_FORMAT_AU | SF_FORMAT_PCM_16, true},     {"au-ulaw", SF_FORMAT_AU | SF_FORMAT_ULAW, true},
    {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, true}, {"au-unknown-size", SF_FORMAT_AU | SF_FORMAT_PCM_16, false},
  };
  constexpr size_t kFrames = 20000;
  for (const Row& r : rows)
  {
    TempDir dir;
    const fs::path in = dir / "in", out = dir / "out.wav";
    writeAudio(in, testSignal(2, kFrames), 48000, r.format);
    if (std::string(r.name) == "au-unknown-size")
      overwrite(in, 8, "\xFF\xFF\xFF\xFF");
    const RunResult whole = runAuhost({"process", korvaBundle(), in.string(), out.string()}, dir);
    ASSERT_EQ(whole.exitCode, 0) << r.name << ": " << whole.err;
    EXPECT_EQ(whole.err.find("warning"), std::string::npos) << r.name << ": " << whole.err;

    fs::resize_file(in, fs::file_size(in) / 2);
    const Channels held = readAudio(in).channels;
    ASSERT_EQ(held.size(), 2u) << r.name;
    ASSERT_LT(held[0].size(), kFrames) << r.name;
    const RunResult run = runAuhost({"process", korvaBundle(), in.string(), out.string()}, dir);
    ASSERT_EQ(run.exitCode, 0) << r.name << ": " << run.err;
    const std::string n = std::to_string(held[0].size());
    const std::string warning = "auhost: warning: " + in.string() + " holds " + n + " frames, fewer than the " +
                                std::to_string(kFrames) + " its header promises; rendered " + n + " frames\n";
    EXPECT_EQ(run.err.find(warning) != std::string::npos, r.warns) << r.name << ": " << run.err;
    EXPECT_EQ(run.err.find("warning") != std::string::npos, r.warns) << r.name << ": " << run.err;
    EXPECT_TRUE(sameSamples(readAudio(out).channels, renderInProcess(EntryPoint::kFactory, held, 48000, 512, {})))
      << r.name;
  }
}

// What a recorder that died leaves: a data chunk still at its first size, 0, and the samples
// after it. It renders the nothing its header says, with a warning; chunks after an empty data
// chunk are no such thing.
TEST(Process, WarnsOfAnEmptyDataChunkThatBytesFollow)
{
  struct Row
  {
    const char* name;
    int format;
    size_t frames;
    std::string_view after; // appended to the file, with its RIFF size left as it was
    const char* warning;
  };
  using namespace std::string_view_literals;
  const Row rows[] = {
    {"wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 6000, "", "is empty, but 48000 bytes follow it; rendered 0 frames"},
    {"rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 6000, "", "is empty, but 24000 bytes follow it; rendered 0 frames"},
    {"wav-chunks-after", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0, "LIST\x04\x00\x00\x00INFOid3 \x01\x00\x00\x00x\x00"sv,
     nullptr},
  };
  for (const Row& r : rows)
  {
    TempDir dir;
    const fs::path in = dir / "in.wav", out = dir / "out.wav";
    writeAudio(in, testSignal(2, r.frames), 48000, r.format);
    std::string bytes = readFile(in) + std::string(r.after);
    const size_t data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    bytes.replace(data + 4, 4, std::string(4, '\0'));
    if (const size_t ds64 = bytes.find("ds64"); ds64 != std::string::npos)
      bytes.replace(ds64 + 16, 8, std::string(8, '\0')); // its 64-bit data size
    writeFile(in, bytes);
    ASSERT_EQ(readAudio(in).channels.at(0).size(), 0u) << r.name;

    const RunResult run = runAuhost({"process", korvaBundle(), in.string(), out.string()}, dir);
    ASSERT_EQ(run.exitCode, 0) << r.name << ": " << run.err;
    if (r.warning)
      EXPECT_NE(run.err.find("auhost: warning: the data chunk of " + in.string() + " " + r.warning), std::string::npos)
        << r.name << ": " << run.err;
    else
      EXPECT_EQ(run.err.find("warning"), std::string::npos) << r.name << ": " << run.err;
    EXPECT_EQ(readAudio(out).channels.at(0).size(), 0u) << r.name;
  }
}

// A file that could not be decoded to its end renders only part of what it holds: an error that
// says where, and OUT left as it was. A FLAC file that is only cut short (above) still warns.
TEST(Process, RefusesAFileThatFailsToDecodeBeforeItsEnd)
{
  struct Row
  {
    const char* name;
    int format;
    const char* reason;
  };
  const Row rows[] = {
    {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, ""},
    {"ogg-vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, ": its Ogg page at byte "},
  };
  for (const Row& r : rows)
  {
    TempDir dir;
    const fs::path in = dir / "in", out = dir / "out.wav";
    writeAudio(in, testSignal(2, 96000), 48000, r.format);
    overwrite(in, fs::file_size(in) / 2, std::string(64, '\x55'));
    writeFile(out, "keep");

    const RunResult run = runAuhost({"process", korvaBundle(), in.string(), out.string()}, dir);
    EXPECT_EQ(run.exitCode, 1) << r.name << ": " << run.err;
    const std::string prefix = "auhost: decoding " + in.string() + " failed at frame ";
    const size_t at = run.err.find(prefix);
    ASSERT_NE(at, std::string::npos) << r.name << ": " << run.err;
    const std::string rest = run.err.substr(at + prefix.size());
    const size_t frame = std::stoul(rest);
    EXPECT_GT(frame, 0u) << r.name;
    EXPECT_LT(frame, 96000u) << r.name;
    EXPECT_NE(rest.find(" of 96000" + std::string(r.reason)), std::string::npos) << r.name << ": " << run.err;
    EXPECT_EQ(countLines(run.err), 1u) << run.err;
    EXPECT_EQ(readFile(out), "keep") << r.name;
    EXPECT_TRUE(temporaryFiles(dir.path()).empty()) << r.name;
  }
}

// `cat IN | auhost process BUNDLE /dev/stdin OUT` renders what the file renders, whatever
// its format: one that has to be read with seeks is spooled, and nothing of the copy is left.
TEST(Process, ReadsEveryFormatFromAPipeAsFromTheFile)
{
  struct Row
  {
    const char* name;
    int format;
    size_t channels;
  };
  const Row rows[] = {
    {"wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2},      {"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 2},
    {"au", SF_FORMAT_AU | SF_FORMAT_PCM_16, 2},       {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2},
    {"caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, 2},     {"w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 2},
    {"w64-mono", SF_FORMAT_W64 | SF_FORMAT_FLOAT, 1}, {"rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 2},
    {"paf", SF_FORMAT_PAF | SF_FORMAT_PCM_16, 2},     {"nist", SF_FORMAT_NIST | SF_FORMAT_PCM_16, 2},
    {"ircam", SF_FORMAT_IRCAM | SF_FORMAT_PCM_16, 2}, {"mat4", SF_FORMAT_MAT4 | SF_FORMAT_PCM_16, 2},
    {"mat5", SF_FORMAT_MAT5 | SF_FORMAT_PCM_16, 2},   {"pvf", SF_FORMAT_PVF | SF_FORMAT_PCM_16, 2},
    {"avr", SF_FORMAT_AVR | SF_FORMAT_PCM_16, 2},     {"mpc2k", SF_FORMAT_MPC2K | SF_FORMAT_PCM_16, 2},
    {"voc", SF_FORMAT_VOC | SF_FORMAT_PCM_16, 2},     {"svx", SF_FORMAT_SVX | SF_FORMAT_PCM_16, 1},
    {"xi", SF_FORMAT_XI | SF_FORMAT_DPCM_16, 1},      {"sds", SF_FORMAT_SDS | SF_FORMAT_PCM_16, 1},
  };
  for (const Row& r : rows)
  {
    TempDir dir, spoolDir;
    const ScopedEnv tmpdir("TMPDIR", spoolDir.path().c_str());
    const fs::path in = dir / "in";
    writeAudio(in, testSignal(r.channels, 20000), 48000, r.format);
    const RunResult direct = runAuhost({"process", korvaBundle(), in.string(), (dir / "direct.wav").string()}, dir);
    ASSERT_EQ(direct.exitCode, 0) << r.name << ": " << direct.err;

    const RunResult piped =
      runAuhostPiped({"process", korvaBundle(), "/dev/stdin", (dir / "piped.wav").string()}, dir, readFile(in));
    ASSERT_EQ(piped.exitCode, 0) << r.name << ": " << piped.err;
    EXPECT_EQ(piped.err.find("warning"), std::string::npos) << r.name << ": " << piped.err;
    EXPECT_EQ(piped.out, "") << r.name;
    const AudioFile fromFile = readAudio(dir / "direct.wav"), fromPipe = readAudio(dir / "piped.wav");
    EXPECT_EQ(fromPipe.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT) << r.name;
    ASSERT_EQ(fromFile.channels.at(0).size(), 20000u) << r.name;
    EXPECT_TRUE(sameSamples(fromPipe.channels, fromFile.channels)) << r.name;
    EXPECT_TRUE(fs::is_empty(spoolDir.path())) << r.name;
  }
}
