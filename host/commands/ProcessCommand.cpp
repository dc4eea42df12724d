// auhost process BUNDLE IN OUT [--set P=V]... [--at FRAME:P=V]... [--block N] [--preset FILE]
//                              [--road factory|entry] [--time]
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "commands/Commands.h"
#include "core/AtomicFile.h"
#include "core/AudioFiles.h"
#include "core/Component.h"
#include "core/Errors.h"
#include "core/Instance.h"
#include "core/Options.h"
#include "core/Presets.h"
#include "core/Render.h"
#include "core/Settings.h"

namespace auhost
{

namespace
{

constexpr long kDefaultBlock = 512;
constexpr long kMaxBlock = 65536;      // the most frames per slice the unit takes
constexpr size_t kSliceFrames = 16384; // read, rendered and written at a time, rounded to whole blocks

/** Fails before any work when OUT could not be written at the end. */
void checkWritable(const std::string& out)
{
  const WriteTarget target = resolveWriteTarget(out);
  if (target.kind == WriteTarget::Kind::kFolder)
    throw Error(out + " is a folder");
  if (target.kind != WriteTarget::Kind::kAbsent)
    return; // written into where it is, or as AtomicFile finds this user may
  const size_t slash = target.path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.path.substr(0, slash));
  if (faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) != 0)
    throw Error("cannot write in " + folder + ": " + std::strerror(errno));
}

void checkChannels(const Instance& instance, size_t channels)
{
  if (channels < 1 || channels > 2)
    throw Error("the input has " + std::to_string(channels) + " channels; auhost renders mono or stereo");
  const std::vector<AUChannelInfo> configs = instance.channelConfigurations();
  if (configs.empty())
    return;
  const auto n = static_cast<SInt16>(channels);
  for (const AUChannelInfo& c : configs)
    if ((c.inChannels == n || c.inChannels < 0) && (c.outChannels == n || c.outChannels < 0))
      return;
  throw Error("the unit takes no " + std::string(channels == 1 ? "mono" : "stereo") + " input");
}

Error pastTheEnd(const std::string& at, UInt64 frame, const std::string& inPath, UInt64 frames)
{
  return Error("--at " + at + ": frame " + std::to_string(frame) + " is past the end of " + inPath + " (" +
               std::to_string(frames) + " frames)");
}

void reportLatency(const std::vector<LatencyChange>& changes, UInt64 unlisted, Float64 finalSeconds, double rate)
{
  auto samples = [rate](Float64 s) { return std::lround(s * rate); };
  if (changes.size() > 1)
    for (const LatencyChange& c : changes)
      std::fprintf(stderr, "auhost: latency %ld samples from the block at frame %llu\n", samples(c.seconds),
                   static_cast<unsigned long long>(c.frame));
  if (unlisted > 0)
    std::fprintf(stderr, "auhost: ... and %llu more latency change%s\n", static_cast<unsigned long long>(unlisted),
                 unlisted == 1 ? "" : "s");
  std::fprintf(stderr, "auhost: latency %ld samples (%.9g s), not compensated\n", samples(finalSeconds), finalSeconds);
}

} // namespace

int runProcess(const Args& args)
{
  const Options options("process", args,
                        {{"set", true, true}, {"at", true, true}, {"block"}, {"preset"}, {"road"}, {"time", false}});
  options.expectPositional(3, 3, "BUNDLE IN OUT");
  const std::string& bundle = options.positional()[0];
  const std::string& inPath = options.positional()[1];
  const std::string& outPath = options.positional()[2];
  const auto block = static_cast<UInt32>(options.integer("block", kDefaultBlock, 1, kMaxBlock));
  const EntryPoint entryPoint = parseEntryPoint(options.value("road").value_or("factory"));

  const ComponentEntry component = findComponent(bundle);
  AudioReader input(inPath); // the header: the audio is read as it is rendered
  checkWritable(outPath);
  AtomicFile outFile(outPath);
  CFRef<CFPropertyListRef> preset;
  if (const auto path = options.value("preset"))
    preset = readPropertyList(*path);

  Instance instance(component, entryPoint);
  const size_t channels = input.channels();
  checkChannels(instance, channels);
  const std::vector<ParameterInfo> params = instance.parameters();
  const std::vector<ParameterSetting> settings = parseSettings(options, params);
  std::vector<ScheduledSetting> schedule;
  const std::vector<std::string> atTexts = options.values("at");
  for (const std::string& text : atTexts)
  {
    schedule.push_back(parseScheduledSetting(text, params));
    if (const auto frames = input.frames(); frames && schedule.back().frame >= *frames)
      throw pastTheEnd(text, schedule.back().frame, inPath, *frames);
  }
  std::vector<UInt64> atFrames;
  for (const ScheduledSetting& s : schedule)
    atFrames.push_back(s.frame);

  // The order an audio workstation uses.
  instance.setStreamFormat(input.sampleRate(), static_cast<UInt32>(channels));
  try
  {
    instance.setMaximumFramesPerSlice(block);
  }
  catch (const Error& e)
  {
    throw Error("--block " + std::to_string(block) + " refused: " + e.what());
  }
  applyPresetAndSettings(instance, preset.get(), options, settings);
  Renderer renderer(instance, channels, block, std::move(schedule));
  instance.initialize();
  instance.reset();

  // Whole blocks per slice, so that the blocks are those of one render of the whole file.
  const size_t sliceFrames = std::max<size_t>(1, kSliceFrames / block) * block;
  FloatWavWriter writer(outFile, outPath, input.sampleRate(), channels, input.frames());
  renderStream(renderer, input, writer, sliceFrames);
  const UInt64 frames = input.framesRead();
  const double renderSeconds = renderer.renderSeconds();
  for (const std::string& line : input.warnings())
    std::fprintf(stderr, "auhost: %s\n", line.c_str());
  // Only a file that held less than its header told can leave a change unmade.
  for (size_t i = 0; i < atFrames.size(); ++i)
    if (atFrames[i] >= frames)
      throw pastTheEnd(atTexts[i], atFrames[i], inPath, frames);

  // A unit may report its latency only once it has rendered: with nothing to render, one
  // slice of silence, not written.
  if (frames == 0)
  {
    Audio silence, ignored;
    silence.sampleRate = input.sampleRate();
    silence.channels.assign(channels, std::vector<float>(block, 0.f));
    renderer.render(silence, ignored);
  }
  writer.finish();
  outFile.commit();

  reportLatency(renderer.latencyChanges(), renderer.unlistedLatencyChanges(), instance.latencySeconds(),
                input.sampleRate());
  if (options.has("time"))
  {
    const double audioSeconds = static_cast<double>(frames) / input.sampleRate();
    std::fprintf(stderr, "auhost: render %.6f s for %zu frames (%.1f ns per frame, %.1fx real time)\n", renderSeconds,
                 static_cast<size_t>(frames), frames > 0 ? renderSeconds * 1e9 / static_cast<double>(frames) : 0.0,
                 renderSeconds > 0 ? audioSeconds / renderSeconds : 0.0);
  }
  return 0;
}

} // namespace auhost
