// What the host and the Audio Unit wrapper add to the plug-in's own work: auhost's render
// loop (pull callback, render dispatch, the wrapper's float/double conversion, latency
// listener) over the bundle, against KORVA::ProcessBlock called directly on double buffers
// with the same signal, settings and block size. No file I/O in either.
//
//   korva_host_overhead_bench --benchmark_repetitions=5
//
// overhead_pct is the host's extra time as a percentage of ProcessBlock's (goal: under 5%).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "KORVA.h"
#include "core/Component.h"
#include "core/DemoSignal.h"
#include "core/Instance.h"
#include "core/Render.h"
#include "core/Settings.h"

namespace korva::bench
{

namespace
{

constexpr UInt32 kBlock = 512;
constexpr double kSeconds = 10.0; // per iteration: 480000 stereo frames at 48 kHz

// The README's demo settings.
const std::vector<std::pair<int, double>> kSettings = {{1, 6}, {9, 4}, {15, 18}, {21, 1}};

const auhost::Audio& signal()
{
  static const auhost::Audio audio = auhost::demoSignal(kSeconds, 48000.0);
  return audio;
}

/** KORVA built in-process, mapped and reset as the wrapper does on initialise. */
class DirectPlugin
{
public:
  DirectPlugin()
    : plug_(MakeInstanceInfo())
  {
    for (int i = 0; i < kNumParams; ++i)
      plug_.OnParamChange(i);
    for (const auto& [idx, value] : kSettings)
    {
      plug_.GetParam(idx)->Set(value);
      plug_.OnParamChange(idx);
    }
    plug_.OnReset();
  }

  /** ProcessBlock over frames [from, to) of double buffers, in blocks. */
  void process(std::vector<double>* in, std::vector<double>* out, size_t from, size_t to)
  {
    for (size_t pos = from; pos < to; pos += kBlock)
    {
      double* ins[] = {in[0].data() + pos, in[1].data() + pos};
      double* outs[] = {out[0].data() + pos, out[1].data() + pos};
      plug_.ProcessBlock(ins, outs, static_cast<int>(std::min<size_t>(kBlock, to - pos)));
    }
  }

private:
  KORVA plug_;
};

// The two run side by side, segment by segment, so that a busy machine or a changing clock
// slows both alike. The host's time is Renderer's own measure of its block loop, the figure
// `auhost process --time` prints.
void BM_HostOverhead(benchmark::State& state)
{
  constexpr size_t kSegmentFrames = 48000; // 1 s
  const auhost::Audio& audio = signal();
  const size_t frames = audio.frames();

  DirectPlugin direct;
  std::vector<double> in[2], out[2];
  for (int c = 0; c < 2; ++c)
  {
    in[c].assign(audio.channels[static_cast<size_t>(c)].begin(), audio.channels[static_cast<size_t>(c)].end());
    out[c].assign(frames, 0.0);
  }

  const auhost::ComponentEntry component = auhost::findComponent(KORVA_BUNDLE_DIR);
  auhost::Instance instance(component, auhost::EntryPoint::kFactory);
  instance.setStreamFormat(audio.sampleRate, 2);
  instance.setMaximumFramesPerSlice(kBlock);
  for (const auto& [idx, value] : kSettings)
    instance.setParameter(static_cast<AudioUnitParameterID>(idx), static_cast<Float32>(value));
  std::vector<auhost::Audio> segments;
  for (size_t pos = 0; pos < frames; pos += kSegmentFrames)
  {
    auhost::Audio seg;
    seg.sampleRate = audio.sampleRate;
    for (const auto& c : audio.channels)
      seg.channels.emplace_back(c.begin() + static_cast<long>(pos),
                                c.begin() + static_cast<long>(std::min(frames, pos + kSegmentFrames)));
    segments.push_back(std::move(seg));
  }
  {
    auhost::Renderer first(instance, 2, kBlock);
    instance.initialize();
    instance.reset();
  }

  double directSeconds = 0, hostSeconds = 0;
  auhost::Audio rendered;
  for (auto _ : state)
  {
    for (size_t s = 0; s < segments.size(); ++s)
    {
      const auto start = std::chrono::steady_clock::now();
      direct.process(in, out, s * kSegmentFrames, std::min(frames, (s + 1) * kSegmentFrames));
      directSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      benchmark::DoNotOptimize(out[0].data());

      auhost::Renderer renderer(instance, 2, kBlock);
      renderer.render(segments[s], rendered);
      hostSeconds += renderer.renderSeconds();
      benchmark::DoNotOptimize(rendered.channels[0].data());
    }
  }
  const double passes = static_cast<double>(state.iterations());
  state.counters["processblock_ms"] = directSeconds / passes * 1e3;
  state.counters["auhost_ms"] = hostSeconds / passes * 1e3;
  state.counters["overhead_pct"] = (hostSeconds - directSeconds) / directSeconds * 100.0;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frames));
}
BENCHMARK(BM_HostOverhead)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

} // namespace korva::bench

BENCHMARK_MAIN();
