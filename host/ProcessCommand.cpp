// auhost process BUNDLE IN OUT [--set P=V]... [--at FRAME:P=V]... [--block N] [--preset FILE]
//                              [--road factory|entry] [--time]
#include <cmath>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "AudioFiles.h"
#include "Commands.h"
#include "Component.h"
#include "Errors.h"
#include "Instance.h"
#include "Options.h"
#include "Presets.h"
#include "Render.h"
#include "Settings.h"

namespace auhost
{

namespace
{

constexpr long kDefaultBlock = 512;
// 1048576 frames, small enough for the cast to UInt32 in runProcess.
constexpr long kMaxBlock = 1 << 20; // the unit refuses what it cannot take

/** Fails before any work when OUT could not be written at the end. */
void checkWritable(const std::string& out)
{
  struct stat st;
  if (stat(out.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    throw Error(out + " is a folder");
  const size_t slash = out.rfind('/');
  // "a/b.wav" gives "a", "/b.wav" gives "/" and a bare "b.wav" gives ".".
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : out.substr(0, slash));
  // The folder's permission is what counts, because the output is written as a temporary file
  // there and renamed into place.
  if (access(folder.c_str(), W_OK) != 0)
    throw Error("cannot write in " + folder);
}

void checkChannels(const Instance& instance, size_t channels)
{
  if (channels < 1 || channels > 2)
    throw Error("the input has " + std::to_string(channels) + " channels; auhost renders mono or stereo");
  const std::vector<AUChannelInfo> configs = instance.channelConfigurations();
  // A unit that lists no configurations is not held to any; an unsuitable format then shows up
  // when it is set.
  if (configs.empty())
    return;
  const auto n = static_cast<SInt16>(channels);
  // One entry must accept the same count on both sides, and a negative number accepts any count.
  // {-1, 2} takes stereo but not mono, since its output side wants exactly 2.
  for (const AUChannelInfo& c : configs)
    if ((c.inChannels == n || c.inChannels < 0) && (c.outChannels == n || c.outChannels < 0))
      return;
  throw Error("the unit takes no " + std::string(channels == 1 ? "mono" : "stereo") + " input");
}

void reportLatency(const RenderReport& report, Float64 finalSeconds, double rate)
{
  // Rounds to the nearest sample: 0.0005 s at 44100 Hz is 22.05, reported as 22.
  auto samples = [rate](Float64 s) { return std::lround(s * rate); };
  // A single recorded entry would only repeat the closing line, so the list appears from two
  // entries on.
  if (report.latencyChanges.size() > 1)
    for (const LatencyChange& c : report.latencyChanges)
      std::fprintf(stderr, "auhost: latency %ld samples from the block at frame %llu\n", samples(c.seconds),
                   static_cast<unsigned long long>(c.frame));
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
  const Road road = parseRoad(options.value("road").value_or("factory"));

  // The component, input, output folder and preset are all checked before the unit is
  // instantiated, so a wrong path ends the command early.
  const ComponentEntry component = findComponent(bundle);
  const Audio input = readAudio(inPath);
  checkWritable(outPath);
  CFRef<CFPropertyListRef> preset;
  if (const auto path = options.value("preset"))
    preset = readPropertyList(*path);

  Instance instance(component, road);
  checkChannels(instance, input.channels.size());
  const std::vector<ParameterInfo> params = instance.parameters();
  const std::vector<ParameterSetting> settings = parseSettings(options, params);
  std::vector<ScheduledSetting> schedule;
  for (const std::string& text : options.values("at"))
  {
    schedule.push_back(parseScheduledSetting(text, params));
    // Frames count from 0: with 1000 input frames, 999 is the last one accepted, and an empty
    // input accepts none.
    if (schedule.back().frame >= input.frames())
      throw Error("--at " + text + ": frame " + std::to_string(schedule.back().frame) + " is past the end of " +
                  inPath + " (" + std::to_string(input.frames()) + " frames)");
  }

  // The order an audio workstation uses.
  instance.setStreamFormat(input.sampleRate, static_cast<UInt32>(input.channels.size()));
  // Caught only to put the option's name in front, so that the user sees which argument the unit
  // turned down.
  try
  {
    instance.setMaximumFramesPerSlice(block);
  }
  catch (const Error& e)
  {
    throw Error("--block " + std::to_string(block) + " refused: " + e.what());
  }
  // The stream format and slice size come before initialize because an initialized unit may refuse
  // to change them. The preset and settings are in place by then too, so rendering starts from the
  // requested values.
  applyPresetAndSettings(instance, preset.get(), options, settings);
  Renderer renderer(instance, input);
  instance.initialize();
  instance.reset();

  Audio output;
  const RenderReport report = renderer.render(output, block, std::move(schedule));
  writeFloatWav(outPath, output);

  // The latency is asked for after the render, so that it includes whatever the preset, settings
  // or scheduled changes did to it.
  reportLatency(report, instance.latencySeconds(), input.sampleRate);
  if (options.has("time"))
  {
    const double frames = static_cast<double>(input.frames());
    const double audioSeconds = frames / input.sampleRate;
    // 48000 frames at 48000 Hz rendered in 0.01 s give 208.3 ns per frame and 100.0x real time. An
    // empty input or a render time of zero prints 0.0 in place of a division by zero.
    std::fprintf(stderr, "auhost: render %.6f s for %zu frames (%.1f ns per frame, %.1fx real time)\n",
                 report.renderSeconds, input.frames(), frames > 0 ? report.renderSeconds * 1e9 / frames : 0.0,
                 report.renderSeconds > 0 ? audioSeconds / report.renderSeconds : 0.0);
  }
  return 0;
}

} // namespace auhost
